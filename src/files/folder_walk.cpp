#include "files/folder_walk.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "core/paths.h"
#include "files/native_path.h"

namespace zider {

namespace {

namespace fs = std::filesystem;

enum class EntryKind { Folder, FolderLink, Other };

// Files are told in runs of this many at most: a big folder goes out in runs, so that
// the readers start on its first files while the rest are joined and told.
constexpr std::size_t kRunLength = 128;

struct Entry {
#ifdef _WIN32
    std::wstring key;  // the sort key: the system's own name
#endif
    std::string name;
    EntryKind kind = EntryKind::Other;
};

#ifdef _WIN32
std::error_code ListFolder(const std::string& folder, std::vector<Entry>& entries) {
    std::error_code ec;
    fs::directory_iterator it(NativePath(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code sec;
        const bool link = it->is_symlink(sec);
        const bool folderEntry = it->is_directory(sec);  // follows a link
        const fs::path leaf = it->path().filename();
        entries.push_back(
            {leaf.native(), PathString(leaf),
             folderEntry ? (link ? EntryKind::FolderLink : EntryKind::Folder) : EntryKind::Other});
    }
    return ec;
}

// The system's own order of names.
bool Before(const Entry& a, const Entry& b) {
    return a.key < b.key;
}
#else
// The kind from the directory's own entry type; the file's status is asked only
// when the file system does not tell it, or to see where a link leads.
EntryKind KindOf(int dir, const dirent& d) {
    unsigned char type = d.d_type;
    struct stat st {};
    if (type == DT_UNKNOWN) {
        if (::fstatat(dir, d.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return EntryKind::Other;
        }
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
        return EntryKind::Folder;
    }
    if (type == DT_LNK && ::fstatat(dir, d.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
        return EntryKind::FolderLink;
    }
    return EntryKind::Other;
}

struct DirClose {
    void operator()(DIR* d) const { ::closedir(d); }
};

std::error_code ListFolder(const std::string& folder, std::vector<Entry>& entries) {
    const std::unique_ptr<DIR, DirClose> dir(::opendir(folder.c_str()));
    if (!dir) {
        return {errno, std::generic_category()};
    }
    const int fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir.get());
        if (d == nullptr) {
            if (errno != 0) {
                return {errno, std::generic_category()};
            }
            break;
        }
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        entries.push_back({std::string(name), KindOf(fd, *d)});
    }
    return {};
}

// Byte order of the names, each compared as it is stored.
bool Before(const Entry& a, const Entry& b) {
    return a.name < b.name;
}
#endif

class Walker {
  public:
    Walker(const std::function<bool(std::string_view)>& take, const FilesFound& found,
           std::vector<Error>& unread)
        : take_(take), found_(found), unread_(unread) {}

    void Operand(const std::string& operand) {
        std::error_code ec;
        const fs::file_status st = fs::status(NativePath(operand), ec);
        if (ec || !fs::exists(st)) {
            Unread(operand, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
            return;
        }
        if (fs::is_directory(st)) {
            Folder(operand);
        } else {
            Candidate(operand);
        }
    }

    // Files named one by one go out in runs too: handing each over alone costs the
    // readers a wake-up a file.
    void Flush() {
        if (!run_.empty()) {
            found_(run_);
            run_.clear();
        }
    }

  private:
    void Unread(const std::string& path, const std::error_code& ec) {
        const bool missing = ec == std::errc::no_such_file_or_directory;
        unread_.push_back(Error{missing ? Failure::Missing : Failure::Open, path, ec.message()});
    }

    void Candidate(std::string path) {
        if (take_(FileNameOf(path))) {
            run_.push_back(std::move(path));
            if (run_.size() >= kRunLength) {
                Flush();
            }
        }
    }

    // The files found before it are told first: they are read while it is listed.
    void Folder(const std::string& folder) {
        Flush();
        std::vector<Entry> entries;
        if (const std::error_code ec = ListFolder(folder, entries)) {
            Unread(folder, ec);
            return;
        }
#ifdef _WIN32
        const auto join = [&](const std::string& name) {
            return PathString(NativePath(folder) / NativePath(name));
        };
#else
        // As a path joins a name: a folder named with its separator gets no second one.
        const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + '/';
        const auto join = [&](const std::string& name) { return prefix + name; };
#endif
        // The first run's worth of names is picked out and sorted on its own, and its
        // files are told before the rest is sorted: the readers start on them while
        // a big folder is still being put in order.
        const auto head =
            entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), kRunLength));
        std::nth_element(entries.begin(), head, entries.end(), Before);
        std::sort(entries.begin(), head, Before);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it == head) {
                Flush();
                std::sort(head, entries.end(), Before);
            }
            Entry& e = *it;
            if (e.kind == EntryKind::FolderLink) {
                continue;
            }
            if (e.kind == EntryKind::Folder) {
                Folder(join(e.name));
            } else {
                Candidate(join(e.name));
            }
        }
        Flush();
    }

    const std::function<bool(std::string_view)>& take_;
    const FilesFound& found_;
    std::vector<Error>& unread_;
    std::vector<std::string> run_;  // files found and not yet told
};

}  // namespace

void WalkOperands(const std::vector<std::string>& operands,
                  const std::function<bool(std::string_view fileName)>& take,
                  const FilesFound& found, std::vector<Error>& unread) {
    Walker walker(take, found, unread);
    for (const std::string& operand : operands) {
        walker.Operand(operand);
    }
    walker.Flush();
}

}  // namespace zider
