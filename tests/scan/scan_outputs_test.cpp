// The lister's command line as a user meets it: outputs that would take the place of
// an input, the words of a usage error, operands it does not read and folders spelt
// with trailing separators.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scan/scan_run.h"
#include "support/archive_writer.h"
#include "support/dat_writer.h"
#include "support/files.h"
#include "support/rom_builder.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using namespace scan_test;

constexpr std::string_view kTryHelp = "Try 'zider5-scan --help' for more information.\n";

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Every input of one run, each kind once, and the files that lead to them.
class OutputOverInputTest : public ScanTest {
  protected:
    void SetUp() override {
        WriteAll(rom_, test::MakeRom(32768));
        fs::create_directories(folder_ / "roms");
        WriteAll(inFolder_, test::MakeRom(65536));
        WriteAll(dat_, test::DatText(test::DatKind::Logiqx,
                                     {{"Missing (World)", "m.gb", "32768", "12345678", {}, {}}}));
        WriteAll(second_, test::DatText(test::DatKind::ClrMamePro,
                                        {{"Other", "o.gb", "32768", "87654321", {}, {}}}));
        test::WriteArchive(pack_, test::ArchiveKind::ZipDeflated,
                           {{"packed.dat", Bytes(ReadAll(second_))}});
        WriteAll(userList_, "Name,CART,key,\r\n");
        fs::create_symlink(dat_, folder_ / "link.xml");
        fs::create_hard_link(second_, folder_ / "hard.xml");
        // Met only inside the folder operand: known by its inode once read.
        fs::create_hard_link(inFolder_, folder_ / "hard-rom.xml");
    }

    std::vector<std::string> Args(const std::string& fixdat) const {
        return {"--fixdat",    fixdat,
                "--dat",       dat_.string(),
                "--dat",       second_.string(),
                "--dat",       pack_.string(),
                "--userlist",  userList_.string(),
                rom_.string(), (folder_ / "roms").string()};
    }

    std::map<fs::path, std::string> Inputs() const {
        std::map<fs::path, std::string> bytes;
        for (const fs::path& p : {rom_, inFolder_, dat_, second_, pack_, userList_}) {
            bytes[p] = ReadAll(p);
        }
        return bytes;
    }

    const fs::path rom_ = folder_ / "a.gb";
    const fs::path inFolder_ = folder_ / "roms" / "c.gb";
    const fs::path dat_ = folder_ / "a.dat";
    const fs::path second_ = folder_ / "b.dat";
    const fs::path pack_ = folder_ / "dats.zip";
    const fs::path userList_ = folder_ / "gb.dat";
};

// By name, by a link, by a hard link, named or met in a folder: a usage error naming
// both, and no input touched. What is named is refused before anything is read.
TEST_F(OutputOverInputTest, IsAUsageErrorNamingBothAndWritesNothing) {
    struct Case {
        fs::path output;
        fs::path input;
        bool named;
    };
    const std::vector<Case> cases = {
        {dat_, dat_, true},
        {folder_ / "." / "a.dat", dat_, true},
        {folder_ / "link.xml", dat_, true},
        {second_, second_, true},
        {folder_ / "hard.xml", second_, true},
        {pack_, pack_, true},
        {userList_, userList_, true},
        {rom_, rom_, true},
        {inFolder_, inFolder_, false},
        {folder_ / "hard-rom.xml", inFolder_, false},
    };
    const std::map<fs::path, std::string> before = Inputs();
    for (const Case& c : cases) {
        const ScanResult r = Scan(Args(c.output.string()));
        EXPECT_EQ(r.status, 2) << c.output;
        EXPECT_TRUE(r.err.starts_with("zider5-scan: --fixdat " + c.output.string() +
                                      " would overwrite the input " + c.input.string() + "\n"))
            << r.err;
        EXPECT_TRUE(r.err.ends_with(kTryHelp)) << r.err;
        EXPECT_EQ(r.err.find("have"), std::string::npos) << "no holdings told: " << r.err;
        if (c.named) {
            EXPECT_EQ(r.out, "") << c.output;
        } else {
            EXPECT_EQ(Lines(r.out).size(), 4u) << "the rows are listed as they are read";
        }
        for (const auto& [input, bytes] : before) {
            EXPECT_TRUE(ReadAll(input) == bytes) << input << " changed, --fixdat " << c.output;
        }
        EXPECT_TRUE(fs::is_symlink(folder_ / "link.xml"));
    }
}

