#include "files/folder_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/paths.h"
#include "files/native_path.h"

namespace zider {

namespace {

namespace fs = std::filesystem;

class Walker {
  public:
    Walker(const std::function<bool(std::string_view)>& take, FolderWalk& walk)
        : take_(take), walk_(walk) {}

    void Operand(const std::string& operand) {
        std::error_code ec;
        const fs::file_status st = fs::status(NativePath(operand), ec);
        if (ec || !fs::exists(st)) {
            Unread(operand, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
            return;
        }
        if (fs::is_directory(st)) {
            Folder(NativePath(operand));
        } else {
            Candidate(operand);
        }
    }

  private:
    void Unread(const std::string& path, const std::error_code& ec) {
        const bool missing = ec == std::errc::no_such_file_or_directory;
        walk_.unread.push_back(
            Error{missing ? Failure::Missing : Failure::Open, path, ec.message()});
    }

    void Candidate(const std::string& path) {
        if (take_(FileNameOf(path))) {
            walk_.files.push_back(path);
        }
    }

    void Folder(const fs::path& folder) {
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            entries.push_back(*it);
        }
        if (ec) {
            Unread(PathString(folder), ec);
            return;
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.path().filename().native() < b.path().filename().native();
        });
        for (const auto& e : entries) {
            std::error_code sec;
            const bool link = e.is_symlink(sec);
            const bool folderEntry = e.is_directory(sec);  // follows a link
            if (folderEntry && link) {
                continue;
            }
            if (folderEntry) {
                Folder(e.path());
            } else {
                Candidate(PathString(e.path()));
            }
        }
    }

    const std::function<bool(std::string_view)>& take_;
    FolderWalk& walk_;
};

}  // namespace

void WalkOperand(const std::string& operand,
                 const std::function<bool(std::string_view fileName)>& take, FolderWalk& walk) {
    Walker(take, walk).Operand(operand);
}

}  // namespace zider
