/*
 * Turns the publisher bytes of a header into text such as "8(Capcom)". LicenceName reads the
 * one-byte code first and goes on to the two characters only for the marker value; NewLicenceCode
 * reduces those to a decimal number or leaves them as text. LicenceLookup then picks the table:
 * numbers go to an index of 256 slots, other texts to a short list of keys. Both ways end in
 * Entry, which writes the code beside the name, so an unknown code still shows its value. The
 * tables are constant and the functions keep no state.
 */
#include "core/licensee.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "core/codepage.h"

namespace zider {

namespace {

// The one-byte code that hands the publisher over to the two characters at 0x144.
constexpr int kNewLicenseeMarker = 0x33;
constexpr std::string_view kUnknownName = "UnKnown";

// A code here must lie in 0 to 255, since BuildNumericIndex uses it directly as an array position.
struct NumericEntry {
    int code;
    std::string_view name;
};

// The key is compared byte for byte, so its case matters: "0G" is found, "0g" is not.
struct TextEntry {
    std::string_view code;
    std::string_view name;
};

// 51 is deliberately absent: it is the marker, and carries no name of its own.
constexpr NumericEntry kNumericNames[] = {
    {1, "Nintendo"},
    {2, "Ajinomoto"},
    {3, "Imagineer-Zoom"},
    {4, "Chris Gray Enterprises inc."},
    {5, "Zamuse"},
    {6, "Falcom"},
    {8, "Capcom"},
    {9, "HOT-B"},
    {10, "Jaleco"},
    {11, "Coconuts"},
    {12, "Rage Software"},
    {14, "Technos"},
    {15, "Mebio Software"},
    {16, "Banarex"},
    {18, "Gremlin Graphics"},
    {19, "Electronic Arts"},
    {20, "NCS/Masaya"},
    {21, "COBRA Team"},
    {22, "Human/Field"},
    {23, "KOEI"},
    {24, "Hudson Soft"},
    {25, "S.C.P./BI"},
    {26, "Yanoman"},
    {28, "Tecmo"},
    {30, "Open System"},
    {31, "Virgin Games"},
    {32, "KSS"},
    {33, "Sunsoft"},
    {34, "POW"},
    {35, "Micro World"},
    {36, "Bitmap Brothers/PCM Complete"},
    {37, "SUN-X&Tomy Kousan"},
    {38, "Enix"},
    {39, "Loricie/Electro Brain"},
    {40, "Kemco"},
    {41, "Seta"},
    {42, "Culture Brain"},
    {43, "Irem"},
    {44, "Pack in Video/Pal soft"},
    {45, "Visit"},
    {46, "Intec"},
    {48, "Viacom"},
    {49, "Carrozzeria"},
    {50, "Dynamic"},
    {52, "Magifact"},
    {53, "Hect"},
    {56, "Capcom"},
    {57, "Accolade"},
    {60, "Empire Software"},
    {61, "Loriciel"},
    {62, "Gremlin Graphics"},
    {64, "Seika"},
    {65, "UBI Soft"},
    {67, "Irem/Bits"},
    {68, "Life Fitness Exertainment"},
    {70, "System 3"},
    {71, "Spectrum Holobyte"},
    {73, "Irem"},
    {75, "Raya Systems/Sculptured Software"},
    {76, "Renovation Products"},
    {77, "Malibu Games/Black Pearl"},
    {79, "U.S. Gold"},
    {80, "Absolute"},
    {81, "Acclaim"},
    {82, "Activision"},
    {83, "American Sammy"},
    {84, "GameTek"},
    {85, "Hi Tech Expressions/Park Place"},
    {86, "LJN"},
    {87, "Matchbox"},
    {90, "Bitmap Brothers/Mindscape"},
    {91, "Romstar"},
    {92, "Taxan"},
    {93, "Tradewest"},
    {95, "American Softworks"},
    {96, "Titus"},
    {97, "Virgin"},
    {98, "Maxis"},
    {103, "Ocean"},
    {105, "Electronic Arts"},
    {107, "Laser Beam"},
    {110, "Elite"},
    {111, "Electro Brain"},
    {112, "Infogrames"},
    {113, "Interplay"},
    {114, "LucasArts/Broderbund"},
    {115, "Parker Brothers"},
    {117, "STORM"},
    {120, "THQ Software"},
    {121, "Accolade"},
    {122, "Triffix Entertainment"},
    {124, "Microprose"},
    {127, "Kemco"},
    {128, "Misawa"},
    {129, "Teichio"},
    {130, "Namco"},
    {131, "Lozc"},
    {132, "KOEI"},
    {134, "Tokuma Shoten Intermedia"},
    {135, "Tsukuda Original"},
    {136, "DATAM-Polystar"},
    {139, "Bullet-Proof Software"},
    {140, "Vic Tokai"},
    {142, "Character Soft"},
    {143, "I'Max"},
    {144, "Takara"},
    {145, "CHUN Soft"},
    {146, "Video System"},
    {147, "BEC/Tsuburaya"},
    {149, "Varie"},
    {150, "Yonezawa/S'Pal"},
    {151, "Kaneko"},
    {153, "Pack in Video/ARC"},
    {154, "Nichibutsu"},
    {155, "Tecmo"},
    {156, "Imagineer"},
    {159, "Nova"},
    {160, "Telenet"},
    {161, "HORI"},
    {164, "Konami"},
    {165, "K.Amusement Leasing"},
    {166, "Kawada/Tsukuda Original"},
    {167, "Takara"},
    {169, "Technos Japan"},
    {170, "JVC/Broderbund"},
    {172, "Toei Animation"},
    {173, "Toho"},
    {175, "Namcot"},
    {176, "Acclaim"},
    {177, "ASCII/Naxoft"},
    {178, "Bandai"},
    {180, "Enix"},
    {182, "Halken"},
    {183, "SNK"},
    {185, "Pony Canyon/FCI"},
    {186, "Culture Brain"},
    {187, "Sunsoft"},
    {188, "Toshiba EMI"},
    {189, "Sony Imagesoft"},
    {191, "Sammy"},
    {192, "Taito"},
    {194, "Kemco"},
    {195, "Square"},
    {196, "Tokuma Soft"},
    {197, "Data East"},
    {198, "Tonkin House"},
    {200, "KOEI"},
    {201, "UPL"},
    {202, "Konami/Palcom/Ultra"},
    {203, "NTVIC/VAP"},
    {204, "Use"},
    {205, "Meldac"},
    {206, "Pony Canyon/FCI"},
    {207, "Sotsu Agency/Sunrise"},
    {208, "Disco/Taito"},
    {209, "Sofel"},
    {210, "Quest"},
    {211, "Sigma"},
    {212, "Ask Koudansha"},
    {214, "Naxat"},
    {215, "Copia System"},
    {216, "Capcom"},
    {217, "Banpresto"},
    {218, "Tomy"},
    {219, "Acclaim"},
    {221, "NCS"},
    {222, "Human Entertainment"},
    {223, "Altron"},
    {224, "Jaleco"},
    {225, "Towachiki"},
    {226, "Yutaka"},
    {227, "Varie"},
    {228, "T&ESoft"},
    {229, "EPOCH"},
    {231, "Athena"},
    {232, "Asmik"},
    {233, "Natsume"},
    {234, "King Records"},
    {235, "Atlus"},
    {236, "Sony Music Entertainment"},
    {238, "IGS"},
    {240, "A Wave/Accolade"},
    {241, "Motown Software"},
    {242, "Left Field Entertainment"},
    {243, "Beam Software"},
    {244, "Tec Magik"},
    {249, "Cybersoft"},
    {251, "Phycosis&Spider Soft"},
    {254, "Davidson & Associates, Inc."},
    {255, "Hudson Soft"},
};

// Each key has a character outside 0-9 and A-F, so none of them reads as a number.
constexpr TextEntry kTextNames[] = {
    {"0G", "Shouei System"},
    {"0H", "StarFish"},
    {"0J", "Mitsui Fudosan/Dentsu"},
    {"0L", "Warashi"},
    {"1G", "Shogakukan/Toho"},
    {"1H", "Yojigen"},
    {"2G", "Poppo"},
    {"2H", "UBI Soft"},
    {"2J", "MediaWorks"},
    {"2K", "Nec Inter Channel"},
    {"2L", "Pinocchio/TAM"},
    {"2M", "Medetai/Aoba Shuppan"},
    {"4G", "Playmates/Eurocom"},
    {"4J", "FOX Interactive"},
    {"4K", "Time Warner Interactive"},
    {"4M", "Gte Entertainment"},
    {"4S", "Electronic Arts"},
    {"4U", "Advanced Productions Inc."},
    {"4X", "3D Realms Entertainment"},
    {"4Y", "Rareware"},
    {"4Z", "Crave Entertainment inc."},
    {"5G", "Turner/Majesco"},
    {"5H", "3DO"},
    {"5K", "Hasbro"},
    {"5L", "C.T.W."},
    {"5M", "Telegames inc."},
    {"5N", "Metro3D"},
    {"5P", "Vatical Entertainment"},
    {"8G", "Saurus"},
    {"8H", "TNN"},
    {"8J", "Kadokawa"},
    {"9G", "Nisshin/Den'z"},
    {"9H", "BottomUp"},
    {"9J", "TGL"},
    {"9K", "Nihon Syscom"},
    {"AG", "Media Rings"},
    {"AH", "J-Wing"},
    {"AJ", "Pioneer"},
    {"AK", "KID"},
    {"AL", "Media Factory/Hudson Soft/Takara"},
    {"BG", "Magical Company"},
    {"BJ", "Compile"},
    {"BH", "Visco"},
    {"BL", "M2To Inc."},
    {"CG", "Yumedia"},
    {"CH", "Outrigger"},
    {"CJ", "Boss Communications"},
    {"CK", "Axela"},
    {"DH", "Gaps"},
    {"DK", "Kodansha"},
    {"DL", "Digital Kids"},
    {"EG", "Chatnoir"},
    {"EH", "Right Stuff"},
    {"IH", "Yojigen"},
};

// Spreads the sparse list over one slot per byte value, so a lookup is a single index. Slots with
// no entry keep an empty view, which NumericName takes as no name; an entry must therefore not
// have an empty name. Were a code listed twice, the later name would win without a warning.
constexpr std::array<std::string_view, 256> BuildNumericIndex() {
    std::array<std::string_view, 256> index{};
    for (const auto& e : kNumericNames) {
        index[static_cast<std::size_t>(e.code)] = e.name;
    }
    return index;
}

// Being constexpr, the index is ready before any code runs, and a table code outside 0 to 255
// stops the build instead of writing past the array.
constexpr auto kNumericIndex = BuildNumericIndex();

std::string_view NumericName(int code) {
    // The range test must come first, as || stops there: AsNumber lets through values up to 999,
    // so 300 gives the unknown name without touching the index.
    if (code < 0 || code >= static_cast<int>(kNumericIndex.size()) ||
        kNumericIndex[static_cast<std::size_t>(code)].empty()) {
        return kUnknownName;
    }
    return kNumericIndex[static_cast<std::size_t>(code)];
}

std::string_view TextName(std::string_view code) {
    const auto it = std::find_if(std::begin(kTextNames), std::end(kTextNames),
                                 [code](const TextEntry& e) { return e.code == code; });
    return it == std::end(kTextNames) ? kUnknownName : it->name;
}

// A text of ASCII decimal digits stands for its number (NewLicenceCode gives
// "164" for A4), and such a text is never a text key.
bool AsNumber(std::string_view text, int& value) {
    // Three digits reach at most 999, so the conversion below cannot overflow an int; value is
    // left alone when the answer is false.
    if (text.empty() || text.size() > 3) {
        return false;
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // The result is not tested because the checks above leave only one to three digits, which
    // from_chars reads whole: "008" gives 8.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

std::string Entry(std::string_view codeText, std::string_view name) {
    std::string s;
    s.reserve(codeText.size() + name.size() + 2);
    s += codeText;
    s += '(';
    s += name;
    s += ')';
    return s;
}

// Prints the number itself, not the text it came from: the text "008" shows as "8(Capcom)", and 7,
// which has no entry, as "7(UnKnown)".
std::string NumberEntry(int code) {
    return Entry(std::to_string(code), NumericName(code));
}

}  // namespace

DigitResult DigitValue(std::uint8_t b) {
    std::string c = codepage::ByteToText(b);
    // A text of more than one byte is no ASCII character, so it cannot be a digit and is returned
    // whole.
    if (c.size() == 1) {
        const char ch = c[0];
        if (ch >= '0' && ch <= '9') {
            return ch - '0';
        }
        // Lower case counts only for 'a'; "b" to "f" stay characters.
        if (ch == 'A' || ch == 'a') {
            return 10;
        }
        // 'A' was taken above, so this range starts at 'B', which gives 1 + 10 = 11; 'F' gives 15.
        if (ch >= 'B' && ch <= 'F') {
            return ch - 'A' + 10;
        }
    }
    return c;
}

// The first character weighs sixteen times the second: "5A" gives 5 * 16 + 10 = 90, returned as
// "90". Leading zeros go, so "08" becomes "8" and finds the same name as the one-byte code 8.
std::string NewLicenceCode(const HeaderBytes& h) {
    const std::uint8_t first = h[hdr::kNewLicensee];
    const std::uint8_t second = h[hdr::kNewLicensee + 1];
    const DigitResult high = DigitValue(first);
    const DigitResult low = DigitValue(second);
    // One character that is no digit is enough to keep both as text: "0G" stays "0G" though its 0
    // is a digit.
    if (const int* hi = std::get_if<int>(&high)) {
        if (const int* lo = std::get_if<int>(&low)) {
            return std::to_string(*hi * 16 + *lo);
        }
    }
    // Converted again from the bytes, because a digit's variant holds only its value: 10 no longer
    // tells 'A' from 'a'.
    return codepage::ByteToText(first) + codepage::ByteToText(second);
}

// A number and the same number as text give the same entry, so 164 and "164" agree. Four digits or
// more fail AsNumber and are sought among the text keys, where none matches.
std::string LicenceLookup(const LicenceCode& code) {
    if (const int* n = std::get_if<int>(&code)) {
        return NumberEntry(*n);
    }
    const auto& text = std::get<std::string>(code);
    int value = 0;
    if (AsNumber(text, value)) {
        return NumberEntry(value);
    }
    return Entry(text, TextName(text));
}

std::string LicenceName(const HeaderBytes& h) {
    // Held as an int but read from one byte, so it is within the index's range; 0xA4 gives
    // "164(Konami)" with no prefix, and the two characters are not looked at.
    const int code = h[hdr::kOldLicensee];
    if (code != kNewLicenseeMarker) {
        return NumberEntry(code);
    }
    // One level only: a two-character code of "33" is looked up as the number 51,
    // which has no name, so it shows as 51.51(UnKnown) instead of nesting again.
    return "51." + LicenceLookup(NewLicenceCode(h));
}

}  // namespace zider
