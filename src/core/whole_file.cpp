/*
 * Reads a regular file into a string and sorts the outcome into contents, a missing file or a
 * failure with its reason. The file type is checked before opening, and a file that vanishes
 * between the two steps still counts as missing.
 */
#include "core/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zider {

namespace {

std::string ReasonOf(int error) {
    return std::generic_category().message(error);
}

}  // namespace

WholeFile ReadWholeFile(const std::string& path) {
    namespace fs = std::filesystem;
#ifdef _WIN32
    // A narrow string would be taken as the native code page on Windows; the char8_t string marks
    // the path as UTF-8.
    const fs::path native(std::u8string(path.begin(), path.end()));
#else
    const fs::path native(path);
#endif
    std::error_code ec;
    const fs::file_status status = fs::status(native, ec);
    // Tested before ec, which can be set for a missing file too.
    if (status.type() == fs::file_type::not_found) {
        return {};
    }
    if (ec) {
        return {std::nullopt, ec.message()};
    }
    if (status.type() == fs::file_type::directory) {
        return {std::nullopt, ReasonOf(EISDIR)};
    }
    // A pipe or a device could block the program or never end.
    if (status.type() != fs::file_type::regular) {
        return {std::nullopt, "通常のファイルではありません (not a regular file)"};
    }

    // Keeps an error left by an earlier call from being reported as this one's.
    errno = 0;
#ifdef _WIN32
    std::FILE* file = _wfopen(native.c_str(), L"rb");
#else
    std::FILE* file = std::fopen(native.c_str(), "rb");
#endif
    if (file == nullptr) {
        if (errno == ENOENT) {
            return {};  // removed since the status was taken
        }
        return {std::nullopt, ReasonOf(errno != 0 ? errno : EIO)};
    }
    std::string bytes;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, got);
    }
    // Taken before fclose, which may change errno. EIO stands in when no error number was set.
    const int readError = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    if (readError != 0) {
        return {std::nullopt, ReasonOf(readError)};
    }
    // An empty file gives an empty string, not an absent one, so it is not Missing().
    return {std::move(bytes), {}};
}

}  // namespace zider
