/*
 * Turns the command line into an Options value, or says on standard error why it cannot.
 * ParseArguments steps through the arguments with getopt_long, has SpellsOut check each option
 * against its whole name, stores it through TakeOption and gathers the operands as paths.
 * Combinations are judged by Misuse after the last argument, so the order of options does not
 * matter to them, and the derived fields are filled in after that. Refusals go through FailUsage,
 * which prints the reason and gives nullopt. The parse moves getopt's global optind and does not
 * reset it, so it expects to run once in a process.
 */
#include "scan/options.h"
#include "core/paths.h"

#include <getopt.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "core/name_text.h"
#include "dat/titles.h"
#include "files/native_path.h"

namespace zider::scan {

// TellUsageError cuts its short form out of this text, so the synopsis must stay first, with no
// blank line inside it and one right after it. The extern declaration in the header gives this
// const external linkage; without it the name would be local to this file.
const std::string_view kUsage =
    "usage: zider5-scan [--html] [--cp932] [--json] [--path] [--userlist FILE] [--hashes]\n"
    "                   [--jobs N] [--dat FILE]... [--fixdat FILE|FOLDER] [--report FILE]\n"
    "                   [--duplicates FILE] [--dir2dat FILE] [--one-per-game REGIONS]\n"
    "                   [--rebuild OUT [--zip] [--link|--move] [--dry-run]] PATH...\n"
    "       zider5-scan --undo OUT\n"
    "\n"
    "Writes the game list of the ROM files found to standard output, exactly as the\n"
    "export writes list.txt (CSV) or list.htm (HTML), the first file found on top.\n"
    "\n"
    "  PATH             a file, or a folder searched recursively in name order\n"
    "                   (links to folders inside it are not followed); a .zip or .7z\n"
    "                   archive gives a row for each ROM inside, its FilePath the\n"
    "                   archive's path, \"|\" and the member's path; with a software\n"
    "                   list loaded, a file or member named as one of its roms is a\n"
    "                   ROM whatever its ending (a MAME rompath)\n"
    "  --html           the HTML table instead of CSV\n"
    "  --cp932          Windows-31J bytes, identical to the exported file, instead of UTF-8\n"
    "  --json           JSON Lines instead of CSV: an object a row, its keys the CSV\n"
    "                   header's field names, FileSize a number (not with --html or\n"
    "                   --cp932)\n"
    "  --path           add the FilePath column as a sixteenth field\n"
    "  --userlist FILE  name the rows from this user list (gb.dat) as a drop does\n"
    "  --hashes         add the fields CRC32 and SHA1 (after FilePath with --path)\n"
    "  --dat FILE       judge the rows by this DAT file (Logiqx XML, clrmamepro or a\n"
    "                   MAME software list; a .zip or .7z gives each .dat and .xml\n"
    "                   inside, a .gz the one it packs; a folder gives its DAT files\n"
    "                   in name order, as the window loads its dat folder);\n"
    "                   repeatable, the first matching entry in the order given wins;\n"
    "                   adds the fields DatName and DatCheck after the hashes (implies\n"
    "                   --hashes). DatCheck: OK, BadDump, BAD (a known file name with\n"
    "                   other bytes) or UnKnown\n"
    "  --fixdat FILE    after the rows, write to FILE a Logiqx DAT of every game of the\n"
    "                   DATs that no row holds completely, with its missing roms, and\n"
    "                   tell for each DAT on standard error: NAME: have H of G games,\n"
    "                   M missing (needs --dat)\n"
    "  --fixdat FOLDER  the same lines, and into FOLDER (a folder, or a name ending in\n"
    "                   \"/\"; made when missing) a fixdat for each DAT that misses a\n"
    "                   game, named \"NAME fixdat.xml\" (\"NAME (2) fixdat.xml\" for a\n"
    "                   second DAT of one name)\n"
    "  --report FILE    write to FILE a CSV of every counted game of each DAT: DatName,\n"
    "                   DatFile, Game, Status (had, missing, bad copy) and the FilePaths\n"
    "                   of the rows holding it, then a line for each group of duplicates\n"
    "                   (needs --dat)\n"
    "  --duplicates FILE  write to FILE a CSV of the rows of the same size and SHA-1:\n"
    "                   SHA1, FileSize, FilePath, a line a row (implies --hashes)\n"
    "  --dir2dat FILE   write to FILE a Logiqx DAT of the rows no DAT loaded knows\n"
    "                   (UnKnown and BAD; every row without --dat): a game for each,\n"
    "                   named by its file name without the ending (implies --hashes)\n"
    "                   No file written may be an input, by name or link.\n"
    "  --rebuild OUT    place a copy of every row judged OK under OUT, named by its\n"
    "                   DAT: OUT/DAT/ROM for a game of one rom, OUT/DAT/GAME/ROM for a\n"
    "                   game of several; nothing is overwritten: a target holding the\n"
    "                   same bytes is in place, one holding others a conflict (needs\n"
    "                   --dat). Standard error tells what was placed\n"
    "  --zip            each game as OUT/DAT/GAME.zip of its roms, the same bytes for\n"
    "                   the same roms\n"
    "  --link           hard links in place of copies where the file system allows\n"
    "  --move           move the loose files (archive members are copied), journalled\n"
    "                   first in OUT/.zider5-moves.tsv\n"
    "  --dry-run        print the plan (action, source, target, tab-separated) in\n"
    "                   place of the list, and write nothing\n"
    "  --undo OUT       move every file of OUT's journal back to where it was\n"
    "  --one-per-game REGIONS  count a game and its clones (a DAT's cloneof) as one\n"
    "                   title, had when any game of it is had; tell each DAT's games\n"
    "                   line and after it NAME: have H of T titles, M missing (also\n"
    "                   without --fixdat); a fixdat names one game for each missing\n"
    "                   title, chosen by REGIONS (e.g. USA,World,Europe,Japan): the\n"
    "                   first region named in a parenthesised group of its name, then\n"
    "                   the latest (Rev N), then the parent (needs --dat)\n"
    "  --jobs N         read on N threads (default: the hardware's threads, at most 16)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Only files whose names end in \".gb\" or \"gbc\" (any case) and archives are\n"
    "read; a file named otherwise is told as skipped. A path met twice is listed once.\n"
    "When no file is listed nothing is written.\n"
    "Exit status: 0 every file was read, 1 some could not be read (or a rebuild met a\n"
    "conflict or a failure), 2 wrong usage.\n";

// Prints the reason, the synopsis and a pointer to --help. find gives the place of the first of
// two newlines and the + 1 keeps that one, so the cut holds both usage forms, ends in a single
// newline, and "Try" starts on a line of its own.
void TellUsageError(std::string_view why) {
    // The usage line is the text up to its first blank line.
    const std::string_view usageLine = kUsage.substr(0, kUsage.find("\n\n") + 1);
    // The reason may quote an argument just as it was typed, so it is stripped of control
    // characters before it is printed.
    std::cerr << kProgram << ": " << zider::WithoutControls(why) << "\n"
              << usageLine << "Try '" << kProgram << " --help' for more information.\n";
}

namespace {

// The values getopt_long returns for the long options; 1 is its "operand" value and
// 'h' the short help, so these start past every character.
enum OptionKey : int {
    // The keys count up from here, kCp932 being 257. Their order need not match the table below,
    // since lookups go by value.
    kHtml = 256,
    kCp932,
    kPath,
    kHashes,
    kJobs,
    kUserList,
    kDat,
    kFixDat,
    kReport,
    kDuplicates,
    kJson,
    kDir2Dat,
    kRebuild,
    kZip,
    kLink,
    kMove,
    kDryRun,
    kUndo,
    kOnePerGame,
    kHelp,
    kVersion,
};

// Each null third field makes getopt_long return the key instead of storing it through a pointer.
// The last, all-zero entry ends the table: getopt_long is given no length and reads on until it
// meets it. The array size counts that entry, so a new option raises it by one.
constexpr std::array<option, 22> kLongOptions{{
    {"html", no_argument, nullptr, kHtml},
    {"cp932", no_argument, nullptr, kCp932},
    {"path", no_argument, nullptr, kPath},
    {"hashes", no_argument, nullptr, kHashes},
    {"jobs", required_argument, nullptr, kJobs},
    {"userlist", required_argument, nullptr, kUserList},
    {"dat", required_argument, nullptr, kDat},
    {"fixdat", required_argument, nullptr, kFixDat},
    {"report", required_argument, nullptr, kReport},
    {"duplicates", required_argument, nullptr, kDuplicates},
    {"json", no_argument, nullptr, kJson},
    {"dir2dat", required_argument, nullptr, kDir2Dat},
    {"rebuild", required_argument, nullptr, kRebuild},
    {"zip", no_argument, nullptr, kZip},
    {"link", no_argument, nullptr, kLink},
    {"move", no_argument, nullptr, kMove},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"undo", required_argument, nullptr, kUndo},
    {"one-per-game", required_argument, nullptr, kOnePerGame},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
}};

// The long option getopt_long matched as `key`, or null.
const option* LongOption(int key) {
    for (const option& o : kLongOptions) {
        // The end entry has no name and is passed over, so a caller may use the name of the result
        // without a check.
        if (o.name != nullptr && o.val == key) {
            return &o;
        }
    }
    return nullptr;
}

// getopt_long takes any unambiguous prefix of a long option and `-hx` as `-h`; the
// lister knows its options by their whole names only, so an argument that does not
// spell out the option it was taken for is unknown.
bool SpellsOut(std::string_view argument, int key) {
    if (key == 'h') {
        return argument == "-h";
    }
    const option* o = LongOption(key);
    if (o == nullptr) {
        return false;
    }
    // For "--jobs 4" the argument is "--jobs" and equals the whole name; for "--jobs=4" it starts
    // with "--jobs=". "--job=4", which getopt_long also takes as kJobs, passes neither test and is
    // refused.
    const std::string whole = std::string("--") + o->name;
    return argument == whole ||
           (o->has_arg == required_argument && argument.starts_with(whole + "="));
}

// Tells the error and gives the empty result in one step, so a caller can return it directly.
std::optional<Options> FailUsage(const std::string& why) {
    TellUsageError(why);
    return std::nullopt;
}

// A folder that is there, or a name that ends as a folder's: "out/".
bool NamesFolder(const std::string& path) {
    // The ending is tested first, so "out/" counts as a folder even when nothing is there yet. The
    // empty check must come before back(), which has no meaning on an empty string.
    if (!path.empty() && IsPathSeparator(path.back())) {
        return true;
    }
    std::error_code ec;
    // With the error code is_directory does not throw: a path that is missing or cannot be
    // examined gives false and so is taken as a file name. A link to a folder counts as a folder.
    return std::filesystem::is_directory(NativePath(path), ec);
}

// Why the rebuild's options do not go together, if they do not.
std::optional<std::string> RebuildMisuse(const Options& o) {
    if (!o.rebuild) {
        // These options only say how a rebuild is done, so on their own they are refused rather
        // than ignored.
        if (o.zip || o.link || o.move || o.dryRun) {
            return "--zip, --link, --move and --dry-run go with --rebuild";
        }
        return std::nullopt;
    }
    // An empty value, as in "--rebuild=", still sets the optional, so it has to be caught apart
    // from the option being absent.
    if (o.rebuild->empty()) {
        return "--rebuild needs a folder OUT";
    }
    if (o.dats.empty()) {
        return "--rebuild needs at least one --dat";
    }
    if (o.link && o.move) {
        return "--link and --move cannot be used together";
    }
    // --dry-run is in none of these tests and goes with each way of placing files.
    if (o.zip && (o.link || o.move)) {
        return "--zip packs copies: it cannot be used with --link or --move";
    }
    return std::nullopt;
}

std::optional<int> ParseJobs(std::string_view value) {
    int n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // from_chars takes no leading space or plus sign and stops at the first character that is not
    // a digit. "8x" therefore fails on end, an empty value or one too large for an int on ec, and
    // "0" and "257" on the range. The range is repeated in the error text of ParseArguments.
    if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 256) {
        return std::nullopt;
    }
    return n;
}

