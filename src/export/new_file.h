// A file the export makes to take another's place: created where no file was (never
// one that another writer made or a link points through), given the replaced file's
// mode and owner, and on the disk before it is closed, so that the rename that follows
// publishes either the whole new text or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace zider {

struct WriteFault {
    Failure what;  // Create, or Write for a write, a flush or the close
    int err;       // the system's error number; 0 when it gave none
};

class NewFile {
  public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // A file still open is closed and removed: it was never finished.
    ~NewFile();

    // Creates path exclusively: EEXIST when anything stands there, a dangling link
    // included. Nothing is open after a failure.
    std::optional<int> Create(const std::string& path);
    // The mode bits, and the owner and group where the system allows it, of the file
    // at like; a file that is gone leaves the new one as created.
    void TakeModeOf(const std::string& like);
    // Writes bytes whole, flushes them to the disk and closes the file; the file
    // stays whatever the outcome, for the caller to rename or remove.
    std::optional<WriteFault> WriteAndClose(std::string_view bytes);

  private:
    std::string path_;
    int fd_ = -1;
};

// Writes bytes over the file at path in place (its mode and owner unchanged), then
// flushes them to the disk.
std::optional<WriteFault> WriteInPlace(const std::string& path, std::string_view bytes);

}  // namespace zider
