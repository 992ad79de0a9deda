#include "files/whole_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>

#include "files/file_source.h"
#include "files/native_path.h"

namespace zider {

std::variant<std::string, Error> ReadWholeFile(const std::string& path, std::uint64_t limit) {
    FileSource file;
    if (auto error = file.Open(path)) {
        return std::move(*error);
    }
    if (file.Size() > limit) {
        return Error{Failure::TooLarge, path, {}};
    }
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    ReadStep step = file.Next({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
    if (auto* error = std::get_if<Error>(&step)) {
        return std::move(*error);
    }
    std::size_t got = std::get<std::size_t>(step);
    // A file that changes while it is read is read as it now ends, within the limit.
    // What follows the size taken at the start is read through a small buffer, so
    // the string of a file that kept its size holds exactly its bytes.
    std::array<std::uint8_t, 16 * 1024> more{};
    while (got == bytes.size()) {
        // One byte past the limit, to tell a file that reaches it from one beyond it.
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(more.size(), limit - std::min<std::uint64_t>(got, limit) + 1));
        step = file.Next({more.data(), want});
        if (auto* error = std::get_if<Error>(&step)) {
            return std::move(*error);
        }
        const std::size_t n = std::get<std::size_t>(step);
        if (n == 0) {
            break;
        }
        if (got + n > limit) {
            return Error{Failure::TooLarge, path, {}};
        }
        bytes.append(reinterpret_cast<const char*>(more.data()), n);
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

std::optional<Error> CreateFileUnlessPresent(const std::string& path) {
    errno = 0;
    const std::ofstream file(NativePath(path), std::ios::binary | std::ios::app);
    if (!file) {
        return Error{Failure::Create, path, errno != 0 ? SystemReason(errno) : std::string()};
    }
    return std::nullopt;
}

}  // namespace zider
