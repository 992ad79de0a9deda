// The reading core over sources that misbehave: it gives a whole record or an
// error, never a record over bytes other than the ones declared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/decoders.h"
#include "files/read_rom.h"
#include "support/rom_builder.h"

namespace zider {
namespace {

// Serves an image in pieces of a chosen length, may stop early, fail at an offset,
// or declare another size than it serves.
class ScriptedSource final : public ByteSource {
  public:
    ScriptedSource(std::vector<std::uint8_t> bytes, std::size_t piece)
        : declared(bytes.size()), bytes_(std::move(bytes)), piece_(piece) {}

    std::uint64_t declared;
    std::optional<std::size_t> failAt;  // the read that reaches this offset fails
    bool shortReads = false;            // answers less than asked before the end

    std::uint64_t Size() const override { return declared; }

    ReadStep Next(std::span<std::uint8_t> buffer) override {
        // A real source fills the buffer unless it ends; this one may not.
        std::size_t n = std::min(buffer.size(), bytes_.size() - pos_);
        if (shortReads) {
            n = std::min(n, piece_);
        }
        if (failAt && pos_ + n > *failAt) {
            return Error{Failure::Read, "scripted", "Input/output error"};
        }
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
        pos_ += n;
        return n;
    }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::size_t piece_;
};

class CollectingSink final : public ChunkSink {
  public:
    std::vector<std::uint8_t> seen;
    void Add(std::span<const std::uint8_t> chunk) override {
        seen.insert(seen.end(), chunk.begin(), chunk.end());
    }
};

RomRecord Expected(const std::vector<std::uint8_t>& rom) {
    RomRecord r = DecodeRecord(HeaderFromFileBytes(rom), static_cast<std::int64_t>(rom.size()),
                               test::NaiveSum(rom.data(), rom.size()));
    r.FilePath = "p.gb";
    return r;
}

TEST(ReadRomTest, WholeSourceGivesTheRecordAndEverySinkSeesEachByteOnce) {
    // Sizes around the header's end and the chunk length, so the header and the
    // last chunk fall on every kind of boundary.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{0x120}, std::size_t{0x150}, std::size_t{32768},
          std::size_t{256 * 1024}, std::size_t{256 * 1024 + 1}, std::size_t{1 << 20}}) {
        const auto rom = test::MakeRom(size);
        ScriptedSource source(rom, 0);
        CollectingSink a;
        CollectingSink b;
        ChunkSink* sinks[] = {&a, &b};
        const RomReadResult r = ReadRom(source, "p.gb", sinks);
        ASSERT_TRUE(std::holds_alternative<RomRecord>(r)) << size;
        EXPECT_EQ(std::get<RomRecord>(r), Expected(rom)) << size;
        EXPECT_EQ(a.seen, rom) << size;
        EXPECT_EQ(b.seen, rom) << size;
    }
}

TEST(ReadRomTest, MisbehavingSourcesAreErrorsNeverRecords) {
    const auto rom = test::MakeRom(600 * 1024);
    struct Case {
        const char* what;
        std::optional<std::size_t> failAt;
        bool shortReads;
        std::int64_t declaredDelta;  // declared size minus the bytes served
        Failure expected;
    };
    const Case cases[] = {
        {"fails in the first chunk", 100, false, 0, Failure::Read},
        {"fails mid-file", 300 * 1024, false, 0, Failure::Read},
        {"fails at the last byte", 600 * 1024 - 1, false, 0, Failure::Read},
        {"answers short reads", std::nullopt, true, 0, Failure::Changed},
        {"shrank: fewer bytes than declared", std::nullopt, false, 1, Failure::Changed},
        {"grew: more bytes than declared", std::nullopt, false, -1, Failure::Changed},
        {"grew by a chunk", std::nullopt, false, -256 * 1024, Failure::Changed},
    };
    for (const auto& c : cases) {
        ScriptedSource source(rom, 1000);
        source.failAt = c.failAt;
        source.shortReads = c.shortReads;
        source.declared =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(rom.size()) + c.declaredDelta);
        const RomReadResult r = ReadRom(source, "p.gb", {});
        const auto* e = std::get_if<Error>(&r);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->what, c.expected) << c.what;
        if (c.expected == Failure::Read) {
            EXPECT_FALSE(e->reason.empty()) << c.what;
        } else {
            EXPECT_EQ(e->path, "p.gb") << c.what;
        }
    }
}

}  // namespace
}  // namespace zider
