// The two DAT readers over texts written here: what each entry holds, and how
// broken, hostile or foreign bytes are reported.
#include "dat/dat_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/dat_writer.h"

namespace zider {
namespace {

using test::DatEntry;
using test::DatKind;
using ::testing::HasSubstr;

// An entry as the reader holds it, in one comparable line.
std::string Described(const DatRomView& r) {
    // Joins game, name, size, crc and sha1 with bars, writing "-" for a value that is absent. That
    // keeps a missing crc ("-") apart from a crc of zero ("00000000"), which is a value like any
    // other.
    std::string s = std::string(r.game) + "|" + std::string(r.name) + "|";
    s += r.size ? std::to_string(*r.size) : "-";
    s += "|";
    if (r.crc) {
        // Eight digits and the terminator. The padding in %08X keeps leading zeros, so 0xA prints
        // as 0000000A.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08X", *r.crc);
        s += crc;
    } else {
        s += "-";
    }
    s += "|";
    if (r.sha1) {
        for (const std::uint8_t b : *r.sha1) {
            // Two digits and the terminator for each byte; the zero in %02X keeps every byte two
            // digits wide, so the twenty bytes of a sha1 always give forty.
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", b);
            s += hex;
        }
    } else {
        s += "-";
    }
    // Added only when the flag is set, so a line for an ordinary entry ends at its sha1 and the
    // expected lines need no sixth field.
    if (r.badDump) {
        s += "|baddump";
    }
    return s;
}

// Flattens a read into lines a test can compare in one EXPECT_EQ. An error becomes a single line
// with its reason, so a read that fails unexpectedly shows why in the mismatch, where std::get
// would throw.
std::vector<std::string> Entries(const DatRead& read) {
    std::vector<std::string> out;
    if (const auto* error = std::get_if<Error>(&read)) {
        out.push_back("error " + error->reason);
        return out;
    }
    const DatFile& dat = std::get<DatFile>(read);
    for (std::size_t i = 0; i < dat.RomCount(); ++i) {
        out.push_back(Described(dat.Rom(i)));
    }
    return out;
}

// The same twenty bytes in either case. Described prints capitals, so expected lines use
// kSha1Upper whichever of the two was written into the text.
const std::string kSha1Lower = "0123456789abcdef0123456789abcdef01234567";
const std::string kSha1Upper = "0123456789ABCDEF0123456789ABCDEF01234567";

// The same table of entries written in both formats reads alike: values checked,
// case of the hex ignored, what is missing or malformed kept apart.
class BothFormats : public testing::TestWithParam<DatKind> {};

TEST_P(BothFormats, ReadTheEntriesOfTheTable) {
    // Each row holds game, name, size, crc, sha1 and status. {} leaves a value out, while "" and
    // the malformed ones must come back as absent too, without spoiling the values beside them.
    // The size of "Huge" is 2^64, one more than 64 bits can hold, so it is dropped while its crc
    // stays.
    const std::vector<DatEntry> table = {
        {"Alpha (World)", "Alpha (World).gb", "32768", "1a2b3c4d", kSha1Lower, {}},
        {"Alpha (World)", "Alpha (World) [extra].gb", "65536", "00000000", {}, {}},
        {"Beta & <Gamma>", "beta.gbc", "131072", {}, kSha1Upper, "baddump"},
        {"No Size", "nosize.gb", {}, "DEADBEEF", {}, {}},
        {"Odd Size", "odd.gb", "32k", "DEADBEEF", {}, {}},
        {"Short Crc", "short.gb", "16", "ABC", {}, {}},
        {"Wrong Sha1", "sha.gb", "16", {}, "XYZ", {}},
        {"Empty Crc", "empty.gb", "16", "", kSha1Lower, {}},
        {"Long Crc", "long.gb", "16", "123456789", kSha1Lower, {}},
        {"Not Hex", "nothex.gb", "16", "1234567G", "0123456789abcdef0123456789abcdef0123456", {}},
        {"Nothing", "nothing.gb", "16", {}, {}, "nodump"},
        {"Huge", "huge.gb", "18446744073709551616", "DEADBEEF", {}, {}},
    };
    // The title and the third row carry "&" and angle brackets, so the text written by the helper
    // must be decoded again in XML and taken as it stands in clrmamepro.
    const DatRead read = ReadDat(test::DatText(GetParam(), table, "Set & Title"));
    // Stops the test here on an error, since the std::get<DatFile> calls below would throw. The
    // reason is only fetched when the assertion fails, which is when the variant does hold an
    // Error.
    ASSERT_TRUE(std::holds_alternative<DatFile>(read)) << std::get<Error>(read).reason;
    EXPECT_EQ(std::get<DatFile>(read).Title(), "Set & Title");
    // Twelve rows but eleven games: the first two rows share the name "Alpha (World)" and are
    // gathered into one game with two roms.
    EXPECT_EQ(std::get<DatFile>(read).GameCount(), 11u);
    EXPECT_EQ(Entries(read), (std::vector<std::string>{
                                 "Alpha (World)|Alpha (World).gb|32768|1A2B3C4D|" + kSha1Upper,
                                 "Alpha (World)|Alpha (World) [extra].gb|65536|00000000|-",
                                 "Beta & <Gamma>|beta.gbc|131072|-|" + kSha1Upper + "|baddump",
                                 "No Size|nosize.gb|-|DEADBEEF|-",
                                 "Odd Size|odd.gb|-|DEADBEEF|-",
                                 "Short Crc|short.gb|16|-|-",
                                 "Wrong Sha1|sha.gb|16|-|-",
                                 "Empty Crc|empty.gb|16|-|" + kSha1Upper,
                                 "Long Crc|long.gb|16|-|" + kSha1Upper,
                                 "Not Hex|nothex.gb|16|-|-",
                                 "Nothing|nothing.gb|16|-|-",
                                 "Huge|huge.gb|-|DEADBEEF|-",
                             }));
    const DatFile& dat = std::get<DatFile>(read);
    // Rom indexes follow the rows of the table from zero. An entry can be matched as long as one
    // well-formed hash is left, whether or not it has a size: row 8 loses its nine-digit crc but
    // keeps its sha1, while row 5 has only the three-digit crc and so nothing to match by.
    EXPECT_TRUE(dat.Rom(0).Matchable());
    EXPECT_TRUE(dat.Rom(3).Matchable()) << "no size: the crc decides";
    EXPECT_TRUE(dat.Rom(4).Matchable()) << "a malformed size: the crc decides";
    EXPECT_FALSE(dat.Rom(5).Matchable()) << "no well-formed hash";
    EXPECT_TRUE(dat.Rom(8).Matchable()) << "the sha1 beside a crc that is not one";
    EXPECT_FALSE(dat.Rom(10).Matchable()) << "no hash";
}

INSTANTIATE_TEST_SUITE_P(Dat, BothFormats, testing::Values(DatKind::Logiqx, DatKind::ClrMamePro),
                         test::NamedByDatKind());

TEST(ReadLogiqx, ReadsMachinesGroupedGamesAndAttributesInAnyOrder) {
    // Packs many shapes into one file: a byte order mark, a document type, <machine> in place of
    // <game>, attributes out of the usual order, a game inside a <dir>, and <disk> and <release>
    // elements that are not roms. The last game sits inside a <header> and must not be listed.
    const std::string xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
        "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
        "<datafile>\n"
        " <header><name>H</name><description>D</description></header>\n"
        " <machine name=\"M&#233;tro\"><rom sha1=\"" +
        kSha1Lower +
        "\" status=\"BadDump\" size=\"0016\" name=\"m.gb\"/></machine>\n"
        " <dir name=\"group\"><game name=\"In a group\"><rom name=\"g.gb\" size=\"1\" "
        "crc=\"0000000a\"/>"
        "<disk name=\"not a rom\"/></game></dir>\n"
        " <game name=\"&quot;Q&quot; &amp; &apos;A&apos;\"><release name=\"x\"/>"
        "<rom name=\"a&#x2F;b.gb\" size=\"2\" crc=\"0000000B\"/></game>\n"
        " <game name=\"Line\nbreak\"><rom name=\"tab&#9;name.gb\" size=\"3\" crc=\"0000000C\"/>"
        "</game>\n"
        " <header><game name=\"inside the header\"><rom name=\"h.gb\"/></game></header>\n"
        "</datafile>\n";
    const DatRead read = ReadLogiqx(xml);
    // Five games go in and four come out, the one in the header being left out. "0016" reads as
    // decimal 16 and "BadDump" counts in any case. Character references are decoded, and the line
    // break and the tab in names each become one blank, so a name stays on one line.
    EXPECT_EQ(Entries(read), (std::vector<std::string>{
                                 "Métro|m.gb|16|-|" + kSha1Upper + "|baddump",
                                 "In a group|g.gb|1|0000000A|-",
                                 "\"Q\" & 'A'|a/b.gb|2|0000000B|-",
                                 "Line break|tab name.gb|3|0000000C|-",
                             }));
    // The title is the header's <name>, not its <description>, and the second header, which has no
    // <name> element of its own, does not change it.
    EXPECT_EQ(std::get<DatFile>(read).Title(), "H");
    EXPECT_EQ(std::get<DatFile>(read).Format(), DatFormat::Logiqx);
}

TEST(ReadLogiqx, TheEncodingTheFileGivesIsReadAsUtf8) {
    // "é" as ISO-8859-1 under its declaration, and UTF-16 by its byte order mark.
    const DatRead latin = ReadLogiqx(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><datafile><game name=\"caf\xE9\">"
        "<rom name=\"c.gb\" size=\"1\" crc=\"00000001\"/></game></datafile>");
    EXPECT_EQ(Entries(latin), (std::vector<std::string>{"café|c.gb|1|00000001|-"}));

    const std::u16string text =
        u"<datafile><game name=\"\u30C6\u30C8\u30EA\u30B9\"><rom name=\"t.gb\" size=\"1\" "
        u"crc=\"00000002\"/></game></datafile>";
    // The byte order mark of little-endian UTF-16, which is what tells the reader how to take the
    // bytes, as this text has no XML declaration.
    std::string utf16 = "\xFF\xFE";
    for (const char16_t c : text) {
        // Low byte first, to agree with the mark: U+30C6 is written as C6 30. Each character here
        // fits one 16-bit unit, so no surrogate pairs arise.
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    // Goes through ReadDat, so the format must also be recognised when every second byte of the
    // markup is zero.
    EXPECT_EQ(Entries(ReadDat(utf16)), (std::vector<std::string>{"テトリス|t.gb|1|00000002|-"}));
}

// A document type's own entities are never expanded: the billion laughs stay one
// reference, read as its text, in bounded time and memory.
TEST(ReadLogiqx, EntitiesOfTheDocumentTypeAreNeverExpanded) {
    // Opens the document type's internal subset; the loop adds nine entities to it, each made of
    // ten references to the one before.
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n <!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        xml += " <!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            // The first entity refers to "lol" and each later one to its predecessor, so i = 3
            // writes &lol2; ten times. Expanded in full, lol9 would be 10^9 copies of "lol", about
            // 3 GB.
            xml += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        }
        xml += "\">\n";
    }
    xml +=
        " <!ENTITY ext SYSTEM \"file:///etc/passwd\">\n]>\n"
        "<datafile><game name=\"&lol9;\"><rom name=\"&ext;\" size=\"1\" crc=\"00000001\"/>"
        "</game></datafile>\n";
    const DatRead read = ReadLogiqx(xml);
    // Both references come back letter for letter, so neither the nested entities nor the file
    // named by the external one found their way into the names.
    EXPECT_EQ(Entries(read), (std::vector<std::string>{"&lol9;|&ext;|1|00000001|-"}));
}

TEST(ReadClrMamePro, ReadsQuotedAndUnquotedTokensAndPassesOverTheRest) {
    // The emulator block holds a rom but is no game, so it gives no entry. The first game has its
    // name after its first rom, and that rom must still get it. Nested blocks such as date ( ... )
    // are passed over whole, lines end in each of the three ways, and the last block has no blanks
    // before its parentheses.
    const std::string text =
        "clrmamepro (\n\tname \"Header Name\"\n\tversion 20240101\n\tforcemerging ( a b )\n)\n"
        "emulator ( name \"not a game\" rom ( name e.gb size 1 crc 00000009 ) )\n"
        "game (\n"
        "\tdescription \"name comes later\"\n"
        "\trom ( name first.gb size 1 crc 00000001 date ( 2001 01 01 ) )\n"
        "\tname \"Late (Name)\"\n"
        "\trom (name second.gb size 2 sha1 " +
        kSha1Lower +
        " status baddump)\n"
        ")\r\n"
        "GAME ( name Unquoted rom ( name \"with space.gb\" size 3 crc 0000000C flags verified "
        "serial ) )\r"
        "resource ( name Res rom ( size 4 crc 0000000D ) )\n"
        "machine(name Tight rom(name t.gb size 5 crc 0000000E))";
    const DatRead read = ReadClrMamePro(text);
    // Both roms of the first game carry the name that stands between them. "GAME", "resource" and
    // "machine" are read as games too, and a rom without a name is kept with an empty one, which
    // gives the two bars after "Res".
    EXPECT_EQ(Entries(read), (std::vector<std::string>{
                                 "Late (Name)|first.gb|1|00000001|-",
                                 "Late (Name)|second.gb|2|-|" + kSha1Upper + "|baddump",
                                 "Unquoted|with space.gb|3|0000000C|-",
                                 "Res||4|0000000D|-",
                                 "Tight|t.gb|5|0000000E|-",
                             }));
    EXPECT_EQ(std::get<DatFile>(read).Title(), "Header Name");
    EXPECT_EQ(std::get<DatFile>(read).Format(), DatFormat::ClrMamePro);
}

TEST(ReadDat, NamesAreOneLineOfWellFormedText) {
    // C3 opens a two-byte UTF-8 sequence, but 28 is "(" and cannot continue it. The literal is
    // split after \x7F because the "b" that follows is a hex digit and would otherwise join the
    // escape.
    const DatRead read = ReadClrMamePro(
        "game ( name \"bad \xC3\x28 byte\" rom ( name \"a\x01\x7F"
        "b.gb\" size 1 crc 00000001 ) )");
    // The stray C3 becomes U+FFFD (EF BF BD) and the "(" after it survives, so only the broken
    // byte is replaced. The control characters 01 and 7F become one blank each.
    EXPECT_EQ(Entries(read),
              (std::vector<std::string>{"bad \xEF\xBF\xBD( byte|a  b.gb|1|00000001|-"}));
}

struct Broken {
    // Shown by SCOPED_TRACE, so a failing check names its row.
    const char* what;
    std::string bytes;
    // Format is for bytes recognised as no DAT at all, such as other XML or plain text; Syntax is
    // for a DAT that was recognised and then found broken.
    Failure failure;
    std::string reason;  // a part of it
};

TEST(ReadDat, BrokenAndForeignBytesAreReportedWithThePlace) {
    const Broken cases[] = {
        {"an empty file", "", Failure::Format, ""},
        {"blanks alone", " \r\n\t", Failure::Format, ""},
        {"gb.dat", "Name,GAME,00000,\r\nOther,GAME,00001,\r\n", Failure::Format, ""},
        {"binary", std::string("\x00\x01\x02\x03", 4), Failure::Format, ""},
        {"a quote left open first", "\"game ( name x )", Failure::Format, ""},
        {"other XML", "<?xml version=\"1.0\"?><html><body/></html>", Failure::Format, ""},
        {"XML cut short", "<datafile>\n<game name=\"a\">\n<rom name=\"x\"", Failure::Syntax,
         "line 3, column "},
        {"XML tags crossed", "<datafile>\n\n  <game></datafile></game>", Failure::Syntax,
         "line 3, column 11 (offset 22): Start-end tags mismatch"},
        {"XML without an element", "<?xml version=\"1.0\"?>", Failure::Syntax, "offset"},
        {"a block not closed", "game (\n name a\n rom ( name b size 1 )\n", Failure::Syntax,
         "line 4, column 1: the block opened at line 1, column 6 is not closed"},
        {"a quote never closed", "game (\n name \"a\n )\n", Failure::Syntax,
         "line 2, column 7: a text in double quotes is not closed"},
        {"a quote whose end is escaped", "game ( name \"a\\\" )", Failure::Syntax,
         "line 1, column 13: a text in double quotes is not closed"},
        {"an attribute given twice", "<datafile>\n <game name=\"a\" name=\"b\"/></datafile>",
         Failure::Syntax, "line 2, column 17 (offset 27): the attribute \"name\" is given twice"},
        {"a rom's crc given twice",
         "<datafile><game name=\"a\"><rom name=\"r\" crc=\"00000001\" size=\"1\" "
         "crc=\"00000002\"/></game></datafile>",
         Failure::Syntax, "the attribute \"crc\" is given twice"},
        {"an attribute given twice among many",
         "<datafile><game " +
             [] {
                 std::string many;
                 // Writes a0 to a39, each name once, so the a7 added after them is the only repeat
                 // and must be found among forty others.
                 for (int i = 0; i < 40; ++i) {
                     many += "a" + std::to_string(i) + "=\"\" ";
                 }
                 return many;
             }() +
             "a7=\"x\"/></datafile>",
         Failure::Syntax, "the attribute \"a7\" is given twice"},
        {"an attribute given twice in the header",
         "<datafile><header><name>x</name><clrmamepro h=\"1\" h=\"2\"/></header>"
         "<game name=\"g\"><rom name=\"r\" size=\"1\" crc=\"00000001\"/></game></datafile>",
         Failure::Syntax, "the attribute \"h\" is given twice"},
        {"an attribute given twice inside a rom",
         "<datafile><game name=\"g\"><rom name=\"r\" size=\"1\"><x b=\"1\" b=\"2\"/></rom>"
         "</game></datafile>",
         Failure::Syntax, "the attribute \"b\" is given twice"},
        {"the first of two attributes given twice, in document order",
         "<datafile><group><game name=\"g\"><release r=\"1\" r=\"2\"/><rom name=\"r\" "
         "size=\"1\" crc=\"00000001\" crc=\"00000002\"/></game></group></datafile>",
         Failure::Syntax, "the attribute \"r\" is given twice"},
        {"an attribute given twice in an element grouping games",
         "<datafile><group k=\"1\" k=\"2\"><game name=\"g\"/></group></datafile>", Failure::Syntax,
         "the attribute \"k\" is given twice"},
        {"an attribute given twice in a software list",
         "<softwarelist><software name=\"a\"><description>d</description>"
         "<part p=\"1\" p=\"2\"/></software></softwarelist>",
         Failure::Syntax, "the attribute \"p\" is given twice"},
        {"a close without its open", "game ( name a )\n)\n", Failure::Syntax,
         "line 2, column 1: a block name was expected before \")\""},
        {"a word without its block", "game ( name a )\ngame name b", Failure::Syntax,
         "line 2, column 6: \"(\" was expected after \"game\""},
        {"a block where a key belongs", "game ( ( name a ) )", Failure::Syntax,
         "line 1, column 8: a key was expected, not \"(\""},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        const DatRead read = ReadDat(c.bytes);
        // An ASSERT ends the whole test, not just this row, as std::get<Error> below needs an
        // error to be there.
        ASSERT_TRUE(std::holds_alternative<Error>(read));
        const Error& error = std::get<Error>(read);
        EXPECT_EQ(error.what, c.failure);
        // An empty expected part is found in any reason, so the rows that give none check only the
        // kind of failure.
        EXPECT_THAT(error.reason, HasSubstr(c.reason));
        EXPECT_EQ(error.path, "") << "the loader names the file";
    }
}

// Nesting far deeper than any file needs is read without recursion.
TEST(ReadClrMamePro, DeepNestingCostsNoStack) {
    // A reader that called itself for each level would run out of stack long before a million of
    // them.
    const std::size_t depth = 1'000'000;
    std::string open = "game ( name deep x ( ";
    for (std::size_t i = 0; i < depth; ++i) {
        open += "a ( ";
    }
    // None of the blocks is closed here, so the reader goes down through all the levels and must
    // then report a syntax error instead of crashing.
    const DatRead cut = ReadClrMamePro(open);
    ASSERT_TRUE(std::holds_alternative<Error>(cut));
    EXPECT_EQ(std::get<Error>(cut).what, Failure::Syntax);

    // One more ")" than depth: a million close the "a" blocks and one closes "x". That leads back
    // into the game, where the rom still has to be read as its own, and the last ")" closes the
    // game.
    std::string closed =
        open + std::string(depth + 1, ')') + " rom ( name r.gb size 1 crc 00000001 ) )";
    EXPECT_EQ(Entries(ReadClrMamePro(closed)),
              (std::vector<std::string>{"deep|r.gb|1|00000001|-"}));

    std::string xml = "<datafile>";
    // The XML goes a tenth as deep, 100,000 levels, and the one game at the bottom must still be
    // found.
    for (std::size_t i = 0; i < depth / 10; ++i) {
        xml += "<dir>";
    }
    xml += "<game name=\"g\"><rom name=\"r.gb\" size=\"1\" crc=\"00000001\"/></game>";
    for (std::size_t i = 0; i < depth / 10; ++i) {
        xml += "</dir>";
    }
    xml += "</datafile>";
    EXPECT_EQ(Entries(ReadLogiqx(xml)), (std::vector<std::string>{"g|r.gb|1|00000001|-"}));
}

std::string Repeated(std::string_view piece, std::size_t times) {
    std::string out;
    // The final size is known, so the string is allocated once, however many pieces are added.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// A file under the byte limit whose tree would take many times its size is refused
// with the bound named, whatever shape makes the tree large; a real DAT of as many
// bytes as the byte limit allows at the bound's scale is read under the same bound.
// The bound is the test's own, small one: the loads' own bound scales to it as the
// byte limit does.
TEST(ReadLogiqx, ATreePastTheMemoryBoundIsRefusedNamingTheBound) {
    // 4 MiB, small enough to be passed by a text of under a megabyte.
    constexpr std::size_t kBound = std::size_t{4} << 20;
    // The byte limit at the scale of kBound: a quarter of it, as 128 MiB is of 512.
    constexpr std::size_t kBytes = kBound / (kDatParseMemoryLimit / kDatByteLimit);
    struct Case {
        const char* what;
        std::string xml;
    };
    // Each text stays under 1,048,576 bytes: 200,000 times "<a/>" is 800,000 and 50,000 times the
    // 19 bytes of a game is 950,000. Some are also malformed, with elements left open or an
    // attribute repeated, yet the bound is met first, so the answer is TooLarge and not Syntax.
    const Case cases[] = {
        {"empty elements", "<datafile>" + Repeated("<a/>", 200'000) + "</datafile>"},
        {"elements never closed", "<datafile>" + Repeated("<a>", 200'000)},
        {"attributes of one element",
         "<datafile><a " + Repeated("b=\"\" ", 200'000) + "/></datafile>"},
        {"games of empty roms", "<datafile>" + Repeated("<game><rom/></game>", 50'000)},
    };
    // Compared whole, so the path must be empty and the reason must name the bound passed in, 4
    // MiB, not the default one.
    const Error refused{Failure::TooLarge, {}, "reading it needs more than 4 MiB of memory"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guards the premise: a text over the byte limit would say nothing about the bound on
        // memory.
        ASSERT_LT(c.xml.size(), kBytes);
        const DatRead read = ReadLogiqx(c.xml, kBound);
        ASSERT_TRUE(std::holds_alternative<Error>(read));
        EXPECT_EQ(std::get<Error>(read), refused);
        // A load reads XML through ReadDat, which keeps the bound it is given.
        const DatRead loaded = ReadDat(c.xml, kBound);
        ASSERT_TRUE(std::holds_alternative<Error>(loaded));
        EXPECT_EQ(std::get<Error>(loaded), refused);
    }

    // Entries a run at a time while the DAT stays within kBytes.
    std::vector<DatEntry> entries;
    std::size_t fitting = 0;
    // Has no end condition of its own; each entry makes the text longer, so the break below is
    // reached in the end.
    for (int i = 0;; ++i) {
        const std::string game = "Game Title Number " + std::to_string(i) + " (Japan) (Rev 1)";
        entries.push_back({game, game + ".gb", "32768", "0000ABCD", std::string(40, 'f'), {}});
        // Measuring means writing the whole DAT again, so it is done once every 256 entries and
        // not for each one. The fit found is therefore a multiple of 256.
        if (entries.size() % 256 == 0) {
            if (test::DatText(DatKind::Logiqx, entries).size() > kBytes) {
                break;
            }
            fitting = entries.size();
        }
    }
    // Drops the last run, the one that went past kBytes: at the break there are fitting + 256
    // entries.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(fitting), entries.end());
    const std::string real = test::DatText(DatKind::Logiqx, entries);
    // Keeps the check below meaningful: if the DAT filled less than nine tenths of kBytes, reading
    // it would prove little about the bound.
    ASSERT_GT(real.size(), kBytes * 9 / 10);
    const DatRead read = ReadDat(real, kBound);
    ASSERT_TRUE(std::holds_alternative<DatFile>(read));
    // Every entry has a game of its own with one rom, so the count shows that nothing was cut off
    // to stay within the bound.
    EXPECT_EQ(std::get<DatFile>(read).RomCount(), entries.size());
}

TEST(ParseHashText, ExactLengthsOfHexInEitherCase) {
    EXPECT_EQ(ParseCrcText("DeadBeef"), 0xDEADBEEFu);
    EXPECT_EQ(ParseCrcText("00000000"), 0u);
    // " DEADBEE" and "0xDEADBE" have the right eight characters, so length alone would let them
    // through; each character must be a hex digit as well.
    for (const char* bad : {"", "DEADBEE", "DEADBEEF0", "DEADBEEG", " DEADBEE", "0xDEADBE"}) {
        EXPECT_EQ(ParseCrcText(bad), std::nullopt) << bad;
    }
    // Two failed parses would also compare equal, which is why the next line checks that there is
    // a value.
    EXPECT_EQ(ParseSha1Text(kSha1Lower), ParseSha1Text(kSha1Upper));
    EXPECT_NE(ParseSha1Text(kSha1Lower), std::nullopt);
    // Thirty-nine digits, one short; the line after it has forty characters again, but the last is
    // no hex digit.
    EXPECT_EQ(ParseSha1Text(kSha1Lower.substr(1)), std::nullopt);
    EXPECT_EQ(ParseSha1Text(kSha1Lower.substr(1) + "g"), std::nullopt);

    EXPECT_EQ(ParseSizeText("0"), 0u);
    // A leading zero does not mean octal: the digits are read as decimal, and the 8 would not even
    // be an octal digit.
    EXPECT_EQ(ParseSizeText("032768"), 32768u);
    // The largest size a file can have; no file is larger.
    EXPECT_EQ(ParseSizeText("9223372036854775807"), 9223372036854775807u);
    // The second argument admits a "0x" prefix. This value is 2^63 - 1, the same limit as in
    // decimal.
    EXPECT_EQ(ParseSizeText("0x7FFFFFFFFFFFFFFF", true), 9223372036854775807u);
    // The last three are 2^63, 2^64 - 1 and 2^64: one past the limit, the largest 64-bit value,
    // and one that would overflow to zero if it were not caught. Without the second argument
    // "0x10" is refused as well.
    for (const char* bad : {"", "-1", "+1", "1e3", "0x10", " 1", "1 ", "9223372036854775808",
                            "18446744073709551615", "18446744073709551616"}) {
        EXPECT_EQ(ParseSizeText(bad), std::nullopt) << bad;
    }
    // A prefix needs digits after it and no sign or blank on either side; 0x8000000000000000 is
    // 2^63, one past the limit.
    for (const char* bad : {"0x", "0x-1", "0x 1", "0x8000000000000000", "-0x1", "x10"}) {
        EXPECT_EQ(ParseSizeText(bad, true), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace zider

namespace zider {
namespace {

// Shows the entry's texts, where Described shows its parsed values: hashes keep the case they were
// written in, the status is its own word, and an absent value is empty.
std::string Texts(const DatRomTexts& t) {
    return t.name + "|" + t.size + "|" + t.crc + "|" + t.md5 + "|" + t.sha1 + "|" + t.status;
}

// A software list: each <software> a game named by its description, its roms those
// of every part's data areas, sizes in decimal or hexadecimal; a nameless <rom> is a
// loading step (a fill), no dump.
TEST(ReadSoftwareList, ReadsEverySoftwaresRomsByItsDescription) {
    // Sizes come in both notations: 0x8000 is 32768 and 0X10 is 16, while 0x1G is malformed and
    // leaves its rom without a size. The fill without a name and outside.bin, which lies in no
    // data area, must not appear, but a rom in the "nvram" area counts like any other.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE softwarelist SYSTEM \"softwarelist.dtd\">\n"
        "<softwarelist name=\"gameboy\" description=\"Game Boy &amp; friends\">\n"
        " <software name=\"tetris\">\n  <description>Tetris (World, Rev 1)</description>\n"
        "  <year>1989</year>\n  <info name=\"alt_title\" value=\"x\"/>\n"
        "  <part name=\"cart\" interface=\"gameboy_cart\">\n"
        "   <feature name=\"pcb\" value=\"DMG-AAA-03\"/>\n"
        "   <dataarea name=\"rom\" size=\"0x8000\">\n"
        "    <rom name=\"dmg-tra-1.u1\" size=\"0x8000\" crc=\"46df91ad\" sha1=\"" +
        kSha1Lower +
        "\"/>\n    <rom value=\"0xe0\" size=\"1\" offset=\"0x153\" loadflag=\"fill\"/>\n"
        "   </dataarea>\n"
        "   <dataarea name=\"nvram\" size=\"8192\">\n"
        "    <rom name=\"save.nv\" size=\"8192\" crc=\"DEADBEEF\" status=\"baddump\"/>\n"
        "   </dataarea>\n  </part>\n"
        "  <part name=\"cart2\"><dataarea name=\"rom\"><rom name=\"b.u1\" size=\"0X10\" "
        "crc=\"00000001\"/></dataarea></part>\n"
        "  <rom name=\"outside.bin\" size=\"1\" crc=\"00000002\"/>\n"
        " </software>\n"
        " <software name=\"undumped\"><description>Undumped</description>\n"
        "  <part name=\"cart\"><dataarea name=\"rom\"><rom name=\"u.u1\" size=\"65536\" "
        "status=\"nodump\"/><rom name=\"v.u1\" size=\"0x1G\" crc=\"00000003\"/>"
        "</dataarea></part>\n"
        " </software>\n"
        "</softwarelist>\n";
    const DatRead read = ReadDat(xml);
    ASSERT_TRUE(std::holds_alternative<DatFile>(read)) << std::get<Error>(read).reason;
    const DatFile& dat = std::get<DatFile>(read);
    EXPECT_EQ(dat.Format(), DatFormat::SoftwareList);
    // Taken from the list's description attribute, with its entity decoded, and not from its short
    // name "gameboy".
    EXPECT_EQ(dat.Title(), "Game Boy & friends");
    EXPECT_EQ(dat.GameCount(), 2u);
    EXPECT_EQ(Entries(read), (std::vector<std::string>{
                                 "Tetris (World, Rev 1)|dmg-tra-1.u1|32768|46DF91AD|" + kSha1Upper,
                                 "Tetris (World, Rev 1)|save.nv|8192|DEADBEEF|-|baddump",
                                 "Tetris (World, Rev 1)|b.u1|16|00000001|-",
                                 "Undumped|u.u1|65536|-|-",
                                 "Undumped|v.u1|-|00000003|-",
                             }));
    // The crc keeps its small letters although Described printed capitals, but the size 0x8000
    // comes back as decimal 32768. The md5 is empty because the list gives none.
    EXPECT_EQ(Texts(dat.RomTexts(0)), "dmg-tra-1.u1|32768|46df91ad||" + kSha1Lower + "|");
    EXPECT_EQ(Texts(dat.RomTexts(1)), "save.nv|8192|DEADBEEF|||baddump");
    // A half-open range over the rom indexes: the first game holds 0 to 2, so the second starts at
    // 3 and ends before 5.
    EXPECT_EQ(dat.GameRoms(1), (std::pair<std::size_t, std::size_t>{3, 5}));
}

// A software is named by its description read whole, however the text is split
// (CDATA sections, comments), or by its short name when it has no description or
// an empty one; a Logiqx header's name is read whole as well.
TEST(ReadSoftwareList, NamesAreReadWholeAndNoSoftwareGoesWithoutOne) {
    // Builds a list with one software and one rom, in which only the description changes, so any
    // difference in the name comes from that.
    const auto software = [](const std::string& description) {
        return "<softwarelist name=\"gb\" description=\"GB\"><software name=\"tetris\">" +
               description +
               "<part name=\"cart\"><dataarea name=\"rom\"><rom name=\"t.u1\" size=\"16\" "
               "crc=\"00000001\"/></dataarea></part></software></softwarelist>";
    };
    // Only text directly inside the description counts: "Out<sub>side</sub>er" gives "Outer". The
    // pieces are joined as they stand, with no blank added or removed, so A, B and C on either
    // side of comments become "ABC". A description holding just a comment is as good as empty and
    // falls back to "tetris".
    const struct {
        std::string text;
        std::string_view name;
    } cases[] = {
        {software("<description>Tetris (World)</description>"), "Tetris (World)"},
        {software(""), "tetris"},
        {software("<description></description>"), "tetris"},
        {software("<description><!-- none yet --></description>"), "tetris"},
        {software("<description><![CDATA[Tom & Jerry]]> (USA)</description>"), "Tom & Jerry (USA)"},
        {software("<description>Tom <![CDATA[&]]> Jerry</description>"), "Tom & Jerry"},
        {software("<description>Tetris<!-- Rev 1 --> (World)</description>"), "Tetris (World)"},
        {software("<description><!-- a --><![CDATA[A]]>B<!-- b -->C &amp; D</description>"),
         "ABC & D"},
        {software("<description>Out<sub>side</sub>er</description>"), "Outer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DatRead read = ReadDat(c.text);
        ASSERT_TRUE(std::holds_alternative<DatFile>(read)) << std::get<Error>(read).reason;
        EXPECT_EQ(std::get<DatFile>(read).Rom(0).game, c.name);
    }
    const DatRead logiqx = ReadDat(
        "<datafile><header><name>Nintendo <!-- GB -->- <![CDATA[Game Boy]]></name></header>"
        "<game name=\"G\"><rom name=\"g.gb\" size=\"1\" crc=\"00000001\"/></game></datafile>");
    ASSERT_TRUE(std::holds_alternative<DatFile>(logiqx));
    // The blanks around the comment and before the CDATA section belong to the text and are kept,
    // which gives exactly one on each side of the dash.
    EXPECT_EQ(std::get<DatFile>(logiqx).Title(), "Nintendo - Game Boy");
}

// pugixml's allocation functions are global: they are the bounded ones from the
// program's start, before any parse, in a process that has parsed nothing (the
// threadsafe style runs the test again in a new process of this program).
TEST(ReadLogiqx, TheBoundedAllocationIsSetBeforeAnyParse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 when the bound is in place. std::_Exit ends it at
    // once, without running destructors or exit handlers that could affect the result.
    EXPECT_EXIT(std::_Exit(XmlAllocationBounded() ? 0 : 1), testing::ExitedWithCode(0), "");
    // The same check in this process, where other tests may already have parsed something.
    EXPECT_TRUE(XmlAllocationBounded());
}

// Logiqx and clrmamepro sizes stay decimal: "0x" is a software list's own.
TEST(ReadDat, HexadecimalSizesAreASoftwareListsOwn) {
    const std::vector<DatEntry> table = {{"G", "g.gb", "0x8000", "00000001", {}, {}}};
    for (const DatKind kind : {DatKind::Logiqx, DatKind::ClrMamePro}) {
        // The size is dropped, not read as 0 or 32768, and the entry keeps its crc.
        EXPECT_EQ(Entries(ReadDat(test::DatText(kind, table))),
                  (std::vector<std::string>{"G|g.gb|-|00000001|-"}));
    }
}

// The values a fixdat writes back: the hashes in the case given, the status text.
TEST(ReadDat, KeepsTheTextsOfEachEntry) {
    const std::vector<DatEntry> table = {
        {"G", "g.gb", "32768", "1A2B3C4D", kSha1Lower, "verified"},
        {"G", "h.gb", "007", "1a2b3c4d", kSha1Upper, {}},
    };
    for (const DatKind kind : {DatKind::Logiqx, DatKind::ClrMamePro}) {
        const DatRead read = ReadDat(test::DatText(kind, table));
        ASSERT_TRUE(std::holds_alternative<DatFile>(read));
        const DatFile& dat = std::get<DatFile>(read);
        // No row gives an md5, so these 32 zeros are what the test's writer puts there, and the
        // reader has to hand them back.
        const std::string md5(32, '0');
        EXPECT_EQ(Texts(dat.RomTexts(0)),
                  "g.gb|32768|1A2B3C4D|" + md5 + "|" + kSha1Lower + "|verified");
        // The size is written back from its number, so "007" becomes "7", while the hashes return
        // exactly as they were given, small letters and capitals alike.
        EXPECT_EQ(Texts(dat.RomTexts(1)), "h.gb|7|1a2b3c4d|" + md5 + "|" + kSha1Upper + "|");
    }
}

// Widens each character to two bytes behind a byte order mark: "g" is 67 00 in little-endian and
// 00 67 in big-endian. That is right for ASCII only, since the second byte is always zero.
std::string Utf16(std::string_view ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

// clrmamepro files as tools write them: keys in capitals, escaped quotes, texts
// over line ends, words against parentheses, UTF-16.
TEST(ReadClrMamePro, ReadsTheSpellingsToolsWrite) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> entries;
    };
    // One text for both UTF-16 rows and for the title check at the end, so the same entry is
    // expected whatever the byte order.
    const std::string game = "game ( name \"A\" rom ( name a.gb size 16 crc 00000001 ) )\n";
    // A backslash escapes only where a quote follows it, so "C:\dir" keeps its own. The carriage
    // return and the line feed within a text become one blank each, hence the two blanks in "Two
    // Lines". "FLAGS baddump" marks the entry just as a status of baddump does.
    const Case cases[] = {
        {"keys in capitals",
         "CLRMAMEPRO ( NAME \"Set\" )\nGAME ( NAME \"Big\" ROM ( NAME big.gb SIZE 16 CRC "
         "0000000A SHA1 " +
             kSha1Lower + " FLAGS baddump ) )\n",
         {"Big|big.gb|16|0000000A|" + kSha1Upper + "|baddump"}},
        {"an escaped quote",
         "game ( name \"Say \\\"Hi\\\"\" rom ( name \"a \\\"b\\\".gb\" size 1 "
         "crc 00000001 ) )\n",
         {"Say \"Hi\"|a \"b\".gb|1|00000001|-"}},
        {"a backslash that escapes nothing",
         "game ( name \"C:\\dir\" rom ( name a.gb size 1 crc 00000001 ) )",
         {"C:\\dir|a.gb|1|00000001|-"}},
        {"a text over a line end",
         "game ( name \"Two\r\nLines\" rom ( name a.gb size 1 crc "
         "00000001 ) )",
         {"Two  Lines|a.gb|1|00000001|-"}},
        {"words against parentheses",
         "game (name A rom (name a.gb size 16 crc 00000001))",
         {"A|a.gb|16|00000001|-"}},
        {"UTF-16 little-endian", Utf16(game, false), {"A|a.gb|16|00000001|-"}},
        {"UTF-16 big-endian", Utf16(game, true), {"A|a.gb|16|00000001|-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Entries(ReadDat(c.text)), c.entries);
    }
    // The place of a fault after a text over line ends counts those lines.
    const DatRead broken = ReadDat("game ( name \"a\nb\nc\" rom ( ) x");
    ASSERT_TRUE(std::holds_alternative<Error>(broken));
    EXPECT_THAT(std::get<Error>(broken).reason, HasSubstr("line 3, column 13"));
    // A key in mixed case, "Name", still gives the title.
    const DatRead title = ReadDat("clrmamepro ( Name \"T\" )\n" + game);
    ASSERT_TRUE(std::holds_alternative<DatFile>(title));
    EXPECT_EQ(std::get<DatFile>(title).Title(), "T");
}

}  // namespace
}  // namespace zider
