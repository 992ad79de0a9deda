// DAT files written by the tests, in either format, from a table of rom entries; and
// the shared ROM images with their sizes and hashes, to write entries for them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/hashes.h"
#include "dat/dat_library.h"
#include "support/files.h"

namespace zider::test {

// One rom entry; consecutive entries of the same game go into one game element.
// An absent value writes no attribute or key at all.
struct DatEntry {
    std::string game;
    std::string rom;
    std::optional<std::string> size;
    std::optional<std::string> crc;
    std::optional<std::string> sha1;
    std::optional<std::string> status;
};

enum class DatKind { Logiqx, ClrMamePro };

inline std::string DatKindName(DatKind kind) {
    return kind == DatKind::Logiqx ? "Logiqx" : "ClrMamePro";
}

// The format by its name, in a failure and as the case name of a suite run over
// both formats.
inline void PrintTo(DatKind kind, std::ostream* os) {
    *os << DatKindName(kind);
}

struct NamedByDatKind {
    template <class Info>
    std::string operator()(const Info& info) const {
        return DatKindName(info.param);
    }
};

inline std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

inline std::string DatText(DatKind kind, const std::vector<DatEntry>& entries,
                           const std::string& title = "Test Set") {
    std::string out;
    const bool xml = kind == DatKind::Logiqx;
    if (xml) {
        out += "<?xml version=\"1.0\"?>\n<datafile>\n\t<header>\n\t\t<name>" + XmlEscaped(title) +
               "</name>\n\t</header>\n";
    } else {
        out += "clrmamepro (\n\tname \"" + title + "\"\n)\n\n";
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DatEntry& e = entries[i];
        const bool opens = i == 0 || entries[i - 1].game != e.game;
        const bool closes = i + 1 == entries.size() || entries[i + 1].game != e.game;
        if (opens) {
            out += xml ? "\t<game name=\"" + XmlEscaped(e.game) + "\">\n\t\t<description>" +
                             XmlEscaped(e.game) + "</description>\n"
                       : "game (\n\tname \"" + e.game + "\"\n\tdescription \"" + e.game + "\"\n";
        }
        const auto attribute = [&](const char* key, const std::optional<std::string>& value) {
            if (value) {
                out += xml ? std::string(" ") + key + "=\"" + XmlEscaped(*value) + "\""
                           : std::string(" ") + key + " " +
                                 (value->empty() ? std::string("\"\"") : *value);
            }
        };
        out +=
            xml ? "\t\t<rom name=\"" + XmlEscaped(e.rom) + "\"" : "\trom ( name \"" + e.rom + "\"";
        attribute("size", e.size);
        attribute("crc", e.crc);
        attribute("md5", std::string(32, '0'));
        attribute("sha1", e.sha1);
        attribute(xml ? "status" : "flags", e.status);
        out += xml ? "/>\n" : " )\n";
        if (closes) {
            out += xml ? "\t</game>\n" : ")\n\n";
        }
    }
    if (xml) {
        out += "</datafile>\n";
    }
    return out;
}

// A look-up as a row's texts would give it: each hash read from its hex, and a text
// that is no hash (empty, cut short, not hex) an absent hash.
struct TextQuery {
    std::uint64_t size = 0;
    std::string_view crc32;
    std::string_view sha1;
    std::string_view fileName;

    operator DatQuery() const { return {size, ParseCrcText(crc32), ParseSha1Text(sha1), fileName}; }
};

// A ROM image of the shared folder: its path, file name, size and hashes as the
// list shows them (upper-case hex).
struct SharedRom {
    std::filesystem::path path;
    std::string fileName;
    std::uint64_t size = 0;
    std::string crc;
    std::string sha1;
};

// The first count images of the folder's MANIFEST.tsv (path, sha1, size, ...), in
// its order, none with the bytes or the file name of an earlier one, each hashed
// here; empty when the folder is not there. An image that differs from its line
// throws.
inline std::vector<SharedRom> SharedRoms(const std::filesystem::path& folder, std::size_t count) {
    std::vector<SharedRom> roms;
    std::ifstream manifest(folder / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // titles
    while (roms.size() < count && std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string path, sha1, size;
        std::getline(fields, path, '\t');
        std::getline(fields, sha1, '\t');
        std::getline(fields, size, '\t');
        SharedRom rom;
        rom.path = folder / path;
        rom.fileName = rom.path.filename().string();
        rom.size = std::stoull(size);
        const std::string bytes = ReadAll(rom.path);
        RomHashes hashes;
        hashes.Add(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        rom.crc = Crc32Text(hashes.Crc32());
        rom.sha1 = Sha1Text(hashes.Sha1());
        for (char& c : sha1) {
            c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
        }
        // The manifest's digest vouches for the image and for the hashing alike.
        if (rom.sha1 != sha1 || bytes.size() != rom.size) {
            throw std::runtime_error("the manifest does not describe " + rom.path.string());
        }
        // Tests tell rows apart by their bytes and their names.
        const bool again = std::any_of(roms.begin(), roms.end(), [&](const SharedRom& r) {
            return r.sha1 == rom.sha1 || r.fileName == rom.fileName;
        });
        if (!again) {
            roms.push_back(rom);
        }
    }
    return roms;
}

}  // namespace zider::test
