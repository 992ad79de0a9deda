// The lister's command line: its usage text and the options it takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/read_ahead.h"

namespace zider::scan {

inline constexpr std::string_view kProgram = "zider5-scan";

// The text --help shows; its first lines, the usage line, follow every usage error.
extern const std::string_view kUsage;

// A usage error on standard error, as GNU tools tell one: the error, the usage line
// and where to read more.
void TellUsageError(std::string_view why);

struct Options {
    bool html = false;
    bool cp932 = false;
    bool withPath = false;
    bool hashes = false;
    bool json = false;
    bool help = false;
    bool version = false;
    int jobs = zider::DefaultReadJobs();
    std::optional<std::string> userList;
    std::vector<std::string> dats;
    std::optional<std::string> fixdat;
    // --fixdat names a folder (one there, or a name ending in a separator): a fixdat
    // for each DAT goes into it.
    bool fixdatFolder = false;
    std::optional<std::string> report;
    std::optional<std::string> duplicates;
    std::optional<std::string> dir2dat;
    // --rebuild OUT, and how: --zip, --link, --move, --dry-run.
    std::optional<std::string> rebuild;
    bool zip = false;
    bool link = false;
    bool move = false;
    bool dryRun = false;
    // --undo OUT: the moves of OUT's journal undone, and nothing else.
    std::optional<std::string> undo;
    // --one-per-game REGIONS: the regions most wanted first; titles are counted, and
    // one game a title is chosen by them.
    std::optional<std::vector<std::string>> onePerGame;
    std::vector<std::string> paths;
};

// Parses the arguments in their order: the first --help or --version ends the
// parse, and so does the first usage error, told by TellUsageError (then nullopt).
// Each PATH is kept without its trailing separators.
std::optional<Options> ParseArguments(int argc, char** argv);

}  // namespace zider::scan
