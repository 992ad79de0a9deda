#include "files/zip_directory.h"

#ifndef _WIN32

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zider::zip {

namespace {

std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(Le16(p)) | (static_cast<std::uint32_t>(Le16(p + 2)) << 16);
}

std::uint64_t Le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

// The end of the central directory record.
namespace end {
constexpr std::uint32_t kSignature = 0x06054b50;
constexpr std::size_t kSize = 22;
constexpr std::size_t kDisk = 4;
constexpr std::size_t kDirectoryDisk = 6;
constexpr std::size_t kDiskEntries = 8;
constexpr std::size_t kEntries = 10;
constexpr std::size_t kDirectorySize = 12;
constexpr std::size_t kDirectoryOffset = 16;
}  // namespace end

// The zip64 end of central directory locator, just before the end record.
namespace locator {
constexpr std::uint32_t kSignature = 0x07064b50;
constexpr std::size_t kSize = 20;
constexpr std::size_t kEndDisk = 4;
constexpr std::size_t kEndOffset = 8;
constexpr std::size_t kDisks = 16;
}  // namespace locator

// The zip64 end of central directory record.
namespace end64 {
constexpr std::uint32_t kSignature = 0x06064b50;
constexpr std::size_t kSize = 56;
constexpr std::size_t kDisk = 16;
constexpr std::size_t kDirectoryDisk = 20;
constexpr std::size_t kDiskEntries = 24;
constexpr std::size_t kEntries = 32;
constexpr std::size_t kDirectorySize = 40;
constexpr std::size_t kDirectoryOffset = 48;
}  // namespace end64

// A central directory entry: a fixed part, then the name, the extra field and the
// comment.
namespace central {
constexpr std::uint32_t kSignature = 0x02014b50;
constexpr std::size_t kSize = 46;
constexpr std::size_t kMadeBy = 4;
constexpr std::size_t kVersionNeeded = 6;
constexpr std::size_t kFlags = 8;
constexpr std::size_t kMethod = 10;
constexpr std::size_t kTime = 12;
constexpr std::size_t kCrc = 16;
constexpr std::size_t kPackedSize = 20;
constexpr std::size_t kPlainSize = 24;
constexpr std::size_t kNameSize = 28;
constexpr std::size_t kExtraSize = 30;
constexpr std::size_t kCommentSize = 32;
constexpr std::size_t kAttributes = 38;
constexpr std::size_t kLocalOffset = 42;
}  // namespace central

namespace local {
constexpr std::uint32_t kSignature = 0x04034b50;
constexpr std::size_t kVersionNeeded = 4;
constexpr std::size_t kFlags = 6;
constexpr std::size_t kMethod = 8;
constexpr std::size_t kTime = 10;
constexpr std::size_t kCrc = 14;
constexpr std::size_t kPackedSize = 18;
constexpr std::size_t kPlainSize = 22;
constexpr std::size_t kNameSize = 26;
constexpr std::size_t kExtraSize = 28;
}  // namespace local

// An extra field is a run of (id, size) pairs of two bytes each, then size bytes.
constexpr std::size_t kExtraHeader = 4;
constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::uint32_t kInZip64 = 0xFFFFFFFF;

// The first read from the archive's end: the end record, its zip64 locator, a short
// comment and, for an archive of a few members, the whole directory.
constexpr std::size_t kFirstTail = 4096;
// The end record lies within this many bytes of the end: it and its longest comment.
constexpr std::size_t kLongestTail = end::kSize + 0xFFFF;
// A chunk of the directory holds at most this many bytes: always one whole entry
// (at most 46 bytes and three fields of 64 KiB).
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// The last end record in tail, as a place in it; never one that would run past it.
std::optional<std::size_t> LastEndRecord(std::span<const std::uint8_t> tail) {
    if (tail.size() < end::kSize) {
        return std::nullopt;
    }
    for (std::size_t i = tail.size() - end::kSize + 1; i-- > 0;) {
        if (Le32(tail.data() + i) == end::kSignature) {
            return i;
        }
    }
    return std::nullopt;
}

// The last bytes of the file, from the end back to at most want bytes; nothing on
// a failed read. Throws std::bad_alloc.
bool ReadTail(int descriptor, std::uint64_t fileSize, std::size_t want, DirectoryEnd& end) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, want));
    end.tail.resize(size);
    end.tailStart = fileSize - size;
    const std::optional<std::size_t> got = ReadAt(descriptor, end.tail.data(), size, end.tailStart);
    return got && *got == size;
}

