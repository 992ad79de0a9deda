// Paths travel through the program as std::string: the file system's own bytes on
// POSIX systems, UTF-8 on Windows. These are the only conversions to and from the
// types the system calls take.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zider {

std::filesystem::path NativePath(std::string_view path);
std::string PathString(const std::filesystem::path& path);

#ifdef _WIN32
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
#endif

}  // namespace zider
