#include "files/program_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/temp_folder_test.h"

namespace zider {
namespace {

namespace fs = std::filesystem;

TEST(FolderOfExecutable, CutsAtTheLastSeparatorAndKeepsARoot) {
    const struct {
        std::string executable;
        std::string folder;
    } cases[] = {
        {"/opt/zider/zider5", "/opt/zider"},
        {"/zider5", "/"},
        {"/a/b\xFF\xFE/zider5", "/a/b\xFF\xFE"},
        {"zider5", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOfExecutable(c.executable), c.folder) << c.executable;
    }
}

// The XDG rule by the values' bytes: a relative or empty value is as if unset, a
// name that is not text stays as it is, and without any home there is no folder.
TEST(DataHome, TheFirstAbsoluteOfTheVariablesAndTheAccount) {
    const struct {
        std::string xdg, home, account;
        std::string expected;
    } cases[] = {
        {"/x/data", "/home/u", "/home/acct", "/x/data"},
        {"/x/data/", "/home/u", "", "/x/data"},
        {"/x/\x82\xA0\xFF", "", "", "/x/\x82\xA0\xFF"},
        {"", "/home/u", "/home/acct", "/home/u/.local/share"},
        {"relative/data", "/home/u", "", "/home/u/.local/share"},
        {"", "/home/\xFF/", "", "/home/\xFF/.local/share"},
        {"", "", "/home/acct", "/home/acct/.local/share"},
        {"", "relative", "/home/acct", "/home/acct/.local/share"},
        {"", "/", "", "/.local/share"},
        {"relative", "relative", "relative", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DataHome(c.xdg, c.home, c.account), c.expected)
            << c.xdg << " | " << c.home << " | " << c.account;
    }
}

#ifdef __unix__
class InstalledCopyTest : public test::TempFolderTest {};

// The rule over real folders under a prefix named with bytes that are not UTF-8:
// an executable in bin beside the mark of its own prefix, and nothing else.
TEST_F(InstalledCopyTest, IsABinFolderBesideTheMarkOfItsPrefix) {
    const std::string mark(InstalledMark());
    const struct {
        const char* label;
        std::string executableFolder;  // under the prefix
        std::string mark;              // under the prefix; empty: none
        bool symbolicLink;             // the mark a link to a file elsewhere
        bool installed;
    } cases[] = {
        {"an install", "bin", mark, false, true},
        {"a folder ending in separators", "bin//", mark, false, true},
        {"the mark a link to a file", "bin", mark, true, true},
        {"no mark", "bin", "", false, false},
        {"the mark of another prefix", "opt/bin", mark, false, false},
        {"not a bin folder", "games", mark, false, false},
        {"a folder in the mark's place", "bin", mark + "/", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path prefix = Folder() + "/" + std::to_string(n++) + "\xFF\x82\xA0";
        fs::create_directories(prefix / c.executableFolder);
        if (c.mark.ends_with('/')) {
            fs::create_directories(prefix / c.mark);
        } else if (!c.mark.empty()) {
            fs::create_directories((prefix / c.mark).parent_path());
            if (c.symbolicLink) {
                test::WriteAll(prefix / "elsewhere", std::string_view("x"));
                fs::create_symlink(prefix / "elsewhere", prefix / c.mark);
            } else {
                test::WriteAll(prefix / c.mark, std::string_view("x"));
            }
        }
        EXPECT_EQ(IsInstalledCopy((prefix / c.executableFolder).string()), c.installed) << c.label;
    }
}

#endif

#ifdef __unix__
// The process's own: HOME unset takes the home of the user database, never a folder
// under the root, and XDG_DATA_HOME's bytes stand.
TEST(UserDataHome, ReadsTheVariablesAndTheUserDatabase) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
    const std::string account = AccountHome();
    ASSERT_FALSE(account.empty()) << "the user database gives this user no home";
    ASSERT_EQ(account.front(), '/');
    const struct {
        const char* xdg;  // null: unset
        const char* home;
        std::string expected;
    } cases[] = {
        {nullptr, nullptr, account + "/.local/share"},
        {nullptr, "", account + "/.local/share"},
        {"relative", nullptr, account + "/.local/share"},
        {"/data\x82\xA0\xFF", nullptr, "/data\x82\xA0\xFF"},
        {nullptr, "/elsewhere", "/elsewhere/.local/share"},
    };
    for (const auto& c : cases) {
        c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(UserDataHome(), c.expected)
            << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
    savedXdg ? ::setenv("XDG_DATA_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}
#endif

#ifdef __linux__
class ExecutableFolderTest : public test::TempFolderTest {};

// A copy of a small program run from a folder whose name is not valid UTF-8 (a
// Shift_JIS name, say): the folder it is told is that folder's own bytes.
TEST_F(ExecutableFolderTest, IsTheFolderOfTheRunningCopyByItsBytes) {
    const fs::path helper = fs::path(ZIDER_BIN_DIR) / "zider_print_program_folder";
    const std::string folder = Folder() + "/prog\xFF\xFE-folder";
    fs::create_directory(folder);
    const fs::path copy = fs::path(folder) / "print";
    fs::copy_file(helper, copy);
    const fs::path out = Folder() + "/out";
    const std::string cmd = "'" + copy.string() + "' >'" + out.string() + "'";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    EXPECT_EQ(test::ReadAll(out), folder);
}
#endif

}  // namespace
}  // namespace zider
