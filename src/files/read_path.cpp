#include "files/read_path.h"

#include "core/hashes.h"
#include "core/paths.h"
#include "files/archive.h"
#include "files/file_source.h"
#include "files/rom_names.h"

namespace zider {

namespace {

RomReadResult ReadWithHashes(ByteSource& source, const std::string& path,
                             const ReadOptions& options) {
    if (!options.hashes) {
        return ReadRom(source, path);
    }
    RomHashes hashes;
    ChunkSink* sinks[] = {&hashes};
    RomReadResult result = ReadRom(source, path, sinks);
    if (auto* record = std::get_if<RomRecord>(&result)) {
        record->CRC32 = hashes.Crc32Text();
        record->SHA1 = hashes.Sha1Text();
    }
    return result;
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
    const std::string_view name = FileNameOf(path);
    if (IsArchiveName(name)) {
        return PathKind::Archive;
    }
    return EndsLikeRomName(name) ? PathKind::Rom : PathKind::Other;
}

RomReadResult ReadRomFile(const std::string& path, const ReadOptions& options) {
    FileSource file;
    if (auto error = file.Open(path)) {
        return std::move(*error);
    }
    return ReadWithHashes(file, path, options);
}

std::vector<ReadItem> ReadPath(const std::string& path, const ReadOptions& options,
                               const MemberBegun& memberBegun) {
    std::vector<ReadItem> items;
    switch (KindOfPath(path)) {
        case PathKind::Other:
            break;
        case PathKind::Rom:
            items.push_back({std::string(FileNameOf(path)), path, ReadRomFile(path, options)});
            break;
        case PathKind::Archive: {
            auto damage = ReadArchive(
                path, EndsLikeRomName,
                [&](ByteSource& bytes, const std::string& rowPath) {
                    if (memberBegun) {
                        memberBegun(rowPath);
                    }
                    return ReadWithHashes(bytes, rowPath, options);
                },
                [&](const ArchiveMember& member, RomReadResult result) {
                    items.push_back({member.fileName, member.rowPath, std::move(result)});
                    return true;
                });
            if (damage) {
                items.push_back({std::string(FileNameOf(path)), path, std::move(*damage)});
            }
            break;
        }
    }
    return items;
}

}  // namespace zider
