// Makes the benchmarks' sets in a folder and keeps them, for bench/compare:
//   bench_corpus FOLDER
// FOLDER holds, once it has ended well, the sets of corpus.h ("files", "zips",
// "zips9", "big/all.zip", "small"), the 7z set ("sevens") and one zip of 300,000
// tiny images ("many/300000.zip"), and last the empty file "made"; a FOLDER with
// "made" is left as it is.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/corpus.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::fputs("usage: bench_corpus FOLDER\n", stderr);
        return 2;
    }
    const fs::path folder = argv[1];
    if (fs::exists(folder / "made")) {
        return 0;
    }
    fs::create_directories(folder);
    const auto corpus = zider::bench::MakeCorpus(folder);
    if (zider::bench::SevenZips(*corpus).empty()) {
        std::fputs("bench_corpus: no 7z program to pack the 7z set\n", stderr);
        return 1;
    }
    zider::bench::ManyMemberZip(*corpus, 300000);
    std::ofstream(folder / "made").flush();
    return 0;
}
