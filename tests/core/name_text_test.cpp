// Names as text: UTF-8 as it is, anything else as Windows-31J, no control character
// left, and each part of a path decided on its own.
#include <gtest/gtest.h>

#include <string>

#include "core/name_text.h"

namespace zider {
namespace {

TEST(NameText, Utf8OrWindows31JWithoutControls) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"plain.gb", "plain.gb"},
        {"テトリス.gb", "テトリス.gb"},
        {"\x82\xA0.gb", "あ.gb"},
        // "ソ" and "ポ" end in the bytes of '\' and '|'.
        {"\x83\x5C\x83\x7C.gb", "ソポ.gb"},
        {"\xB1\xB2.gb", "ｱｲ.gb"},
        {"ctl\x01\x1b[31m\r\nline.gb", "ctl\uFFFD\uFFFD[31m\uFFFD\uFFFDline.gb"},
        {"del\x7F.gb", "del\uFFFD.gb"},
        {"c1\xC2\x85\xC2\x9B.gb", "c1\uFFFD\uFFFD.gb"},  // NEL and CSI
        {"tab\t.gb", "tab\uFFFD.gb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameText(c.bytes), c.text) << c.bytes;
    }
}

TEST(NameText, EachPartOfAPathOnItsOwn) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"/home/ユーザー/\x82\xA0.gb", "/home/ユーザー/あ.gb"},
        {"/\x82\xA0/テ/\x83\x65.gb", "/あ/テ/テ.gb"},
        {"/a\nb/c.gb", "/a\uFFFDb/c.gb"},
        {"", ""},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathText(c.bytes), c.text) << c.bytes;
    }
}

TEST(NameText, ListsKeepTheTitleByte0x80ButNoLineBreak) {
    const struct {
        const char* text;
        const char* appended;
    } cases[] = {
        {"TITLE\xC2\x80", "TITLE\xC2\x80"},
        {"a\r\nb", "a\uFFFD\uFFFDb"},
        {"\x1b[0m", "\uFFFD[0m"},
        {"ok, fine", "ok, fine"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        AppendWithoutLineControls(out, c.text);
        EXPECT_EQ(out, std::string("x") + c.appended) << c.text;
    }
}

}  // namespace
}  // namespace zider
