// A test fixture with a temporary folder of its own: made before the test, removed
// after it, whatever the test left in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "support/files.h"

namespace zider::test {

class TempFolderTest : public ::testing::Test {
  protected:
    TempFolderTest() : temp_(Label()) {}

    std::string Folder() const { return folder_.string(); }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // Writes the file name in the folder; its path.
    std::string Write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        WriteAll(folder_ / name, bytes);
        return Path(name);
    }

  private:
    static std::string Label() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string("zider-") + info->test_suite_name() + "." + info->name();
    }

    TempFolder temp_;

  protected:
    const std::filesystem::path& folder_ = temp_.Root();
};

}  // namespace zider::test
