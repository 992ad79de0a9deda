#include "export/game_list.h"

#include "core/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef __unix__
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include "support/files.h"
#include "support/records.h"
#include "support/temp_folder_test.h"

namespace zider {
namespace {

namespace fs = std::filesystem;

RomRecord Record(std::string cartName, std::string licence, std::string path) {
    return test::RecordOfTexts(1048576, {std::move(cartName), "Yes", "No", "MBC3+RAM+BATTERY",
                                         "8Mbit", "256Kbit", "Japan", std::move(licence), "0",
                                         "00C35001", "OK", "OK(91)", "OK(12345)", std::move(path)});
}

// Two rows: a Japanese display name on top, then a name with markup characters and a
// licensee holding a comma, both written as they stand.
// What a failed save says; a save that succeeded carries no error.
std::string Reason(const SaveOutcome& out) {
    return out.error ? out.error->reason : std::string();
}

RomList SmallList() {
    RomList list;
    list.InsertTop("a&b<c>.gbc", Record("AB", "8(Capcom, Inc.)", "/r/a.gbc"));
    list.InsertTop("ポケモン", Record("POKEMON RED", "1(Nintendo)", "/r/p.gb"));
    return list;
}

constexpr const char* kPokemonCp932 = "\x83\x7C\x83\x50\x83\x82\x83\x93";

std::string ExpectedCsv(const std::string& pokemon) {
    return "Name,FileSize,CartName,SGB,CGB,CartType,ROMSize,RAMSize,Country,Licence,Ver.,"
           "BootCode,ScrollCode,InfoSum,CheckSum\r\n" +
           pokemon +
           ",1048576,POKEMON RED,Yes,No,MBC3+RAM+BATTERY,8Mbit,256Kbit,Japan,1(Nintendo),0,"
           "00C35001,OK,OK(91),OK(12345)\r\n"
           "a&b<c>.gbc,1048576,AB,Yes,No,MBC3+RAM+BATTERY,8Mbit,256Kbit,Japan,8(Capcom, Inc.),0,"
           "00C35001,OK,OK(91),OK(12345)\r\n"
           "\r\n";
}

std::string ExpectedHtml(const std::string& pokemon) {
    return "<table width=150% border=1><tr><td>Name</td><td>FileSize</td><td>CartName</td>"
           "<td>SGB</td><td>CGB</td><td>CartType</td><td>ROMSize</td><td>RAMSize</td>"
           "<td>Country</td><td>Licence</td><td>Ver.</td><td>BootCode</td><td>ScrollCode</td>"
           "<td>InfoSum</td><td>CheckSum</td></tr>\r\n"
           "<tr><td>" +
           pokemon +
           "</td><td>1048576</td><td>POKEMON RED</td><td>Yes</td><td>No</td>"
           "<td>MBC3+RAM+BATTERY</td><td>8Mbit</td><td>256Kbit</td><td>Japan</td>"
           "<td>1(Nintendo)</td><td>0</td><td>00C35001</td><td>OK</td><td>OK(91)</td>"
           "<td>OK(12345)</td></tr>\r\n"
           "<tr><td>a&b<c>.gbc</td><td>1048576</td><td>AB</td><td>Yes</td><td>No</td>"
           "<td>MBC3+RAM+BATTERY</td><td>8Mbit</td><td>256Kbit</td><td>Japan</td>"
           "<td>8(Capcom, Inc.)</td><td>0</td><td>00C35001</td><td>OK</td><td>OK(91)</td>"
           "<td>OK(12345)</td></tr>\r\n"
           "</table>\r\n";
}

using test::FilesIn;
using test::ReadAll;
using test::WriteAll;

class SaveGameListTest : public test::TempFolderTest {};

TEST(GameListText, CsvAndHtmlAreByteExact) {
    const RomList list = SmallList();
    EXPECT_EQ(GameListText(list, true), ExpectedCsv("ポケモン"));
    EXPECT_EQ(GameListText(list, false), ExpectedHtml("ポケモン"));
}

// The DAT verdict is shown and sorted but never exported; only the lister asks for
// it, after the hashes.
TEST(GameListText, DatVerdictStaysOutOfTheExportAndFollowsTheHashesForTheLister) {
    RomList list = SmallList();
    list.SetDatVerdict(1, "Pocket Monsters - Aka (Japan)", DatCheck::Ok);
    list.SetDatVerdict(2, "", DatCheck::Unknown);
    EXPECT_EQ(GameListText(list, true), ExpectedCsv("ポケモン"));
    EXPECT_EQ(GameListText(list, false), ExpectedHtml("ポケモン"));

    const std::string lister = GameListText(list, true, ListerColumns(false, true, true));
    EXPECT_TRUE(
        lister.starts_with("Name,FileSize,CartName,SGB,CGB,CartType,ROMSize,RAMSize,"
                           "Country,Licence,Ver.,BootCode,ScrollCode,InfoSum,CheckSum,"
                           "CRC32,SHA1,DatName,DatCheck\r\n"))
        << lister;
    EXPECT_NE(lister.find(",OK(12345),,,Pocket Monsters - Aka (Japan),OK\r\n"), std::string::npos)
        << lister;
    EXPECT_NE(lister.find(",OK(12345),,,,UnKnown\r\n"), std::string::npos) << lister;
}

TEST(GameListText, FollowsTheDisplayOrderAndReadsNamesAsTheyAreNow) {
    RomList list = SmallList();
    list.SetName(2, "Z");
    list.SortByColumn(0);  // ascending: "Z" before "ポケモン"
    const std::string csv = GameListText(list, true);
    const auto z = csv.find("\r\nZ,");
    const auto p = csv.find("\r\nポケモン,");
    ASSERT_NE(z, std::string::npos);
    ASSERT_NE(p, std::string::npos);
    EXPECT_LT(z, p);
}

// A name with control characters still makes one line; the header's fields keep the
// cartridge's bytes, such as the two NULs of a licensee code many homebrew ROMs carry.
TEST(GameListText, NamesLoseTheirControlsAndHeaderFieldsKeepTheirBytes) {
    RomList list;
    using namespace std::string_literals;
    list.InsertTop("ctl\x01\x1b[31m\r\nline.gb"s, Record("A", "51.\0\0(UnKnown)"s, "/r/a.gb"));
    const std::string csv = GameListText(list, true);
    EXPECT_NE(csv.find("\r\nctl\uFFFD\uFFFD[31m\uFFFD\uFFFDline.gb,1048576,A,"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",Japan,51.\0\0(UnKnown),0,"s), std::string::npos);

    // A title made with line ends in it still leaves its row one line.
    RomList titled;
    titled.InsertTop("t.gb", Record("A\r\nB\x1b", "0(UnKnown)", "/r/t.gb"));
    const std::string one = GameListText(titled, true);
    EXPECT_NE(one.find("\r\nt.gb,1048576,A\uFFFD\uFFFDB\x1b,Yes,"), std::string::npos) << one;
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 3) << one;
}

TEST(GameListText, ExtraPathColumnAddsTheSixteenthField) {
    RomList list;
    list.InsertTop("a.gb", Record("A", "0(UnKnown)", "/r/a.gb"));
    const std::string row =
        "a.gb,1048576,A,Yes,No,MBC3+RAM+BATTERY,8Mbit,256Kbit,Japan,0(UnKnown),0,00C35001,OK,"
        "OK(91),OK(12345)";
    EXPECT_EQ(GameListText(list, true, ListerColumns(true, false)),
              "Name,FileSize,CartName,SGB,CGB,CartType,ROMSize,RAMSize,Country,Licence,Ver.,"
              "BootCode,ScrollCode,InfoSum,CheckSum,FilePath\r\n" +
                  row + ",/r/a.gb\r\n\r\n");
    const std::string html = GameListText(list, false, ListerColumns(true, false));
    EXPECT_NE(html.find("<td>CheckSum</td><td>FilePath</td></tr>\r\n"), std::string::npos);
    EXPECT_NE(html.find("<td>OK(12345)</td><td>/r/a.gb</td></tr>\r\n</table>\r\n"),
              std::string::npos);
}

TEST_F(SaveGameListTest, WritesCodePageBytesAndConfirms) {
    const RomList list = SmallList();
    const struct {
        bool asCsv;
        const char* file;
        std::string bytes;
    } cases[] = {
        {true, "list.txt", ExpectedCsv(kPokemonCp932)},
        {false, "list.htm", ExpectedHtml(kPokemonCp932)},
    };
    for (const auto& c : cases) {
        const SaveOutcome out = SaveGameList(list, Folder(), "GB", c.asCsv);
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved);
        EXPECT_EQ(out.path, JoinPath(Folder(), c.file));
        EXPECT_EQ(ReadAll(folder_ / c.file), c.bytes) << c.file;
    }
    // Both lists side by side, and no temporary file left behind.
    EXPECT_EQ(FilesIn(folder_), (std::set<std::string>{"list.htm", "list.txt"}));
}

