#include "files/read_rom.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "core/rom_digest.h"
#include "files/file_source.h"

namespace zider {

namespace {

// Big enough that the per-call overhead vanishes, small enough to stay in cache.
constexpr std::size_t kChunkSize = 256 * 1024;

// Page-aligned like the page cache it is copied from: with the destination a few
// bytes off a page boundary, the kernel's copy runs several times slower on some
// CPUs (4 KiB aliasing of source and destination).
constexpr std::align_val_t kChunkAlignment{4096};

struct AlignedDelete {
    void operator()(std::uint8_t* p) const { ::operator delete(p, kChunkAlignment); }
};

// One buffer per thread, reused: reading a file allocates nothing after the first.
std::span<std::uint8_t> ChunkBuffer() {
    thread_local std::unique_ptr<std::uint8_t, AlignedDelete> buffer;
    if (!buffer) {
        buffer.reset(static_cast<std::uint8_t*>(::operator new(kChunkSize, kChunkAlignment)));
    }
    return {buffer.get(), kChunkSize};
}

}  // namespace

namespace {

RomReadResult ReadLent(ByteSource& source, const std::string& path,
                       std::span<ChunkSink* const> sinks) {
    const std::uint64_t size = source.Size();
    RomDigest digest;
    for (;;) {
        LendStep step = source.Lend();
        if (auto* error = std::get_if<Error>(&step)) {
            return std::move(*error);
        }
        const auto chunk = std::get<std::span<const std::uint8_t>>(step);
        if (chunk.empty()) {
            break;
        }
        digest.Add(chunk);
        for (ChunkSink* sink : sinks) {
            sink->Add(chunk);
        }
        if (digest.BytesSeen() > size) {
            return Error{Failure::Changed, path, {}};
        }
    }
    if (digest.BytesSeen() != size) {
        return Error{Failure::Changed, path, {}};
    }
    RomRecord record = digest.Finish();
    record.FilePath = path;
    return record;
}

}  // namespace

RomReadResult ReadRom(ByteSource& source, const std::string& path,
                      std::span<ChunkSink* const> sinks) {
    if (source.Lends()) {
        return ReadLent(source, path, sinks);
    }
    const std::uint64_t size = source.Size();
    const auto buffer = ChunkBuffer();
    RomDigest digest;
    for (;;) {
        // Asking for one byte past the declared end tells a grown file from a
        // finished one in the same read; a source fills the buffer unless it ends.
        const std::uint64_t left = size > digest.BytesSeen() ? size - digest.BytesSeen() : 0;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, left + 1));
        ReadStep step = source.Next(buffer.first(want));
        if (auto* error = std::get_if<Error>(&step)) {
            return std::move(*error);
        }
        const std::size_t got = std::get<std::size_t>(step);
        const auto chunk = buffer.first(got);
        digest.Add(chunk);
        for (ChunkSink* sink : sinks) {
            sink->Add(chunk);
        }
        if (digest.BytesSeen() > size) {
            return Error{Failure::Changed, path, {}};
        }
        if (got < want) {
            break;
        }
    }
    if (digest.BytesSeen() != size) {
        return Error{Failure::Changed, path, {}};
    }
    RomRecord record = digest.Finish();
    record.FilePath = path;
    return record;
}

RomReadResult ReadRomInfo(const std::string& path, std::span<ChunkSink* const> sinks) {
    FileSource file;
    if (auto error = file.Open(path)) {
        return std::move(*error);
    }
    return ReadRom(file, path, sinks);
}

}  // namespace zider
