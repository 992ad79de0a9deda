// What every DAT read must give, whatever the bytes: a clean error, or entries of
// well-formed one-line names that the library's index judges exactly as a pass over
// the entries in file order does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "core/utf8.h"
#include "dat/collection.h"
#include "dat/dat_library.h"
#include "dat/dat_reader.h"

namespace zider::fuzz {

inline void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

inline void CheckName(std::string_view name) {
    Check(utf8::IsValid(name));
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        Check(u >= 0x20 && u != 0x7F);
    }
}

// With no rows every counted game is missing: the fixdat read back holds exactly
// the entries that can match, with their names, sizes and hashes.
inline void CheckFixDat(const DatLibrary& library) {
    const auto holdings = HaveAndMiss(library.Files(), {});
    const DatFile& dat = library.Files()[0].file;
    Check(holdings[0].had == 0 && holdings[0].games == holdings[0].missingGames.size());
    const DatRead read = ReadDat(FixDatText(library.Files(), holdings));
    Check(std::holds_alternative<DatFile>(read));
    const DatFile& back = std::get<DatFile>(read);
    std::size_t next = 0;
    for (std::size_t i = 0; i < dat.RomCount(); ++i) {
        const DatRomView r = dat.Rom(i);
        if (!r.Matchable()) {
            continue;
        }
        Check(next < back.RomCount());
        const DatRomView b = back.Rom(next++);
        Check(b.game == r.game && b.name == r.name && b.size == r.size && b.crc == r.crc &&
              b.sha1 == r.sha1 && b.badDump == r.badDump);
    }
    Check(next == back.RomCount());
}

inline std::string CrcText(std::uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", crc);
    return text;
}

inline std::string Sha1Text(const Sha1Digest& digest) {
    std::string text;
    for (const std::uint8_t b : digest) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        text += hex;
    }
    return text;
}

// The verdict by the rule itself: the first entry that matches, else the first with
// the file name.
inline DatVerdict Reference(const DatFile& dat, const DatQuery& q) {
    const auto& crc = q.crc32;
    const auto& sha1 = q.sha1;
    if (!crc && !sha1) {
        return {};
    }
    for (std::size_t i = 0; i < dat.RomCount(); ++i) {
        const DatRomView r = dat.Rom(i);
        if (r.Matchable() && (!r.size || *r.size == q.size) && (!r.crc || r.crc == crc) &&
            (!r.sha1 || r.sha1 == sha1)) {
            return {r.badDump ? DatCheck::BadDump : DatCheck::Ok, r.game};
        }
    }
    for (std::size_t i = 0; i < dat.RomCount(); ++i) {
        if (dat.RomName(i) == q.fileName) {
            return {DatCheck::Bad, dat.Rom(i).game};
        }
    }
    return {DatCheck::Unknown, {}};
}

inline void CheckRead(const DatRead& read, std::string_view bytes) {
    if (const auto* error = std::get_if<Error>(&read)) {
        Check(error->path.empty());
        Check(error->what == Failure::Syntax || error->what == Failure::Format);
        return;
    }
    const DatFile& dat = std::get<DatFile>(read);
    CheckName(dat.Title());
    for (std::size_t i = 0; i < dat.RomCount(); ++i) {
        const DatRomView r = dat.Rom(i);
        CheckName(r.game);
        CheckName(r.name);
        Check(r.name == dat.RomName(i));
    }

    DatLibrary library;
    library.Add("fuzz", dat);
    // A bounded number of look-ups keeps each input linear in its size: each entry's
    // own values, then a name and hashes cut from the input.
    constexpr std::size_t kLookups = 16;
    for (std::size_t i = 0; i < dat.RomCount() && i < kLookups; ++i) {
        const DatRomView r = dat.Rom(i);
        // Each hash through its text, as a row holds it, and back.
        const std::string crc = r.crc ? CrcText(*r.crc) : std::string();
        const std::string sha1 = r.sha1 ? Sha1Text(*r.sha1) : std::string();
        const DatQuery q{r.size.value_or(0), ParseCrcText(crc), ParseSha1Text(sha1), r.name};
        Check(q.crc32 == r.crc && q.sha1 == r.sha1);
        const DatVerdict v = library.Judge(q);
        Check(v == Reference(dat, q));
        if (r.Matchable()) {
            Check(v.check == DatCheck::Ok || v.check == DatCheck::BadDump);
        }
    }
    const DatQuery raw{bytes.size(), ParseCrcText(bytes.substr(0, 8)),
                       ParseSha1Text(bytes.substr(bytes.size() / 2)),
                       bytes.substr(0, bytes.size() / 3)};
    Check(library.Judge(raw) == Reference(dat, raw));
    CheckFixDat(library);
}

}  // namespace zider::fuzz
