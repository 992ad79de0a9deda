// The lister's command line: its usage text and the options it takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/read_ahead.h"

namespace zider::scan {

inline constexpr std::string_view kProgram = "zider5-scan";

// The text --help shows and every usage error follows.
extern const std::string_view kUsage;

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
    std::vector<std::string> paths;
};

// Parses the arguments in their order: the first --help or --version ends the
// parse, and so does the first usage error, reported on standard error with the
// usage (then nullopt).
std::optional<Options> ParseArguments(int argc, char** argv);

}  // namespace zider::scan
