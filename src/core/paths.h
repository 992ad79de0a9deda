// Paths built the one way the program builds them: folder, separator, name.
#pragma once

#include <string>
#include <string_view>

namespace zider {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// folder + separator + name, also when the folder already ends in a separator.
inline std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string p(folder);
    p += kPathSeparator;
    p += name;
    return p;
}

// The text after the last separator (the whole path when it has none).
inline std::string_view FileNameOf(std::string_view path) {
    const auto cut = path.find_last_of(kPathSeparator);
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace zider
