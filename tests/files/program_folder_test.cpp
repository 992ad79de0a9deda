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
