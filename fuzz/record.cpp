// Arbitrary bytes as a ROM file's contents, through the whole record building,
// and through the code page both ways.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/checksum.h"
#include "core/codepage.h"
#include "core/decoders.h"
#include "core/rom_record.h"
#include "core/utf8.h"

// Each broken rule ends in __builtin_trap, which the fuzzer reports as a crash together with the
// input; a normal return means that every check held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const zider::HeaderBytes header = zider::HeaderFromFileBytes(file);
    // The sum starts at 0 and takes in the whole input, stored checksum bytes too, because
    // CheckSumText takes those two away itself.
    const std::uint16_t sum = zider::AddBytes(0, file);
    const zider::RomRecord record =
        zider::DecodeRecord(header, static_cast<std::int64_t>(size), sum);
    if (!zider::utf8::IsValid(record.CartName) || !zider::utf8::IsValid(record.Licence)) {
        __builtin_trap();
    }
    // size() counts bytes, yet it can stand for characters here: CheckSumText writes only ASCII.
    if (zider::ChecksumKey(record.CheckSum).size() > 5) {
        __builtin_trap();
    }

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = zider::codepage::Decode(bytes);
    if (!zider::utf8::IsValid(text)) {
        __builtin_trap();
    }
    (void)zider::codepage::Encode(text);
    (void)zider::codepage::Encode(bytes);
    for (std::size_t i = 0; i < size && i < 64; ++i) {
        (void)zider::codepage::ByteToText(data[i]);
    }
    return 0;
}
