// The machine's limit for the lister's work: the reference readers of ZIDER_LIMIT_DIR
// (readall, readzip2, read7z), each built as a program of its own and run as a whole
// process over a list of paths on a given number of threads, as the lister is run.
// Built only when that folder exists; LimitReader::Missing() then says why not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace zider::bench {

// readall for loose files, readzip2 for zips (one zip: its directory read once and its
// members spread over the threads; many: the threads claim the archives), read7z for
// 7z archives of one LZMA2 member.
enum class LimitKind { Files, Zips, SevenZips };

struct LimitRun {
    double seconds = 0;
    std::uint64_t bytes = 0;    // read (loose files) or unpacked (archives)
    std::uint64_t members = 0;  // the files read, or the members unpacked
};

class LimitReader {
  public:
    LimitReader(LimitKind kind, const std::vector<std::string>& paths, bool hashes)
        : kind_(kind), hashes_(hashes), files_(paths.size()) {
        std::ofstream list(List());
        for (const auto& p : paths) {
            list << p << '\n';
        }
    }

    // Empty when the readers were built; else what the benchmark tells instead.
    static const char* Missing() {
#ifdef ZIDER_LIMIT_READALL
        return "";
#else
        return "the limit readers were not built: no folder ZIDER_LIMIT_DIR";
#endif
    }

    // One run on threads threads. A reader that fails (a member it could not read
    // counts as a failure) stops the benchmark: its time would be no limit.
    LimitRun Run(int threads) const {
        std::vector<std::string> arguments;
        if (hashes_) {
            arguments.push_back("-h");
        }
        arguments.push_back(List());
        arguments.push_back(std::to_string(threads));
        const Finished done = RunProgram(Program(), arguments, true);
        LimitRun run;
        run.seconds = done.seconds;
        unsigned long long bytes = 0, members = files_, failed = 0;
        const int fields =
            std::sscanf(done.text.c_str(), "%llu %llu %llu", &bytes, &members, &failed);
        if (done.status != 0 || fields < 1 || failed != 0) {
            std::fprintf(stderr, "%s failed (status %d): %s\n", Program().c_str(), done.status,
                         done.text.c_str());
            std::exit(1);
        }
        run.bytes = bytes;
        run.members = members;
        return run;
    }

  private:
    std::string List() const {
        return (temp_.Root() / "list").string();
    }

    std::string Program() const {
#ifdef ZIDER_LIMIT_READALL
        switch (kind_) {
            case LimitKind::Zips:
                return ZIDER_LIMIT_READZIP2;
            case LimitKind::SevenZips:
                return ZIDER_LIMIT_READ7Z;
            default:
                return ZIDER_LIMIT_READALL;
        }
#else
        std::fprintf(stderr, "%s\n", Missing());
        std::exit(1);
#endif
    }

    [[maybe_unused]] LimitKind kind_;  // read only where the readers were built
    bool hashes_;
    std::size_t files_;
    test::TempFolder temp_{"zider-bench-limit"};
};

}  // namespace zider::bench
