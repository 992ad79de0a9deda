/*
 * Builds a folder of plain files, symbolic links, a hard link and a fifo, registers some paths
 * with an InputGuard as named or read, then asks InputAt about a table of output paths. A match
 * must come back in the spelling the input was registered under, not the one asked about; no match
 * gives nullopt.
 */
#include "files/input_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder_test.h"

namespace zider {
namespace {

namespace fs = std::filesystem;

class InputGuardTest : public test::TempFolderTest {};

// Every way a name can lead to an input, and names that lead elsewhere or take bytes
// without replacing a file.
TEST_F(InputGuardTest, KnowsAnInputByItsFileAndAMissingOneByItsName) {
    test::WriteAll(folder_ / "named.dat", "named");
    fs::create_directories(folder_ / "sub");
    test::WriteAll(folder_ / "sub" / "read.gb", "read");
    test::WriteAll(folder_ / "other.xml", "other");
    fs::create_symlink(folder_ / "named.dat", folder_ / "link.xml");
    fs::create_symlink(folder_ / "link.xml", folder_ / "link-to-link.xml");
    // No link resolution turns hard.xml into sub/read.gb, so only comparing the files themselves
    // can match the two.
    fs::create_hard_link(folder_ / "sub" / "read.gb", folder_ / "hard.xml");
    // Stop here on failure: a fifo that was never made would be matched by name, as absent.dat is,
    // and its nullopt case would mislead.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);

    InputGuard guard;
    guard.AddNamed(Path("named.dat"));
    guard.AddNamed(Path("absent.dat"));
    guard.AddNamed(Path("fifo"));
    guard.AddRead((folder_ / "sub" / "read.gb").string());
    guard.AddRead(Path("read-but-absent.gb"));

    const std::string read = (folder_ / "sub" / "read.gb").string();
    // Each pair is the output path asked about, then the input expected.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {Path("named.dat"), Path("named.dat")},
        {(folder_ / "sub" / ".." / "named.dat").string(), Path("named.dat")},
        {Path("link.xml"), Path("named.dat")},
        {Path("link-to-link.xml"), Path("named.dat")},
        {read, read},
        {Path("hard.xml"), read},
        {Path("absent.dat"), Path("absent.dat")},
        {(folder_ / "sub" / ".." / "absent.dat").string(), Path("absent.dat")},
        {Path("other.xml"), std::nullopt},
        {Path("new.xml"), std::nullopt},
        {Path("read-but-absent.gb"), std::nullopt},  // known by its file alone
        {Path("fifo"), std::nullopt},
        {"/dev/null", std::nullopt},
    };
    for (const auto& [output, input] : cases) {
        EXPECT_EQ(guard.InputAt(output), input) << output;
    }
}

}  // namespace
}  // namespace zider
