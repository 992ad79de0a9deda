// Zip and 7z archives, and gzip files: every member that passes a name rule is read
// as if it were a file of its own, in the archive's member order. One walk holds the
// member rules (names in any locale, unreadable names, limits, the order of errors)
// for the ROM images, streamed through the reading core, and for the DAT files, read
// whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.h"
#include "core/rom_record.h"
#include "files/read_rom.h"
#include "files/rom_names.h"

namespace zider {

// Between the archive's path and a member's path inside it, in a row's FilePath.
inline constexpr char kMemberSeparator = '|';

// No member larger than this is read (a zip bomb declares gigabytes of zeros).
inline constexpr std::uint64_t kMaxMemberSize = std::uint64_t{1} << 30;

// The members of one archive together inflate to no more than the larger of the
// member limit and this many times the archive's own size; the rest is refused. ROM
// sets pack at most a few times smaller (a ROM padded with one byte value, alone,
// packs far smaller, which the member limit's share covers), while a zip bomb
// packs thousands of times smaller.
inline constexpr std::uint64_t kMaxInflation = 64;

std::uint64_t MaxArchiveTotal(std::uint64_t archiveSize);

// A limit as a person reads it, in the reason of a TooLarge error: "128 MiB", or
// its bytes when it is no whole number of MiB.
std::string LimitText(std::uint64_t limit);

// The member's own file name: the text after its last "/".
std::string_view MemberFileName(std::string_view memberPath);

struct ArchiveMember {
    std::string rowPath;   // the archive's path, '|', the member's path, both as text
                           // (PathText); '#' and its place for a member without a name
    std::string fileName;  // the member's file name, as text (UTF-8)
};

// Gives one member's bytes to the reading core and returns what it made of them.
using MemberReader = std::function<RomReadResult(ByteSource& bytes, const std::string& rowPath)>;

// Called for every member taken, in member order, with its record or why it could
// not be read; returning false stops the walk (the user cancelled).
using MemberHandler = std::function<bool(const ArchiveMember&, RomReadResult)>;

// Threads beside the one walking an archive, to read its members on.
class MemberHelpers {
  public:
    virtual ~MemberHelpers() = default;
    // Has job run soon on some thread; never waits.
    virtual void Post(std::function<void()> job) = 0;
    // Runs one job posted and not yet begun (of any archive) on the calling thread:
    // false when there was none.
    virtual bool RunOne() = 0;
};

// Reads the archive front to back with bounded memory. take(file name) picks the
// members (folders inside are entered; an archive inside is a member like any
// other, never opened). An archive that cannot be opened, or damage met part way,
// is the returned error, with the archive's path; the members handled before it
// stand. So is an archive whose members come to more than MaxArchiveTotal, the
// total named in its reason. A member whose name cannot be read, or holds a NUL
// byte, is handled with Failure::Name, whatever take would say. Two members never
// share a row path: where the library's name conversion made their names one, the
// later one's row path ends in '#' and its place.
// A member declaring more than memberLimit bytes is Failure::TooLarge, unread: the
// program always keeps kMaxMemberSize, which a test lowers to try the edge with
// small members. With helpers, the members of a zip are read on them too, read
// called on any of those threads, handle on the calling one, still in member order.
std::optional<Error> ReadArchive(const std::string& archivePath,
                                 const std::function<bool(std::string_view fileName)>& take,
                                 const MemberReader& read, const MemberHandler& handle,
                                 std::uint64_t memberLimit = kMaxMemberSize,
                                 MemberHelpers* helpers = nullptr);

// What a walk makes of a run of members in a row: each member's result is added on
// the thread that read it, and the run is handed on the walking thread, the runs in
// member order. What the handler would do with each member can so be done where it
// was read; the walking thread only hands runs on.
template <class Result>
class MemberRunOf {
  public:
    virtual ~MemberRunOf() = default;
    // The run's next member, on the thread that read it; never throws.
    virtual void Add(ArchiveMember member, Result result) = 0;
    // What was added since the last hand, on the walking thread: false stops the walk.
    virtual bool Hand() = 0;
};
using MemberRun = MemberRunOf<RomReadResult>;
// Makes a run, on the walking thread: a walk makes few and reuses them.
using MemberRuns = std::function<std::unique_ptr<MemberRun>()>;

// ReadArchive with the members handed in runs.
std::optional<Error> ReadArchiveInRuns(const std::string& archivePath,
                                       const std::function<bool(std::string_view fileName)>& take,
                                       const MemberReader& read, const MemberRuns& runs,
                                       std::uint64_t memberLimit = kMaxMemberSize,
                                       MemberHelpers* helpers = nullptr);

// Which reader walked an archive: the zip reader (the directory decoded here, the
// data inflated by libdeflate) or libarchive, which takes every archive the zip
// reader does not know to read as libarchive would, and the rest of a zip from a
// member whose local header says other than the directory.
enum class ArchiveReader { None, Zip, ZipThenLibarchive, Libarchive };

// The reader of the last archive walked on the calling thread (None before any),
// for the tests that hold each kind of archive to the reader meant for it.
ArchiveReader LastArchiveReader();

// How a file packs the members read whole.
enum class Packing {
    Archive,  // a zip or 7z archive
    Gzip,     // one member, named as the file without ".gz", with the file's own path
              // as its row path; its size is known only once it is inflated
};

// A member's bytes read whole, or why they could not be.
using WholeRead = std::variant<std::string, Error>;

// Called for every member, in member order: those take refused with
// Failure::Format, unread; returning false stops the walk.
using WholeHandler = std::function<bool(const ArchiveMember&, WholeRead)>;

// The walk of ReadArchive with each member taken read whole into memory, one at a
// time, and handed before the next is read: memory holds one member, never the
// archive. A member past limit bytes is Failure::TooLarge, its reason naming the
// limit, whether it declares its size or is found larger while it is inflated.
// Running out of memory while a member is read is that member's OutOfMemory.
std::optional<Error> ReadArchiveWhole(const std::string& path, Packing packing,
                                      const std::function<bool(std::string_view fileName)>& take,
                                      const WholeHandler& handle, std::uint64_t limit);

}  // namespace zider