TEST_F(SaveGameListTest, ReplacesTheEarlierFile) {
    WriteAll(folder_ / "list.txt", std::string(100000, 'x'));
    RomList list;
    list.InsertTop("a.gb", Record("A", "0(UnKnown)", "/a.gb"));
    ASSERT_EQ(SaveGameList(list, Folder(), "GB", true).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(ReadAll(folder_ / "list.txt"), GameListText(list, true));
}

TEST_F(SaveGameListTest, EmptyListTouchesNothing) {
    RomList list;
    for (const bool asCsv : {true, false}) {
        const SaveOutcome out = SaveGameList(list, Folder(), "GB", asCsv);
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Nothing);
        EXPECT_EQ(out.path, "");
    }
    EXPECT_TRUE(FilesIn(folder_).empty());

    WriteAll(folder_ / "list.txt", "old");
    EXPECT_EQ(SaveGameList(list, Folder(), "GB", true).kind, SaveOutcome::Kind::Nothing);
    EXPECT_EQ(ReadAll(folder_ / "list.txt"), "old");
    // Even a folder that does not exist is no error when there is nothing to write.
    EXPECT_EQ(SaveGameList(list, Folder() + "/missing", "GB", true).kind,
              SaveOutcome::Kind::Nothing);
}

TEST_F(SaveGameListTest, CodesWithoutAWriterLeaveAnEmptyFile) {
    const RomList list = SmallList();
    for (const char* code : {"FC", "GG", "MD", "N64", "NGP", "PCE", "SFC", "gb", "GB ", ""}) {
        WriteAll(folder_ / "list.htm", "old");
        const SaveOutcome out = SaveGameList(list, Folder(), code, false);
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved) << "'" << code << "'";
        EXPECT_EQ(out.path, JoinPath(Folder(), "list.htm"));
        EXPECT_TRUE(fs::exists(folder_ / "list.htm"));
        EXPECT_EQ(ReadAll(folder_ / "list.htm"), "") << "'" << code << "'";
    }
    EXPECT_EQ(FilesIn(folder_), (std::set<std::string>{"list.htm"}));
}

