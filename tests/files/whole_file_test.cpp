#include "files/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_folder_test.h"

namespace zider {
namespace {

class WholeFileTest : public test::TempFolderTest {};

// The limit is inclusive; a larger file is refused, a missing one or a folder told.
TEST_F(WholeFileTest, ReadsUpToTheLimitAndRefusesMore) {
    constexpr std::uint64_t kLimit = 40000;  // past the reader's own buffer
    for (const std::size_t size : {0u, 1u, 16384u, 16385u, 39999u, 40000u, 40001u, 100000u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        }
        const std::string path = Path("f.bin");
        test::WriteAll(path, bytes);
        const auto read = ReadWholeFile(path, kLimit);
        if (size <= kLimit) {
            ASSERT_TRUE(std::holds_alternative<std::string>(read));
            EXPECT_EQ(std::get<std::string>(read), bytes);
            EXPECT_LT(std::get<std::string>(read).capacity(), size + 64)
                << "holds about its bytes, no doubled buffer";
        } else {
            ASSERT_TRUE(std::holds_alternative<Error>(read));
            EXPECT_EQ(std::get<Error>(read), (Error{Failure::TooLarge, path, ""}));
        }
    }
    const auto missing = ReadWholeFile(Path("none"), kLimit);
    ASSERT_TRUE(std::holds_alternative<Error>(missing));
    EXPECT_EQ(std::get<Error>(missing).what, Failure::Missing);
    std::filesystem::create_directory(Path("folder"));
    const auto folder = ReadWholeFile(Path("folder"), kLimit);
    ASSERT_TRUE(std::holds_alternative<Error>(folder));
    EXPECT_EQ(std::get<Error>(folder).what, Failure::Folder);
}

// A file made for an editor: a missing one is made empty, one that is there keeps
// its bytes, and one that cannot be made is an error naming its path.
TEST_F(WholeFileTest, CreateFileUnlessPresentNeverTruncates) {
    const std::string kept = Path("kept.dat");
    test::WriteAll(kept, "a,b,c,d\r\n");
    EXPECT_EQ(CreateFileUnlessPresent(kept), std::nullopt);
    EXPECT_EQ(std::get<std::string>(ReadWholeFile(kept)), "a,b,c,d\r\n");

    const std::string made = Path("made.dat");
    EXPECT_EQ(CreateFileUnlessPresent(made), std::nullopt);
    EXPECT_EQ(std::get<std::string>(ReadWholeFile(made)), "");

    const std::string unmade = Path("no-folder/gb.dat");
    const auto error = CreateFileUnlessPresent(unmade);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->what, Failure::Create);
    EXPECT_EQ(error->path, unmade);
    EXPECT_FALSE(std::filesystem::exists(unmade));
}

}  // namespace
}  // namespace zider