// Takes the value of the option `key` into `o`; false for a value it refuses.
bool TakeOption(Options& o, int key, const char* value) {
    // value is read only in cases whose table entry has required_argument; for the others
    // getopt_long supplies none. A single-valued option given twice keeps the last value.
    switch (key) {
        case kHtml:
            o.html = true;
            break;
        case kCp932:
            o.cp932 = true;
            break;
        case kPath:
            o.withPath = true;
            break;
        case kHashes:
            o.hashes = true;
            break;
        case kJobs:
            if (const std::optional<int> n = ParseJobs(value)) {
                o.jobs = *n;
                return true;
            }
            return false;
        case kUserList:
            o.userList = value;
            break;
        case kDat:
            // The DATs add up instead of replacing one another, and their order is kept because
            // the first matching entry wins.
            o.dats.emplace_back(value);
            break;
        case kFixDat:
            o.fixdat = value;
            break;
        case kReport:
            o.report = value;
            break;
        case kDuplicates:
            o.duplicates = value;
            break;
        case kJson:
            o.json = true;
            break;
        case kDir2Dat:
            o.dir2dat = value;
            break;
        case kRebuild:
            o.rebuild = WithoutTrailingSeparators(value);
            break;
        case kZip:
            o.zip = true;
            break;
        case kLink:
            o.link = true;
            break;
        case kMove:
            o.move = true;
            break;
        case kDryRun:
            o.dryRun = true;
            break;
        case kUndo:
            o.undo = WithoutTrailingSeparators(value);
            break;
        case kOnePerGame:
            // An order that cannot be parsed leaves the optional empty, and that is what reports
            // the refusal.
            o.onePerGame = ParseRegionOrder(value);
            return o.onePerGame.has_value();
        case 'h':
        case kHelp:
            o.help = true;
            break;
        case kVersion:
            o.version = true;
            break;
        default:
            break;
    }
    return true;
}