TEST_F(SaveGameListTest, FolderEndingInASeparatorIsKeptAsGiven) {
    const RomList list = SmallList();
    const std::string folder = Folder() + "/";
    const SaveOutcome out = SaveGameList(list, folder, "GB", true);
    EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(out.path, JoinPath(folder, "list.txt"));
    EXPECT_EQ(ReadAll(folder_ / "list.txt"), ExpectedCsv(kPokemonCp932));
}

// Tests run as root, so the failures come from the shape of the file system, not
// from permissions.
TEST_F(SaveGameListTest, FailureNamesTheFolderAndTheReasonAndClaimsNothing) {
    WriteAll(folder_ / "plain-file", "not a folder");
    fs::create_directories(folder_ / "taken" / "list.txt" / "inside");
    const struct {
        std::string folder;
        int err;
    } cases[] = {
        {Folder() + "/missing", ENOENT},
        {Folder() + "/plain-file", ENOTDIR},
        {Folder() + "/taken", EISDIR},  // list.txt is a folder that holds something
    };
    const RomList list = SmallList();
    for (const auto& c : cases) {
        const SaveOutcome out = SaveGameList(list, c.folder, "GB", true);
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Failed) << c.folder;
        ASSERT_TRUE(out.error.has_value()) << c.folder;
        EXPECT_EQ(out.error->path, JoinPath(c.folder, "list.txt"));
        EXPECT_EQ(out.error->reason, SystemReason(c.err)) << c.folder;
    }
    EXPECT_EQ(FilesIn(folder_ / "taken"), (std::set<std::string>{"list.txt"}));
    EXPECT_TRUE(fs::is_directory(folder_ / "taken" / "list.txt" / "inside"));
}

