// zider5-scan: the game list of ROM files and folders, written to standard output
// exactly as the export would write it, without a display.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "core/checksum.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "dat/dat_library.h"
#include "export/game_list.h"
#include "files/archive.h"
#include "files/folder_walk.h"
#include "files/read_ahead.h"
#include "files/read_rom.h"
#include "files/rom_names.h"
#include "files/whole_file.h"
#include "import/import.h"
#include "list/rom_list.h"
#include "userlist/user_list.h"

namespace {

constexpr std::string_view kProgram = "zider5-scan";

constexpr int kExitOk = 0;
constexpr int kExitSomeUnread = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: zider5-scan [--html] [--cp932] [--path] [--userlist FILE] [--hashes] [--jobs N]\n"
    "                   [--dat FILE]... PATH...\n"
    "\n"
    "Writes the game list of the ROM files found to standard output, exactly as the\n"
    "export writes list.txt (CSV) or list.htm (HTML), the first file found on top.\n"
    "\n"
    "  PATH             a file, or a folder searched recursively in name order\n"
    "                   (links to folders inside it are not followed); a .zip or .7z\n"
    "                   archive gives a row for each ROM inside, its FilePath the\n"
    "                   archive's path, \"|\" and the member's path\n"
    "  --html           the HTML table instead of CSV\n"
    "  --cp932          Windows-31J bytes, identical to the exported file, instead of UTF-8\n"
    "  --path           add the FilePath column as a sixteenth field\n"
    "  --userlist FILE  name the rows from this user list (gb.dat) as a drop does\n"
    "  --hashes         add the fields CRC32 and SHA1 (after FilePath with --path)\n"
    "  --dat FILE       judge the rows by this DAT file (Logiqx XML or clrmamepro);\n"
    "                   repeatable, the first matching entry in the order given wins;\n"
    "                   adds the fields DatName and DatCheck after the hashes (implies\n"
    "                   --hashes). DatCheck: OK, BadDump, BAD (a known file name with\n"
    "                   other bytes) or UnKnown\n"
    "  --jobs N         read on N threads (default: the hardware's threads, at most 16)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Only files whose names end in \".gb\" or \"gbc\" (any case) are read; a path met\n"
    "twice is listed once. When no file is listed nothing is written.\n"
    "Exit status: 0 every file was read, 1 some could not be read, 2 wrong usage.\n";

struct Options {
    bool html = false;
    bool cp932 = false;
    bool withPath = false;
    bool hashes = false;
    bool version = false;
    int jobs = zider::DefaultReadJobs();
    std::optional<std::string> userList;
    std::vector<std::string> dats;
    std::vector<std::string> paths;
};

// Parses the arguments; nullopt after a usage error has been reported.
std::optional<Options> ParseArguments(int argc, char** argv, bool& help) {
    Options o;
    bool optionsEnded = false;
    const auto fail = [](const std::string& why) -> std::optional<Options> {
        std::cerr << kProgram << ": " << zider::utf8::Repair(why) << "\n" << kUsage;
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            o.paths.emplace_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--html") {
            o.html = true;
        } else if (a == "--cp932") {
            o.cp932 = true;
        } else if (a == "--path") {
            o.withPath = true;
        } else if (a == "--hashes") {
            o.hashes = true;
        } else if (a == "--jobs" || a.starts_with("--jobs=")) {
            std::string_view value;
            if (a == "--jobs") {
                if (i + 1 >= argc) {
                    return fail("--jobs needs a number");
                }
                value = argv[++i];
            } else {
                value = a.substr(std::string_view("--jobs=").size());
            }
            int n = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 256) {
                return fail("--jobs takes a number from 1 to 256");
            }
            o.jobs = n;
        } else if (a == "--help" || a == "-h") {
            help = true;
            return o;
        } else if (a == "--version") {
            o.version = true;
            return o;
        } else if (a == "--userlist") {
            if (i + 1 >= argc) {
                return fail("--userlist needs a FILE");
            }
            o.userList = argv[++i];
        } else if (a.starts_with("--userlist=")) {
            o.userList = std::string(a.substr(std::string_view("--userlist=").size()));
        } else if (a == "--dat") {
            if (i + 1 >= argc) {
                return fail("--dat needs a FILE");
            }
            o.dats.emplace_back(argv[++i]);
        } else if (a.starts_with("--dat=")) {
            o.dats.emplace_back(a.substr(std::string_view("--dat=").size()));
        } else {
            return fail("unknown option " + std::string(a));
        }
    }
    if (o.paths.empty()) {
        return fail("no PATH given");
    }
    // The verdict is made from the hashes.
    if (!o.dats.empty()) {
        o.hashes = true;
    }
    return o;
}

// The messages are UTF-8 text: a name that is not valid UTF-8 (a Shift_JIS name on
// Linux) shows U+FFFD for each byte that starts no character.
void ReportUnread(const std::string& path, const std::string& reason) {
    std::cerr << kProgram << ": " << zider::utf8::Repair(path) << ": "
              << zider::utf8::Repair(reason) << "\n";
}

