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

// A separator of a path given by the user: '/' (and '\\' on Windows).
inline bool IsPathSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// "dir/" and "dir//" name the folder "dir": a path made under it gets one separator,
// so that the same file is the same path whatever way its folder was spelt. The root
// keeps its one separator ("/", or "C:\\" on Windows).
inline std::string WithoutTrailingSeparators(std::string path) {
    std::size_t keep = 1;
#ifdef _WIN32
    if (path.size() >= 3 && path[1] == ':') {
        keep = 3;
    }
#endif
    while (path.size() > keep && IsPathSeparator(path.back())) {
        path.pop_back();
    }
    return path;
}

}  // namespace zider