// The directory the zip64 end record at offset tells of.
bool ReadZip64End(int descriptor, std::uint64_t offset, DirectoryEnd& end) {
    std::uint8_t r[end64::kSize];
    const std::optional<std::size_t> got = ReadAt(descriptor, r, sizeof r, offset);
    if (!got || *got != sizeof r || Le32(r) != end64::kSignature || Le32(r + end64::kDisk) != 0 ||
        Le32(r + end64::kDirectoryDisk) != 0 ||
        Le64(r + end64::kDiskEntries) != Le64(r + end64::kEntries)) {
        return false;
    }
    const std::uint64_t size = Le64(r + end64::kDirectorySize);
    const std::uint64_t start = Le64(r + end64::kDirectoryOffset);
    if (start > offset || size > offset - start) {
        return false;
    }
    end.count = Le64(r + end64::kEntries);
    end.bias = offset - (start + size);
    end.offset = start + end.bias;
    end.limit = offset;
    return true;
}

}  // namespace

std::optional<std::size_t> ReadAt(int descriptor, std::uint8_t* out, std::size_t size,
                                  std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(descriptor, out + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::optional<DirectoryEnd> FindEnd(int descriptor, std::uint64_t fileSize) {
    DirectoryEnd end;
    if (!ReadTail(descriptor, fileSize, kFirstTail, end)) {
        return std::nullopt;
    }
    std::optional<std::size_t> at = LastEndRecord(end.tail);
    if (!at && end.tail.size() < fileSize && kFirstTail < kLongestTail) {
        // A long comment after it: the one further read.
        if (!ReadTail(descriptor, fileSize, kLongestTail, end)) {
            return std::nullopt;
        }
        at = LastEndRecord(end.tail);
    }
    if (!at) {
        return std::nullopt;
    }
    const std::uint8_t* r = end.tail.data() + *at;
    const std::uint64_t position = end.tailStart + *at;
    // The zip64 locator has its fixed place just before the end record.
    if (position >= locator::kSize) {
        std::uint8_t l[locator::kSize];
        const std::uint8_t* found = nullptr;
        if (*at >= locator::kSize) {
            found = r - locator::kSize;
        } else if (const auto got = ReadAt(descriptor, l, sizeof l, position - locator::kSize);
                   got && *got == sizeof l) {
            found = l;
        }
        if (found != nullptr && Le32(found) == locator::kSignature) {
            if (Le32(found + locator::kEndDisk) != 0 || Le32(found + locator::kDisks) != 1) {
                return std::nullopt;
            }
            if (!ReadZip64End(descriptor, Le64(found + locator::kEndOffset), end)) {
                return std::nullopt;
            }
            return end;
        }
    }
    if (Le16(r + end::kDisk) != 0 || Le16(r + end::kDirectoryDisk) != 0 ||
        Le16(r + end::kDiskEntries) != Le16(r + end::kEntries)) {
        return std::nullopt;
    }
    const std::uint64_t size = Le32(r + end::kDirectorySize);
    const std::uint64_t start = Le32(r + end::kDirectoryOffset);
    if (start > position || size > position - start) {
        return std::nullopt;
    }
    end.count = Le16(r + end::kEntries);
    end.bias = position - (start + size);
    end.offset = start + end.bias;
    end.limit = position;
    return end;
}

std::optional<CentralEntry> DecodeEntry(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < central::kSize || Le32(bytes.data()) != central::kSignature) {
        return std::nullopt;
    }
    const std::uint8_t* p = bytes.data();
    const std::size_t nameSize = Le16(p + central::kNameSize);
    const std::size_t extraSize = Le16(p + central::kExtraSize);
    const std::size_t length =
        central::kSize + nameSize + extraSize + Le16(p + central::kCommentSize);
    if (bytes.size() < length) {
        return std::nullopt;
    }
    CentralEntry e;
    e.madeBy = Le16(p + central::kMadeBy);
    e.versionNeeded = Le16(p + central::kVersionNeeded);
    e.flags = Le16(p + central::kFlags);
    e.method = Le16(p + central::kMethod);
    e.dosTime = Le32(p + central::kTime);
    e.crc = Le32(p + central::kCrc);
    e.packedSize = Le32(p + central::kPackedSize);
    e.plainSize = Le32(p + central::kPlainSize);
    e.attributes = Le32(p + central::kAttributes);
    e.localOffset = Le32(p + central::kLocalOffset);
    e.name = bytes.subspan(central::kSize, nameSize);
    e.extra = bytes.subspan(central::kSize + nameSize, extraSize);
    e.length = length;
    // The zip64 field holds, in this order, each of these that its 32-bit place
    // leaves at all ones.
    for (std::size_t at = 0; at + kExtraHeader <= e.extra.size();) {
        const std::uint16_t id = Le16(e.extra.data() + at);
        const std::size_t size = Le16(e.extra.data() + at + 2);
        if (id == kZip64Field) {
            auto field = e.extra.subspan(at + kExtraHeader,
                                         std::min(size, e.extra.size() - at - kExtraHeader));
            for (std::uint64_t* value : {&e.plainSize, &e.packedSize, &e.localOffset}) {
                if (*value == kInZip64) {
                    if (field.size() < 8) {
                        return std::nullopt;
                    }
                    *value = Le64(field.data());
                    field = field.subspan(8);
                }
            }
        }
        at += kExtraHeader + size;
    }
    return e;
}

std::optional<LocalHeader> DecodeLocal(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kLocalHeaderSize || Le32(bytes.data()) != local::kSignature) {
        return std::nullopt;
    }
    const std::uint8_t* p = bytes.data();
    LocalHeader h;
    h.versionNeeded = Le16(p + local::kVersionNeeded);
    h.flags = Le16(p + local::kFlags);
    h.method = Le16(p + local::kMethod);
    h.dosTime = Le32(p + local::kTime);
    h.crc = Le32(p + local::kCrc);
    h.packedSize = Le32(p + local::kPackedSize);
    h.plainSize = Le32(p + local::kPlainSize);
    h.nameSize = Le16(p + local::kNameSize);
    h.extraSize = Le16(p + local::kExtraSize);
    return h;
}

