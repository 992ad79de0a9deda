// Every real image in the shared ROM folder, checked against the facts its
// MANIFEST.tsv records (raw header bytes, independently computed checksums).
#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>
#include <cctype>
#include <iterator>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/decoders.h"
#include "files/read_path.h"
#include "files/read_rom.h"

namespace zider {
namespace {

namespace fs = std::filesystem;

using Row = std::map<std::string, std::string>;

// getline yields nothing after a final tab, so that last empty cell is added by hand: "a", tab,
// "b", tab gives "a", "b" and "". Empty cells in the middle come out of the loop itself, and an
// empty line gives no cells.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t')) {
        cells.push_back(cell);
    }
    if (!line.empty() && line.back() == '\t') {
        cells.emplace_back();
    }
    return cells;
}

// The first line names the columns, and each later non-empty line becomes a map from column name
// to cell, so the test does not depend on the column order.
std::vector<Row> ReadManifest(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const auto columns = SplitTabs(line);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        const auto cells = SplitTabs(line);
        Row row;
        // Stops at the shorter of the two: surplus cells are dropped, and a column without a cell
        // gets no key, so that row.at throws later on rather than giving an empty text.
        for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
            row[columns[i]] = cells[i];
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Takes digits with or without a leading 0x; stoul throws when the cell does not start with a hex
// number.
unsigned Hex(const std::string& s) {
    return static_cast<unsigned>(std::stoul(s, nullptr, 16));
}

// Pads to five digits, as in 258 to "00258"; a 16-bit sum has no more than five, so the buffer
// suffices.
std::string Expected5(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%05u", v);
    return buf;
}

// The entry code as the manifest's hex string, written the way the column shows it.
std::string ExpectedBootCode(const std::string& hex) {
    // 00 C3 is a no-operation followed by an absolute jump whose address is stored low byte first,
    // so "00C35001" becomes "JP $0150". Other entry codes are shown as four bytes.
    if (hex.substr(0, 4) == "00C3") {
        return "JP $" + hex.substr(6, 2) + hex.substr(4, 2);
    }
    return hex.substr(0, 2) + " " + hex.substr(2, 2) + " " + hex.substr(4, 2) + " " +
           hex.substr(6, 2);
}

// The licensee codes the shared images carry, with the texts they must show.
const std::map<std::string, std::string> kOldLicensees = {
    {"00", "0(UnKnown)"},
    {"01", "1(Nintendo)"},
};
// Keys are the two code bytes in hex. When they spell a hex number, its decimal value is shown:
// 3536 is the text "56", and 0x56 is 86. Otherwise the text itself stands, as DH does for 4448.
// The leading 51 is the old code 0x33. The first entry needs its length given, since a plain
// literal would end at its first zero byte.
const std::map<std::string, std::string> kNewLicensees = {
    {"0000", std::string("51.\0\0(UnKnown)", 14)},  // two zero bytes: a text code
    {"3030", "51.0(UnKnown)"},
    {"3031", "51.1(Nintendo)"},
    {"3432", "51.66(UnKnown)"},
    {"3536", "51.86(LJN)"},
    {"3539", "51.89(UnKnown)"},
    {"4244", "51.189(Sony Imagesoft)"},
    {"4448", "51.DH(Gaps)"},
    {"4842", "51.HB(UnKnown)"},
    {"484F", "51.HO(UnKnown)"},
    {"4F4B", "51.OK(UnKnown)"},
    {"5858", "51.XX(UnKnown)"},
    {"5A5A", "51.ZZ(UnKnown)"},
};

TEST(RealRoms, EveryManifestFact) {
    const fs::path dir = ZIDER_ROMS_DIR;
    const fs::path manifest = dir / "MANIFEST.tsv";
    if (!fs::exists(manifest)) {
        GTEST_SKIP() << "no ROM folder at " << dir;
    }
    const auto rows = ReadManifest(manifest);
    // Without a fixed count, a manifest cut short or read as empty would pass with fewer rows
    // compared.
    EXPECT_EQ(rows.size(), 119u);

    for (const auto& row : rows) {
        const std::string& name = row.at("path");
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        const auto result = ReadRomFile(path, ReadOptions{true});
        const auto* r = std::get_if<RomRecord>(&result);
        // The streamed part is evaluated only on failure, when the result does hold an Error.
        ASSERT_NE(r, nullptr) << std::get<Error>(result).reason;

        // The manifest's SHA-1 was taken by another tool; zlib's CRC32 is another
        // implementation than the one the reader uses.
        std::string sha1 = row.at("sha1");
        std::transform(sha1.begin(), sha1.end(), sha1.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        ASSERT_TRUE(r->CRC32 && r->SHA1) << path;
        EXPECT_EQ(Sha1Text(*r->SHA1), sha1);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        char crc[9];
        // Starting from 0 gives zlib's plain CRC32. It is printed as eight upper-case digits,
        // which with the closing zero fill the buffer.
        std::snprintf(crc, sizeof crc, "%08lX",
                      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                            static_cast<uInt>(bytes.size())));
        EXPECT_EQ(Crc32Text(*r->CRC32), crc);

        EXPECT_EQ(r->FilePath, path);
        EXPECT_EQ(r->FileSize, std::stoll(row.at("size")));

        // The manifest's title stops at the first zero byte and shows 0x143, the
        // colour flag, its own way; the bytes before it must agree.
        std::string title = row.at("title").substr(0, hdr::kTitleLength - 1);
        // For a title of blanks alone, find_last_not_of gives npos, and npos + 1 wraps to 0, so
        // the whole title goes.
        title.erase(title.find_last_not_of(' ') + 1);
        EXPECT_EQ(r->CartName.substr(0, title.size()), title);

        const unsigned cgb = Hex(row.at("cgb_0x143"));
        EXPECT_EQ(r->CGB, cgb == 0x80 || cgb == 0xC0 ? "Yes" : "No");
        EXPECT_EQ(r->SGB, Hex(row.at("sgb_0x146")) == 0x03 ? "Yes" : "No");
        // The expected text comes from the same decoder the project uses, so here and in the next
        // three lines the test shows that the right header byte reaches the column, not that the
        // wording is right.
        EXPECT_EQ(r->CartType, CartTypeText(static_cast<std::uint8_t>(Hex(row.at("type_0x147")))));
        EXPECT_EQ(r->RAMSize, RamSizeText(static_cast<std::uint8_t>(Hex(row.at("ramsize_0x149")))));
        EXPECT_EQ(r->Country, CountryText(static_cast<std::uint8_t>(Hex(row.at("dest_0x14A")))));
        EXPECT_EQ(r->Ver, VersionText(static_cast<std::uint8_t>(Hex(row.at("version_0x14C")))));
        EXPECT_EQ(r->BootCode, ExpectedBootCode(row.at("entry_0x100_0x103")));

        const unsigned romCode = Hex(row.at("romsize_0x148"));
        // Each code doubles the size: code 0 is 256 Kbit and code 5 is 256 * 32 Kbit = 8 Mbit. The
        // assertion below must come before the array is indexed.
        const char* const romSizes[] = {"256Kbits", "512Kbits", "1Mbits",  "2Mbits",
                                        "4Mbits",   "8Mbits",   "16Mbits", "32Mbits"};
        ASSERT_LT(romCode, std::size(romSizes)) << "the shared images use codes 00 to 07 only";
        const bool sizeMatches = row.at("size_matches_0x148") == "yes";
        EXPECT_EQ(r->ROMSize,
                  std::string(romSizes[romCode]) + (sizeMatches ? "" : "(Size Mismatch)"));

        const std::string& oldLicensee = row.at("oldlic_0x14B");
        // Old code 33 hex says that the licensee stands in the two-byte field at 0x144 instead.
        if (oldLicensee == "33") {
            const auto it = kNewLicensees.find(row.at("newlic_0x144_0x145"));
            ASSERT_NE(it, kNewLicensees.end()) << "new code " << row.at("newlic_0x144_0x145");
            EXPECT_EQ(r->Licence, it->second);
        } else {
            const auto it = kOldLicensees.find(oldLicensee);
            ASSERT_NE(it, kOldLicensees.end()) << "old code " << oldLicensee;
            EXPECT_EQ(r->Licence, it->second);
        }

        const unsigned infoStored = Hex(row.at("hdrsum_0x14D"));
        if (row.at("hdrsum_ok") == "yes") {
            EXPECT_EQ(r->InfoSum, "OK(" + std::to_string(infoStored) + ")");
        } else {
            // The header sum is written with blanks around the equals sign, the global sum below
            // without; both texts are compared exactly.
            EXPECT_EQ(r->InfoSum, "BAD(" + std::to_string(infoStored) + ".CALC = " +
                                      std::to_string(Hex(row.at("hdrsum_calc"))) + ")");
        }

        // Signed, because stored minus computed may be negative: 258 against 300 shows -42. The OK
        // text pads to five digits while the BAD text does not.
        const int stored = static_cast<int>(Hex(row.at("globalsum_0x14E_0x14F")));
        const int computed = static_cast<int>(Hex(row.at("globalsum_calc")));
        if (row.at("globalsum_ok") == "yes") {
            EXPECT_EQ(r->CheckSum, "OK(" + Expected5(static_cast<unsigned>(stored)) + ")");
        } else {
            EXPECT_EQ(r->CheckSum, "BAD(" + std::to_string(stored) +
                                       ".CALC=" + std::to_string(computed) + "(" +
                                       std::to_string(stored - computed) + "))");
        }
    }
}

}  // namespace
}  // namespace zider
