// One path of a drop or of the lister, read whole: a ROM file gives one item, an
// archive one item per member taken, in member order, then its damage if any.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/archive.h"
#include "files/read_rom.h"
#include "files/rom_names.h"

namespace zider {

struct ReadItem {
    std::string name;     // the row's Name: the file's or the member's file name, as
                          // text (NameText)
    std::string rowPath;  // the row's FilePath
    RomReadResult result;
};

struct ReadOptions {
    ReadOptions() = default;
    explicit ReadOptions(bool withHashes, RomNameRule romNames = {})
        : hashes(withHashes), names(std::move(romNames)) {}

    bool hashes = false;  // CRC32 and SHA-1 in the same pass
    RomNameRule names;    // the files and members read as ROMs
};

enum class PathKind { Rom, Archive, Other };

// By the name alone: ".zip" and ".7z" are archives, the ROM name rule picks ROMs
// (and may wait for its names, as RomNameRule::Takes does).
PathKind KindOfPath(const std::string& path, const RomNameRule& names = {});

// Where a row's FilePath came from: the file read (an archive, for a member) and the
// name its verdict looked at. A member's FilePath is its archive's, '|', its path
// within (as text), with '#' and its place after a name an earlier member had.
struct RowOrigin {
    std::string file;      // the loose file, or the archive holding the member
    bool member = false;   // the FilePath names an archive member
    std::string fileName;  // the file's or member's own name, as text
};
RowOrigin RowOriginOf(const std::string& filePath);

// Reads a file as a ROM image, with the hashes when asked.
RomReadResult ReadRomFile(const std::string& path, const ReadOptions& options);

// Told the row path of each archive member just before its bytes are read.
using MemberBegun = std::function<void(const std::string& rowPath)>;

class MemberHelpers;

// Takes the items of a path one by one, in order; false when no more are wanted.
using ItemSink = std::function<bool(ReadItem item)>;

// Gives the items of whatever the path names as they are read. With runs, an
// archive's members go to them instead, each member added on the thread that read
// it (ReadArchiveInRuns); give still takes a ROM file's item and an archive's damage.
void ReadPathInto(const std::string& path, const ReadOptions& options,
                  const MemberBegun& memberBegun, MemberHelpers* helpers, const ItemSink& give,
                  const MemberRuns* runs = nullptr);

// Reads whatever the path names; a path of PathKind::Other gives nothing. With
// helpers, an archive's members are read on them too (memberBegun told on any).
std::vector<ReadItem> ReadPath(const std::string& path, const ReadOptions& options,
                               const MemberBegun& memberBegun = {},
                               MemberHelpers* helpers = nullptr);

// Reads one path whole; ReadPath unless a test stands in a reader of its own (one
// that never answers, say).
using PathReader = std::function<std::vector<ReadItem>(
    const std::string& path, const ReadOptions& options, const MemberBegun& memberBegun)>;

}  // namespace zider
