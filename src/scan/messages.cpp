#include "scan/messages.h"

#include <iostream>
#include <string_view>

#include "core/name_text.h"
#include "scan/options.h"

namespace zider::scan {

// The messages are UTF-8 text: a name that is not valid UTF-8 (a Shift_JIS name on
// Linux) reads as Windows-31J, as in the rows, and no control character reaches the
// terminal.
void ReportUnread(const std::string& path, const std::string& reason) {
    std::cerr << kProgram << ": " << PathText(path) << ": " << WithoutControls(reason) << "\n";
}

namespace {

// The lister speaks English; the system's own words stand where it has them.
std::string_view FailureWords(Failure what) {
    switch (what) {
        case Failure::Missing:
            return "no such file";
        case Failure::Open:
            return "cannot be opened";
        case Failure::Read:
            return "cannot be read";
        case Failure::Folder:
            return "is a folder, not a file";
        case Failure::Pipe:
            return "is a named pipe (FIFO), not a regular file";
        case Failure::Socket:
            return "is a socket, not a regular file";
        case Failure::Device:
            return "is a device, not a regular file";
        case Failure::NotRegular:
            return "is not a regular file";
        case Failure::Changed:
            return "the file changed while it was read";
        case Failure::TooLarge:
            return "is too large";
        case Failure::OutOfMemory:
            return "cannot be read: out of memory";
        case Failure::Create:
            return "cannot be created";
        case Failure::Write:
            return "cannot be written";
        case Failure::Replace:
            return "cannot replace the old file";
        case Failure::Damaged:
            return "the archive is damaged";
        case Failure::Encrypted:
            return "is encrypted";
        case Failure::Protected:
            return "is read-only";
        case Failure::Syntax:
            return "is not well-formed";
        case Failure::Name:
            return "the member's name cannot be read (after '#': its place in the archive)";
        case Failure::Format:
            return "is neither a Logiqx XML nor a clrmamepro DAT file nor a MAME software list";
    }
    return "cannot be read";
}

}  // namespace

void ReportUnread(const Error& error) {
    // A parse error's reason is the place and what the reader met there, which say
    // little without the words.
    if (error.what == Failure::Syntax) {
        ReportUnread(error.path, std::string(FailureWords(error.what)) + ": " + error.reason);
        return;
    }
    ReportUnread(error.path,
                 error.reason.empty() ? std::string(FailureWords(error.what)) : error.reason);
}

}  // namespace zider::scan