// Covers the options with required_argument. --dat is answered by the default, so a new option
// that takes a value needs a case of its own or it would be told as --dat.
std::string MissingValueWords(int key) {
    switch (key) {
        case kJobs:
            return "--jobs needs a number";
        case kUserList:
            return "--userlist needs a FILE";
        case kFixDat:
            return "--fixdat needs a FILE or FOLDER";
        case kReport:
            return "--report needs a FILE";
        case kDuplicates:
            return "--duplicates needs a FILE";
        case kDir2Dat:
            return "--dir2dat needs a FILE";
        case kRebuild:
            return "--rebuild needs a folder OUT";
        case kUndo:
            return "--undo needs a folder OUT";
        case kOnePerGame:
            return "--one-per-game needs REGIONS";
        default:
            return "--dat needs a FILE";
    }
}

// Why the options and operands given cannot go together, if they cannot.
std::optional<std::string> Misuse(const Options& o) {
    // Undo is settled before the checks below, which would otherwise refuse it for having no PATH.
    if (o.undo) {
        if (!o.paths.empty() || o.rebuild) {
            return "--undo takes no PATH and no --rebuild";
        }
        return std::nullopt;
    }
    if (o.paths.empty()) {
        return "no PATH given";
    }
    if (std::optional<std::string> why = RebuildMisuse(o)) {
        return why;
    }
    if (o.json && (o.html || o.cp932)) {
        return "--json cannot be used with --html or --cp932";
    }
    // Stops at the first option that lacks a DAT, in this order and not the order typed: with both
    // --report and --fixdat given, --fixdat is named. --rebuild has its own test in RebuildMisuse.
    for (const auto& [given, name] :
         {std::pair{o.fixdat.has_value(), "--fixdat"}, std::pair{o.report.has_value(), "--report"},
          std::pair{o.onePerGame.has_value(), "--one-per-game"}}) {
        if (given && o.dats.empty()) {
            return std::string(name) + " needs at least one --dat";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Options> ParseArguments(int argc, char** argv) {
    Options o;
    // '-': operands come back in place, as value 1, whatever POSIXLY_CORRECT says;
    // ':': getopt_long reports nothing itself and tells a missing value by ':'.
    constexpr const char* kShortOptions = "-:h";
    opterr = 0;
    for (;;) {
        // Must be read before the call, which moves optind past the option and its value. For
        // "--dat a.dat games" it is 1, then 3 when "games" comes back as an operand.
        const int before = optind;
        const int key = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), nullptr);
        if (key == -1) {
            break;
        }
        if (key == 1) {
            o.paths.push_back(WithoutTrailingSeparators(optarg));
            continue;
        }
        const std::string_view argument = argv[before];
        // For a missing value the key is only ':', and optopt holds the option that lacks it.
        const int known = key == ':' ? optopt : key;
        // '?' stands for an unknown name, a prefix that fits several options, or a value given to
        // an option that takes none, as in "--html=x". This test comes before the one for a
        // missing value, so a final "--da" is told as unknown and not as --dat without its FILE.
        if (key == '?' || !SpellsOut(argument, known)) {
            return FailUsage("unknown option " + std::string(argument));
        }
        if (key == ':') {
            return FailUsage(MissingValueWords(known));
        }
        // Only --jobs and --one-per-game can be refused here, so the message chooses between those
        // two. Another option that TakeOption may refuse needs its own words.
        if (!TakeOption(o, key, optarg)) {
            return FailUsage(key == kJobs ? "--jobs takes a number from 1 to 256"
                                          : "--one-per-game takes REGIONS such as "
                                            "USA,World,Europe,Japan, none of them empty");
        }
        // Returning here skips Misuse, so --help works without a PATH. "--help --bogus" shows the
        // help, while "--bogus --help" is a usage error.
        if (o.help || o.version) {
            return o;
        }
    }
    // Everything after "--" is a PATH.
    for (int i = optind; i < argc; ++i) {
        // Without "--" the operands were already taken in the loop above and optind equals argc,
        // so nothing is added twice. After "--" even "--html" is a path.
        o.paths.push_back(WithoutTrailingSeparators(argv[i]));
    }
    if (const std::optional<std::string> why = Misuse(o)) {
        return FailUsage(*why);
    }
    if (o.undo) {
        return o;
    }
    // Done after the checks, so the file system is asked only for a command line that was
    // accepted, and only about the last --fixdat given.
    if (o.fixdat) {
        o.fixdatFolder = NamesFolder(*o.fixdat);
    }
    // The verdict is made from the hashes, and so are the duplicates and the DAT of
    // the unknown.
    if (!o.dats.empty() || o.duplicates || o.dir2dat) {
        // --fixdat, --report, --one-per-game and --rebuild need no mention in the condition:
        // Misuse has refused them without a DAT, so a filled dats covers them.
        o.hashes = true;
    }
    return o;
}

}  // namespace zider::scan
