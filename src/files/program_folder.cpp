#include "files/program_folder.h"

#include "core/paths.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "files/native_path.h"
#else
#include <unistd.h>
#endif

namespace zider {

std::string FolderOfExecutable(std::string_view executablePath) {
    const auto cut = executablePath.find_last_of(kPathSeparator);
    if (cut == std::string_view::npos) {
        return {};
    }
    std::string folder(executablePath.substr(0, cut));
    // "/" and "C:\" are folders of their own; without the separator they would name
    // nothing, or a drive's current folder.
    if (folder.empty() || folder.back() == ':') {
        folder += kPathSeparator;
    }
    return folder;
}

#ifdef _WIN32

std::string ExecutableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return FolderOfExecutable(Utf8FromWide(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

#elif defined(__linux__)

// The link's own bytes: a library that decodes the name as text replaces what is not
// valid UTF-8, and every file then opened under that name is another file.
std::string ExecutableFolder() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return FolderOfExecutable(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

#else

std::string ExecutableFolder() {
    return {};
}

#endif

}  // namespace zider
