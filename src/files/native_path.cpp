/*
 * Converts paths between the program's byte strings and the file system's types: through UTF-16 on
 * Windows, byte for byte elsewhere. On Windows both path functions rest on the two string
 * converters.
 */
#include "files/native_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace zider {

#ifdef _WIN32

std::wstring WideFromUtf8(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    // The first call only measures, the second fills. As the length is passed explicitly, n counts
    // no terminator: the two bytes of "é" give n = 1. An empty input returned earlier because the
    // call rejects a length of 0.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
    return utf8;
}

std::filesystem::path NativePath(std::string_view path) {
    return std::filesystem::path(WideFromUtf8(path));
}

std::string PathString(const std::filesystem::path& path) {
    return Utf8FromWide(path.native());
}

#else

// The bytes pass untouched: a name need not be valid in any encoding.
std::filesystem::path NativePath(std::string_view path) {
    return std::filesystem::path(std::string(path));
}

std::string PathString(const std::filesystem::path& path) {
    return path.native();
}

#endif

}  // namespace zider