#ifdef __unix__
// A write that fails part-way (here: past the process's file size limit, as a full
// disk would) must leave the previous list exactly as it was.
TEST_F(SaveGameListTest, FailedWriteKeepsThePreviousList) {
    WriteAll(folder_ / "list.txt", "the previous list");
    const RomList list = SmallList();

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const SaveOutcome out = SaveGameList(list, Folder(), "GB", true);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(out.kind, SaveOutcome::Kind::Failed);
    ASSERT_TRUE(out.error.has_value());
    EXPECT_EQ(out.error->what, Failure::Write);
    EXPECT_EQ(out.error->path, JoinPath(Folder(), "list.txt"));
    EXPECT_EQ(out.error->reason, SystemReason(EFBIG));
    EXPECT_EQ(ReadAll(folder_ / "list.txt"), "the previous list");
    EXPECT_EQ(FilesIn(folder_), (std::set<std::string>{"list.txt"}));
}

// A list kept as a symbolic link: the file it leads to takes the new list, beside
// which the temporary file was written, and the link stays as it was.
TEST_F(SaveGameListTest, ALinkedListReplacesTheLinksTarget) {
    const RomList list = SmallList();
    const std::string expected = ExpectedCsv(kPokemonCp932);
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> links;  // name in folder_ -> target
        std::string file;  // the file that must hold the list, below folder_
    } cases[] = {
        {"relative", {{"program/list.txt", "../kept/real.txt"}}, "kept/real.txt"},
        {"absolute", {{"program/list.txt", "@/kept/real.txt"}}, "kept/real.txt"},
        {"chain",
         {{"program/list.txt", "hop.txt"}, {"program/hop.txt", "../kept/real.txt"}},
         "kept/real.txt"},
        {"dangling", {{"program/list.txt", "../kept/new.txt"}}, "kept/new.txt"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_ / "program");
        fs::remove_all(folder_ / "kept");
        fs::create_directories(folder_ / "program");
        fs::create_directories(folder_ / "kept");
        WriteAll(folder_ / "kept" / "real.txt", "the previous list");
        for (const auto& [name, to] : c.links) {
            fs::create_symlink(to[0] == '@' ? Folder() + to.substr(1) : to, folder_ / name);
        }
        const SaveOutcome out = SaveGameList(list, Folder() + "/program", "GB", true);
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved) << c.label << " " << Reason(out);
        EXPECT_EQ(out.error, std::nullopt) << c.label;
        EXPECT_EQ(out.path, JoinPath(Folder() + "/program", "list.txt")) << c.label;
        EXPECT_EQ(ReadAll(folder_ / c.file), expected) << c.label;
        std::set<std::string> program, kept{"real.txt", fs::path(c.file).filename().string()};
        for (const auto& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(folder_ / link.first)) << c.label;
            program.insert(fs::path(link.first).filename().string());
        }
        EXPECT_EQ(FilesIn(folder_ / "program"), program) << c.label;
        EXPECT_EQ(FilesIn(folder_ / "kept"), kept) << c.label;
    }
}