std::optional<bool> HasUnicodePath(std::span<const std::uint8_t> extra) {
    std::size_t at = 0;
    while (at < extra.size()) {
        if (extra.size() - at < kExtraHeader) {
            return std::nullopt;
        }
        const std::uint16_t id = Le16(extra.data() + at);
        const std::size_t size = Le16(extra.data() + at + 2);
        if (extra.size() - at - kExtraHeader < size) {
            return std::nullopt;
        }
        if (id == kUnicodePathField) {
            return true;
        }
        at += kExtraHeader + size;
    }
    return false;
}

std::optional<std::shared_ptr<const Chunk>> DirectoryChunks::Next() {
    if (index_ == end_.count || failed_) {
        return std::nullopt;
    }
    failed_ = true;  // until a chunk is made
    const std::uint64_t offset = end_.offset + at_;
    if (offset >= end_.limit) {
        return std::nullopt;
    }
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, end_.limit - offset));
    auto chunk = std::make_shared<Chunk>();
    chunk->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(want);
    std::size_t got = 0;
    if (offset >= end_.tailStart && offset + want <= end_.tailStart + end_.tail.size()) {
        std::memcpy(chunk->bytes.get(), end_.tail.data() + (offset - end_.tailStart), want);
        got = want;
    } else if (const auto read = ReadAt(descriptor_, chunk->bytes.get(), want, offset)) {
        got = *read;
    } else {
        return std::nullopt;
    }
    std::size_t at = 0;
    std::size_t count = 0;
    const std::uint8_t* p = chunk->bytes.get();
    while (index_ + count < end_.count && got - at >= central::kSize &&
           Le32(p + at) == central::kSignature) {
        const std::size_t length = central::kSize + Le16(p + at + central::kNameSize) +
                                   Le16(p + at + central::kExtraSize) +
                                   Le16(p + at + central::kCommentSize);
        if (got - at < length) {
            break;
        }
        at += length;
        ++count;
    }
    if (count == 0) {
        return std::nullopt;
    }
    chunk->size = at;
    chunk->first = index_;
    chunk->count = count;
    at_ += at;
    index_ += count;
    failed_ = false;
    return std::shared_ptr<const Chunk>(std::move(chunk));
}

}  // namespace zider::zip

#endif  // _WIN32
