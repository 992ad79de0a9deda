// The one shape of failure: what went wrong, with which path, and the system's
// own words for it. Texts for people are made from it at the front ends.
#pragma once

#include <string>
#include <utility>

namespace zider {

enum class Failure {
    Missing,      // no such file (a user list that is not there is no failure)
    Open,         // the system refused to open it
    Read,         // a read failed part way
    Folder,       // a folder where a file was expected
    Pipe,         // a named pipe (FIFO): reading could block
    Socket,       // a socket
    Device,       // a character or block device: reading could block or never end
    NotRegular,   // some other kind of file system object
    Changed,      // the bytes read differ from the size taken at the start
    TooLarge,     // larger than the program will hold
    Create,       // a new file could not be created
    Write,        // writing failed
    Replace,      // the finished file could not take the old one's place
    Protected,    // the existing file is read-only: the user protected it
    Damaged,      // an archive that is corrupt or cut short, or a member whose data
                  // does not match what the archive declares
    Encrypted,    // an archive member that needs a password
    Syntax,       // a text that breaks the rules of its own format; the reason says
                  // where (line and column) and what the reader expected
    Format,       // in none of the formats the program reads
    Name,         // an archive member whose name cannot be read (the path gives its
                  // place in the archive after '#')
    OutOfMemory,  // the machine ran out of memory while it was read, within every
                  // bound of the program's own
};

// Made only with what failed: no error stands for a failure by default.
struct Error {
    Error(Failure failure, std::string failedPath = {}, std::string systemReason = {})
        : what(failure), path(std::move(failedPath)), reason(std::move(systemReason)) {}

    Failure what;
    std::string path;    // as the file system spells it (bytes)
    std::string reason;  // the system's words for its error code, empty when none

    bool operator==(const Error&) const = default;
};

// The system's words for an errno value, in the language of the user's locale.
std::string SystemReason(int errorNumber);

}  // namespace zider