// The new list is readable by whom the old one was, and stays its owner's where the
// system lets the export give it away (as root here); a first list is made as any
// new file is, by the umask.
TEST_F(SaveGameListTest, TheListKeepsTheModeAndOwnerOfTheOneItReplaces) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* label;
        std::optional<mode_t> mode;  // of the list replaced; none for a first list
        bool linked;
        mode_t expected;
    } cases[] = {
        {"0640", 0640, false, 0640},
        {"0600", 0600, false, 0600},
        {"0666", 0666, false, 0666},
        {"setgid 02660", 02660, false, 02660},
        {"0640 behind a link", 0640, true, 0640},
        {"a first list", std::nullopt, false, 0644},
    };
    const mode_t oldMask = ::umask(022);
    for (const auto& c : cases) {
        fs::remove_all(folder_ / "program");
        fs::create_directories(folder_ / "program");
        const fs::path file = folder_ / "program" / (c.linked ? "real.txt" : "list.txt");
        if (c.mode) {
            WriteAll(file, "the previous list");
            ASSERT_EQ(::chmod(file.c_str(), *c.mode), 0);
            if (root) {
                ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
            }
        }
        if (c.linked) {
            fs::create_symlink("real.txt", folder_ / "program" / "list.txt");
        }
        const SaveOutcome out = SaveGameList(SmallList(), Folder() + "/program", "GB", true);
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved) << c.label << " " << Reason(out);
        EXPECT_EQ(ReadAll(file), ExpectedCsv(kPokemonCp932)) << c.label;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.label;
        if (root && c.mode) {
            EXPECT_EQ(st.st_uid, 1234u) << c.label;
            EXPECT_EQ(st.st_gid, 5678u) << c.label;
        }
        EXPECT_EQ(FilesIn(folder_ / "program").size(), c.linked ? 2u : 1u) << c.label;
    }
    ::umask(oldMask);
}

// A temporary name that is taken (by a file or by a link leading elsewhere, as a
// writer that died or another user may leave) is never written: the export passes
// over it to a new name, and whatever stood there stays as it was.
TEST_F(SaveGameListTest, TheTemporaryFileIsAlwaysANewOne) {
    const RomList list = SmallList();
    for (const bool link : {false, true}) {
        fs::remove_all(folder_ / "program");
        fs::remove_all(folder_ / "elsewhere");
        fs::create_directories(folder_ / "program");
        fs::create_directories(folder_ / "elsewhere");
        WriteAll(folder_ / "elsewhere" / "victim.txt", "not the list's");
        WriteAll(folder_ / "program" / "list.txt", "the previous list");
        std::vector<std::string> asked;
        const SaveOutcome out =
            SaveGameList(list, Folder() + "/program", "GB", true, [&](const std::string& path) {
                asked.push_back(path);
                if (asked.size() == 1) {
                    if (link) {
                        fs::create_symlink(folder_ / "elsewhere" / "victim.txt", path);
                    } else {
                        WriteAll(path, "someone else's");
                    }
                }
                return std::optional<int>();
            });
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved) << link << " " << Reason(out);
        ASSERT_EQ(asked.size(), 2u) << link;
        EXPECT_NE(asked[0], asked[1]) << link;
        const fs::path list = folder_ / "program" / "list.txt";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(list))) << link;
        EXPECT_EQ(ReadAll(list), ExpectedCsv(kPokemonCp932)) << link;
        EXPECT_EQ(ReadAll(folder_ / "elsewhere" / "victim.txt"), "not the list's") << link;
        EXPECT_EQ(link ? fs::is_symlink(asked[0]) : ReadAll(asked[0]) == "someone else's", true)
            << link;
        EXPECT_EQ(FilesIn(folder_ / "program"),
                  (std::set<std::string>{"list.txt", fs::path(asked[0]).filename().string()}))
            << link;
    }
}

