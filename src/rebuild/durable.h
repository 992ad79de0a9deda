// The file system calls the rebuild is made of: new files that appear under their
// names only whole and flushed, renames and links that never replace a file, and
// the digests that tell two files' bytes apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/digest.h"
#include "rebuild/rebuild.h"

namespace zider::rebuild {

struct FileDigest {
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    Sha1Digest sha1{};

    bool operator==(const FileDigest&) const = default;
};

// Whether the bytes are the row's: its size, and every hash it has.
bool SameBytes(const FileDigest& digest, const Row& row);

FileDigest DigestOfBytes(std::string_view bytes);
// The whole file read from its start; the error number when a read fails.
std::variant<FileDigest, int> DigestOfFd(int fd);
std::variant<FileDigest, int> DigestOfFile(const std::string& path);

// The folder holding path ("." for a bare name).
std::string FolderOf(const std::string& path);

// Renames from to to unless anything stands at to (a dangling link included): 0,
// or the error number (EEXIST when something stands there). Where the file system
// has no such rename, a link to the new name and the old one's removal, which never
// leaves the file without a name.
int RenameNoReplace(const std::string& from, const std::string& to);

// Flushes everything written to the file system holding path: one call for many
// new files, where a flush of each would wait on the disk once for each.
int SyncFileSystemOf(const std::string& path);

// How many temporary files one batch may hold open: wanted, or fewer where the
// process may open only a few files, leaving most of its allowance to the rest.
std::size_t FilesToHoldOpen(std::size_t wanted);

// Flushes a folder's entries to the disk; a file system that cannot is no failure.
int SyncFolder(const std::string& folder);

// A new file in a folder, under a name the rebuild's own (".zider5-*.part"), created
// as any new file is (0666 less the umask), removed unless published.
class TempFile {
  public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // 0 or the error number.
    int Create(const std::string& folder);
    int CreateUnnamed(const std::string& folder);
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Writes the bytes whole; 0 or the error number.
    int Write(std::string_view bytes);
    // Copies the rest of the open file from its start; 0 or the error number.
    int CopyFrom(int source);
    // Flushes the file to the disk; 0 or the error number.
    int Sync();
    // Closes the file, keeping it for PublishAs: a batch of many holds no file open.
    int Close();
    // Closes the file and renames it to target (RenameNoReplace): 0, or the error
    // number, the file then removed.
    int PublishAs(const std::string& target);

  private:
    void Discard();

    int fd_ = -1;
    std::string path_;
    bool unnamed_ = false;
};

// The system's error as the rebuild tells it: what failed, on which path.
Error SystemError(Failure what, const std::string& path, int err);

}  // namespace zider::rebuild
