/*
 * Turns a path into items by its file name: a ROM file is read directly, an archive member by
 * member, and other names give nothing. ReadPathInto hands the items to a sink, and ReadPath is
 * the same with a vector as the sink. Both kinds of read go through WithHashes, which feeds the
 * hashes from the pass that fills the record. RowOriginOf goes the other way, from a row path back
 * to its file and name.
 */
#include "files/read_path.h"

#include <span>

#include "core/hashes.h"
#include "core/name_text.h"
#include "core/paths.h"
#include "files/archive.h"
#include "files/rom_names.h"

namespace zider {

namespace {

// Runs read with the hashes as its sinks when they are asked for, and puts them into
// the record it gives. A source that checks its own CRC32 gives that one.
template <class Read>
RomReadResult WithHashes(const ReadOptions& options, const ByteSource* source, Read read) {
    if (!options.hashes) {
        return read(std::span<ChunkSink* const>{});
    }
    // Settled before the read, as the hashes are built with or without a CRC32 of their own; a
    // loose file has no source here and so needs theirs.
    const bool ownCrc = source != nullptr && source->CheckedCrc32().has_value();
    RomHashes hashes(!ownCrc);
    ChunkSink* sinks[] = {&hashes};
    RomReadResult result = read(std::span<ChunkSink* const>(sinks));
    // After an error there is no record, and the hashes of the part that was read are dropped.
    if (auto* record = std::get_if<RomRecord>(&result)) {
        record->CRC32 = ownCrc ? *source->CheckedCrc32() : hashes.Crc32();
        record->SHA1 = hashes.Sha1();
    }
    return result;
}

}  // namespace

PathKind KindOfPath(const std::string& path, const RomNameRule& names) {
    const std::string_view name = FileNameOf(path);
    // Tested before the name rule, so an archive stays one even if the rule would take its name,
    // and does not wait for the rule's names.
    if (IsArchiveName(name)) {
        return PathKind::Archive;
    }
    return names.Takes(name) ? PathKind::Rom : PathKind::Other;
}

RomReadResult ReadRomFile(const std::string& path, const ReadOptions& options) {
    return WithHashes(options, nullptr,
                      [&](std::span<ChunkSink* const> sinks) { return ReadRomInfo(path, sinks); });
}

void ReadPathInto(const std::string& path, const ReadOptions& options,
                  const MemberBegun& memberBegun, MemberHelpers* helpers, const ItemSink& give,
                  const MemberRuns* runs) {
    switch (KindOfPath(path, options.names)) {
        case PathKind::Other:
            break;
        case PathKind::Rom:
            give({NameText(FileNameOf(path)), path, ReadRomFile(path, options)});
            break;
        case PathKind::Archive: {
            const MemberReader read = [&](ByteSource& bytes, const std::string& rowPath) {
                // An empty std::function throws when called, and the callback is optional.
                if (memberBegun) {
                    memberBegun(rowPath);
                }
                return WithHashes(options, &bytes, [&](std::span<ChunkSink* const> sinks) {
                    return ReadRom(bytes, rowPath, sinks);
                });
            };
            const auto take = [&options](std::string_view name) {
                return options.names.Takes(name);
            };
            auto damage =
                runs != nullptr
                    ? ReadArchiveInRuns(path, take, read, *runs, kMaxMemberSize, helpers)
                    : ReadArchive(
                          path, take, read,
                          [&](const ArchiveMember& member, RomReadResult result) {
                              return give({member.fileName, member.rowPath, std::move(result)});
                          },
                          kMaxMemberSize, helpers);
            if (damage) {
                give({NameText(FileNameOf(path)), path, std::move(*damage)});
            }
            break;
        }
    }
}

std::vector<ReadItem> ReadPath(const std::string& path, const ReadOptions& options,
                               const MemberBegun& memberBegun, MemberHelpers* helpers) {
    std::vector<ReadItem> items;
    ReadPathInto(path, options, memberBegun, helpers, [&items](ReadItem item) {
        items.push_back(std::move(item));
        return true;
    });
    return items;
}

RowOrigin RowOriginOf(const std::string& filePath) {
    // A folder name may hold the separator too, so the first one with an archive's name before it
    // counts: in "a|b/c.zip|d.gb" the prefix "a" is passed over and "a|b/c.zip" is the file.
    for (std::size_t at = filePath.find(kMemberSeparator); at != std::string::npos;
         at = filePath.find(kMemberSeparator, at + 1)) {
        if (KindOfPath(filePath.substr(0, at)) != PathKind::Archive) {
            continue;
        }
        std::string_view name = MemberFileName(std::string_view(filePath).substr(at + 1));
        const std::size_t place = name.rfind('#');
        // "x.gb#2" becomes "x.gb", as only the part before the mark ends like a ROM name, while
        // "x#2.gb" ends like one already and stays whole.
        if (!EndsLikeRomName(name) && place != std::string_view::npos &&
            EndsLikeRomName(name.substr(0, place))) {
            name = name.substr(0, place);
        }
        return {filePath.substr(0, at), true, std::string(name)};
    }
    return {filePath, false, NameText(FileNameOf(filePath))};
}

}  // namespace zider