// Saves on many threads at once never name the same temporary file: each name is
// asked for once. Every creation is refused as taken, so that each save runs through
// all its names as fast as they can be made.
TEST_F(SaveGameListTest, SavesOnManyThreadsNeverShareATemporaryName) {
    constexpr int kThreads = 8;
    constexpr int kSaves = 300;
    std::mutex mutex;
    std::set<std::string> named;
    std::size_t asked = 0;
    const CreateTemporaryFile taken = [&](const std::string& path) {
        const std::lock_guard lock(mutex);
        named.insert(path);
        ++asked;
        return std::optional<int>(EEXIST);
    };
    std::vector<std::thread> savers;
    for (int t = 0; t < kThreads; ++t) {
        savers.emplace_back([&] {
            for (int i = 0; i < kSaves; ++i) {
                SaveFileBytes(Path("list.txt"), "bytes", taken);
            }
        });
    }
    for (std::thread& saver : savers) {
        saver.join();
    }
    ASSERT_GT(asked, std::size_t{kThreads * kSaves});
    EXPECT_EQ(named.size(), asked) << asked - named.size() << " names were made twice";
    EXPECT_EQ(FilesIn(folder_), std::set<std::string>{});
}

TEST_F(SaveGameListTest, ALinkThatLeadsToItselfIsAFailure) {
    fs::create_symlink("list.txt", folder_ / "list.txt");
    const SaveOutcome out = SaveGameList(SmallList(), Folder(), "GB", true);
    EXPECT_EQ(out.kind, SaveOutcome::Kind::Failed);
    ASSERT_TRUE(out.error.has_value());
    EXPECT_EQ(out.error->path, JoinPath(Folder(), "list.txt"));
    EXPECT_EQ(out.error->reason, SystemReason(ELOOP));
    EXPECT_EQ(FilesIn(folder_), (std::set<std::string>{"list.txt"}));
}

// A list its owner may not write was protected by the user: it is refused with that
// reason and left as it was, whoever runs the export (these tests run as root).
TEST_F(SaveGameListTest, AReadOnlyListIsNeverReplaced) {
    const struct {
        fs::perms perms;
        bool linked;
        bool refused;
    } cases[] = {
        {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false, true},
        {fs::perms::owner_read | fs::perms::group_all | fs::perms::others_all, false, true},
        {fs::perms::owner_read, true, true},
        {fs::perms::owner_read | fs::perms::owner_write, false, false},
        {fs::perms::owner_write, true, false},
    };
    const RomList list = SmallList();
    for (const auto& c : cases) {
        fs::remove_all(folder_ / "program");
        fs::create_directories(folder_ / "program");
        const fs::path file = folder_ / "program" / (c.linked ? "real.txt" : "list.txt");
        WriteAll(file, "the previous list");
        if (c.linked) {
            fs::create_symlink("real.txt", folder_ / "program" / "list.txt");
        }
        fs::permissions(file, c.perms);
        const SaveOutcome out = SaveGameList(list, Folder() + "/program", "GB", true);
        const auto label = static_cast<int>(c.perms);
        fs::permissions(file, fs::perms::owner_all);
        EXPECT_EQ(FilesIn(folder_ / "program").size(), c.linked ? 2u : 1u) << label;
        if (c.refused) {
            EXPECT_EQ(out.kind, SaveOutcome::Kind::Failed) << label;
            EXPECT_EQ(out.error,
                      (Error{Failure::Protected, JoinPath(Folder() + "/program", "list.txt"), ""}))
                << label;
            EXPECT_EQ(ReadAll(file), "the previous list") << label;
        } else {
            EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved) << label;
            EXPECT_EQ(ReadAll(file), ExpectedCsv(kPokemonCp932)) << label;
        }
    }
}

