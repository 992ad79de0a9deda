#include "files/input_guard.h"

#include <filesystem>
#include <system_error>

#include "files/native_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace zider {

#ifdef _WIN32

// A Windows file is known by its volume's serial number and its file index; only
// files on a disk have them (not NUL, the console or a pipe).
std::optional<InputGuard::Identity> InputGuard::FileAt(const std::string& path) {
    const HANDLE h = CreateFileW(NativePath(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!known) {
        return std::nullopt;
    }
    return Identity{info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

#else

std::optional<InputGuard::Identity> InputGuard::FileAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) ||
        S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) {
        return std::nullopt;
    }
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

#endif

std::string InputGuard::NormalName(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(NativePath(path), ec);
    return PathString((ec ? NativePath(path) : absolute).lexically_normal());
}

void InputGuard::AddNamed(const std::string& path) {
    names_.try_emplace(NormalName(path), path);
    AddRead(path);
}

void InputGuard::AddRead(const std::string& path) {
    if (const std::optional<Identity> file = FileAt(path)) {
        files_.try_emplace(*file, path);
    }
}

std::optional<std::string> InputGuard::InputAt(const std::string& output) const {
    if (const std::optional<Identity> file = FileAt(output)) {
        if (const auto it = files_.find(*file); it != files_.end()) {
            return it->second;
        }
        return std::nullopt;
    }
    // Nothing is there yet, or a pipe or a device is: only an input named the same
    // and not there either could be met by the write.
    std::error_code ec;
    if (std::filesystem::exists(NativePath(output), ec)) {
        return std::nullopt;
    }
    if (const auto it = names_.find(NormalName(output)); it != names_.end()) {
        return it->second;
    }
    return std::nullopt;
}

}  // namespace zider