// The lister speaks English; the system's own words stand where it has them.
std::string_view FailureWords(zider::Failure what) {
    using zider::Failure;
    switch (what) {
        case Failure::Missing:
            return "no such file";
        case Failure::Open:
            return "cannot be opened";
        case Failure::Read:
            return "cannot be read";
        case Failure::Folder:
            return "is a folder, not a file";
        case Failure::Pipe:
            return "is a named pipe (FIFO), not a regular file";
        case Failure::Socket:
            return "is a socket, not a regular file";
        case Failure::Device:
            return "is a device, not a regular file";
        case Failure::NotRegular:
            return "is not a regular file";
        case Failure::Changed:
            return "the file changed while it was read";
        case Failure::TooLarge:
            return "is too large";
        case Failure::Create:
            return "cannot be created";
        case Failure::Write:
            return "cannot be written";
        case Failure::Replace:
            return "cannot replace the old file";
        case Failure::Damaged:
            return "the archive is damaged";
        case Failure::Encrypted:
            return "is encrypted";
        case Failure::Protected:
            return "is read-only";
        case Failure::Syntax:
            return "is not well-formed";
        case Failure::Name:
            return "the member's name cannot be read (after '#': its place in the archive)";
        case Failure::Format:
            return "is neither a Logiqx XML nor a clrmamepro DAT file";
    }
    return "cannot be read";
}

void ReportUnread(const zider::Error& error) {
    // A parse error's reason is the place and what the reader met there, which say
    // little without the words.
    if (error.what == zider::Failure::Syntax) {
        ReportUnread(error.path, std::string(FailureWords(error.what)) + ": " + error.reason);
        return;
    }
    ReportUnread(error.path,
                 error.reason.empty() ? std::string(FailureWords(error.what)) : error.reason);
}

bool WriteOut(const std::string& bytes) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    if (std::fflush(stdout) != 0 || !written) {
        ReportUnread("standard output", std::generic_category().message(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool help = false;
    const std::optional<Options> options = ParseArguments(argc, argv, help);
    if (help) {
        std::cout << kUsage;
        return kExitOk;
    }
    if (!options) {
        return kExitUsage;
    }
    if (options->version) {
        std::cout << kProgram << " " << ZIDER_VERSION << "\n";
        return kExitOk;
    }

    zider::FolderWalk walk;
    const auto taken = [](std::string_view name) {
        return zider::EndsLikeRomName(name) || zider::IsArchiveName(name);
    };
    for (const auto& p : options->paths) {
        zider::WalkOperand(p, taken, walk);
    }
    for (const auto& error : walk.unread) {
        ReportUnread(error);
    }
    bool anyUnread = !walk.unread.empty();

    std::vector<std::string> files;
    std::unordered_set<std::string> seen;
    for (auto& path : walk.files) {
        if (seen.insert(path).second) {
            files.push_back(std::move(path));
        }
    }
    // The DAT files and the user list first, so that each row is judged and named as
    // it is listed; the user list's error is told after the files', as it always was.
    zider::DatLibrary dats;
    for (const std::string& path : options->dats) {
        if (const auto error = dats.LoadFile(path)) {
            ReportUnread(*error);
            anyUnread = true;
        }
    }
    zider::UserList userList;
    std::optional<zider::Error> userListError;
    if (options->userList) {
        auto file = zider::ReadWholeFile(*options->userList, zider::kUserListByteLimit);
        if (auto* error = std::get_if<zider::Error>(&file)) {
            userListError = std::move(*error);
        } else {
            userList.LoadFromBytes(std::get<std::string>(file));
        }
    }

    // Read ahead on the workers and taken in the order found, so errors are reported
    // in that order and the first file found is on top. Each row is written as it
    // comes: memory stays bounded however many files there are.
    const zider::GameListWriter writer(
        !options->html,
        zider::ListerColumns(options->withPath, options->hashes, !options->dats.empty()));
    constexpr std::size_t kOutputChunk = 1 << 20;
    std::string pending;
    bool listed = false;
    bool outputFailed = false;
    // Rows end in a line end, so a chunk never cuts a character in two.
    const auto flush = [&] {
        // File names and paths hold the file system's bytes, which need not be UTF-8;
        // the UTF-8 output stays UTF-8 with U+FFFD for each byte that starts no
        // character. --cp932 keeps those bytes: a Shift_JIS name on Linux already is
        // in the code page.
        if (!outputFailed && !pending.empty()) {
            outputFailed =
                !WriteOut(options->cp932
                              ? zider::codepage::Encode(pending, zider::codepage::BrokenBytes::Keep)
                              : zider::utf8::Repair(pending));
        }
        pending.clear();
    };
    zider::RomList row;
    zider::ReadAhead ahead(files, zider::ReadOptions{options->hashes}, options->jobs);
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::optional<std::vector<zider::ReadItem>> items;
        while (!(items = ahead.Take(k, std::chrono::seconds(1)))) {
        }
        for (auto& item : *items) {
            // A member of an archive named twice is listed once, like a file.
            if (item.rowPath != files[k] && !seen.insert(item.rowPath).second) {
                continue;
            }
            if (const auto* error = std::get_if<zider::Error>(&item.result)) {
                ReportUnread(*error);
                anyUnread = true;
                continue;
            }
            row.InsertTop(std::move(item.name), std::get<zider::RomRecord>(item.result));
            // Judged before the user list names the row: the verdict asks for the
            // file's own name.
            if (!options->dats.empty()) {
                zider::JudgeRowByDats(dats, row, 1);
            }
            zider::NameRowFromUserList(userList, row, 1);
            if (!listed) {
                writer.AppendHeader(pending);
                listed = true;
            }
            writer.AppendRow(pending, row, 1);
            row.Clear();
            if (pending.size() >= kOutputChunk) {
                flush();
            }
        }
    }
    if (listed) {
        writer.AppendEnd(pending);
        flush();
    }
    if (userListError) {
        ReportUnread(*userListError);
        anyUnread = true;
    }
    if (outputFailed) {
        return kExitSomeUnread;
    }
    return anyUnread ? kExitSomeUnread : kExitOk;
}