// A folder that takes no new file (no write permission, a read-only mount) but
// lets its list be written: the list is written over in place, the same file.
// As root no such folder can be made, so the temporary file's creation is refused.
TEST_F(SaveGameListTest, AFolderThatRefusesNewFilesHasItsListWrittenInPlace) {
    const struct {
        int err;
        bool listExists;
        bool inPlace;
    } cases[] = {
        {EACCES, true, true},  {EPERM, true, true},    {EROFS, true, true},
        {ENOSPC, true, false}, {EACCES, false, false},
    };
    const RomList list = SmallList();
    for (const auto& c : cases) {
        fs::remove(folder_ / "list.txt");
        if (c.listExists) {
            WriteAll(folder_ / "list.txt", "the previous list");
        }
        struct stat before {};
        ::stat((folder_ / "list.txt").c_str(), &before);
        std::vector<std::string> asked;
        const SaveOutcome out =
            SaveGameList(list, Folder(), "GB", true, [&](const std::string& path) {
                asked.push_back(path);
                return std::optional<int>(c.err);
            });
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(fs::path(asked[0]).parent_path(), folder_);
        if (c.inPlace) {
            EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved) << c.err;
            EXPECT_EQ(ReadAll(folder_ / "list.txt"), ExpectedCsv(kPokemonCp932)) << c.err;
            struct stat after {};
            ::stat((folder_ / "list.txt").c_str(), &after);
            EXPECT_EQ(after.st_ino, before.st_ino) << c.err;
        } else {
            EXPECT_EQ(out.kind, SaveOutcome::Kind::Failed) << c.err;
            EXPECT_EQ(out.error, (Error{Failure::Create, JoinPath(Folder(), "list.txt"),
                                        SystemReason(c.err)}));
            EXPECT_EQ(fs::exists(folder_ / "list.txt"), c.listExists);
            if (c.listExists) {
                EXPECT_EQ(ReadAll(folder_ / "list.txt"), "the previous list");
            }
        }
        EXPECT_EQ(FilesIn(folder_).size(), c.listExists ? 1u : 0u) << c.err;
    }
}

// The same with a folder that really refuses new files, where the system lets one
// be made (not as root).
TEST_F(SaveGameListTest, AFolderWithoutWritePermissionHasItsListWrittenInPlace) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser may create files in any folder";
    }
    fs::create_directories(folder_ / "program");
    WriteAll(folder_ / "program" / "list.txt", "the previous list");
    fs::permissions(folder_ / "program", fs::perms::owner_read | fs::perms::owner_exec);
    const SaveOutcome out = SaveGameList(SmallList(), Folder() + "/program", "GB", true);
    fs::permissions(folder_ / "program", fs::perms::owner_all);
    EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved) << Reason(out);
    EXPECT_EQ(ReadAll(folder_ / "program" / "list.txt"), ExpectedCsv(kPokemonCp932));
    EXPECT_EQ(FilesIn(folder_ / "program"), (std::set<std::string>{"list.txt"}));
}

// A pipe or a device named as the file (a FIFO, /dev/null, a shell's /dev/fd/N) is
// written to as it is and stays what it is: a rename would put a plain file in its
// place, which for /dev/null run as root breaks the system. A pipe nobody reads is
// a failure at once, never a wait.
TEST_F(SaveGameListTest, APipeOrADeviceIsWrittenToAndStays) {
    const fs::path pipe = folder_ / "fixdat.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string bytes = "<datafile/>\n";

    // Opened for reading and writing, the pipe has a reader that never blocks.
    const int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const SaveOutcome read = SaveFileBytes(pipe.string(), bytes);
    EXPECT_EQ(read.kind, SaveOutcome::Kind::Saved) << Reason(read);
    std::string got(64, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    EXPECT_EQ(got.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), bytes);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));

    const SaveOutcome unread = SaveFileBytes(pipe.string(), bytes);
    EXPECT_EQ(unread.kind, SaveOutcome::Kind::Failed);
    EXPECT_EQ(unread.error, (Error{Failure::Create, pipe.string(), SystemReason(ENXIO)}));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    EXPECT_EQ(FilesIn(folder_), (std::set<std::string>{"fixdat.xml"}));
}
#endif

}  // namespace
}  // namespace zider
