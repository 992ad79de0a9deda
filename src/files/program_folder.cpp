#include "files/program_folder.h"

#include <filesystem>
#include <system_error>

#include "core/paths.h"
#include "files/native_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>
#endif

namespace zider {

namespace {

// Only an absolute path names the same folder whatever the working folder is.
bool IsAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

// "/x/" and "/x" are one folder; the root keeps its separator.
std::string WithoutTrailingSeparators(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return std::string(path);
}

#ifndef _WIN32
std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}
#endif

}  // namespace

// Set by the build from the one path that installing writes the mark to.
std::string_view InstalledMark() {
    return ZIDER_INSTALLED_MARK;
}

bool IsInstalledCopy(std::string_view executableFolder) {
    namespace fs = std::filesystem;
    // A trailing separator would make the folder's own name look empty.
    const fs::path folder = NativePath(executableFolder).lexically_normal();
    const fs::path bin = folder.has_filename() ? folder : folder.parent_path();
    if (bin.filename() != "bin") {
        return false;
    }
    std::error_code ec;
    return fs::is_regular_file(bin.parent_path() / NativePath(InstalledMark()), ec);
}

std::string DataHome(std::string_view xdgDataHome, std::string_view homeVariable,
                     std::string_view accountHome) {
    if (IsAbsolute(xdgDataHome)) {
        return WithoutTrailingSeparators(xdgDataHome);
    }
    for (const std::string_view home : {homeVariable, accountHome}) {
        if (IsAbsolute(home)) {
            const std::string folder = WithoutTrailingSeparators(home);
            return (folder == "/" ? std::string() : folder) + "/.local/share";
        }
    }
    return {};
}

std::string AccountHome() {
#ifdef _WIN32
    return {};
#else
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int err = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (err == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (err != 0 || found == nullptr || found->pw_dir == nullptr) {
            return {};
        }
        return found->pw_dir;
    }
#endif
}

std::string UserDataHome() {
#ifdef _WIN32
    return {};
#else
    const std::string_view xdg = Variable("XDG_DATA_HOME");
    const std::string_view home = Variable("HOME");
    if (IsAbsolute(xdg) || IsAbsolute(home)) {
        return DataHome(xdg, home, {});
    }
    return DataHome(xdg, home, AccountHome());
#endif
}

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