// A named input that is not there is still the name: the output is not made.
TEST_F(OutputOverInputTest, AnInputThatIsNotThereIsKnownByItsName) {
    const fs::path none = folder_ / "none.dat";
    const ScanResult r = Scan({"--dat", none.string(), "--fixdat", none.string(), rom_.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("would overwrite the input " + none.string()), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(none));
}

// A device takes the bytes and replaces nothing, and a new file beside the inputs is
// written as ever.
TEST_F(OutputOverInputTest, ADeviceOrANewFileIsWritten) {
    const ScanResult null = Scan(Args("/dev/null"));
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_NE(null.err.find(": have 0 of 1 games, 1 missing\n"), std::string::npos) << null.err;

    const fs::path fresh = folder_ / "roms" / "fix.xml";
    const ScanResult written = Scan(Args(fresh.string()));
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_NE(ReadAll(fresh).find("Missing (World)"), std::string::npos);
}

// As GNU tools tell it: the error, the usage line and where to read more, never the
// whole help; --help still shows it all.
TEST_F(ScanTest, AUsageErrorTellsTheUsageLineAndWhereToReadMore) {
    const ScanResult help = Scan({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::string usageLine = help.out.substr(0, help.out.find("\n\n") + 1);
    ASSERT_TRUE(usageLine.starts_with("usage: zider5-scan ")) << usageLine;
    EXPECT_NE(help.out.find("  --html "), std::string::npos);

    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no PATH given"},
        {{"--bogus", folder_.string()}, "unknown option --bogus"},
        {{"--jobs", "0", folder_.string()}, "--jobs takes a number from 1 to 256"},
        {{folder_.string(), "--dat"}, "--dat needs a FILE"},
    };
    for (const auto& [args, why] : cases) {
        const ScanResult r = Scan(args);
        EXPECT_EQ(r.status, 2) << why;
        EXPECT_EQ(r.out, "") << why;
        EXPECT_EQ(r.err, "zider5-scan: " + why + "\n" + usageLine + std::string(kTryHelp));
    }
}

// A file named that is neither a ROM nor an archive is told as skipped, no failure;
// the files a folder holds are chosen silently, as ever.
TEST_F(ScanTest, ANamedFileThatIsNoRomIsToldAsSkipped) {
    WriteAll(folder_ / "notes.txt", "not a ROM");
    WriteAll(folder_ / "x.gba", test::MakeRom(32768));
    WriteAll(folder_ / "a.gb", test::MakeRom(32768));
    fs::create_directories(folder_ / "folder.gb");
    const ScanResult r = Scan({(folder_ / "notes.txt").string(), (folder_ / "folder.gb").string(),
                               (folder_ / "x.gba").string(), (folder_ / "a.gb").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zider5-scan: " + (folder_ / "notes.txt").string() +
                         ": skipped, not a ROM file or archive\nzider5-scan: " +
                         (folder_ / "x.gba").string() + ": skipped, not a ROM file or archive\n");
    EXPECT_EQ(Lines(r.out).size(), 3u) << r.out;

    const ScanResult walked = Scan({folder_.string()});
    EXPECT_EQ(walked.status, 0);
    EXPECT_EQ(walked.err, "");
}

// "d/" and "d//" are the folder "d": its files are made as "d/name", and each is
// listed once however often its folder is named.
TEST_F(ScanTest, AFolderSpeltWithTrailingSeparatorsIsTheSameFolder) {
    const fs::path d = folder_ / "d";
    fs::create_directories(d / "s");
    WriteAll(d / "a.gb", test::MakeRom(32768));
    WriteAll(d / "s" / "b.gb", test::MakeRom(65536));
    const std::vector<std::vector<std::string>> cases = {
        {d.string() + "//"},
        {d.string(), d.string() + "/", d.string() + "///"},
        {d.string() + "/", (d / "s" / "b.gb").string(), d.string() + "//"},
    };
    for (const auto& operands : cases) {
        std::vector<std::string> args = {"--path"};
        args.insert(args.end(), operands.begin(), operands.end());
        const ScanResult r = Scan(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 4u) << r.out;
        EXPECT_EQ(LastField(lines[1]), (d / "a.gb").string());
        EXPECT_EQ(LastField(lines[2]), (d / "s" / "b.gb").string());
    }
}

}  // namespace
}  // namespace zider
