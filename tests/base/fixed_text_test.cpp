#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/FixedText.h"

namespace {

using namespace std::string_literals;

TEST(Utf8Test, CharacterLengthFollowsTheLeadByte) {
    const struct {
        unsigned char lead;
        std::size_t length;
    } cases[] = {
        {0x00, 1}, {'A', 1},  {0x7F, 1}, {0x80, 1}, {0xBF, 1},  // ASCII and continuation bytes
        {0xC3, 2}, {0xDF, 2}, {0xE4, 3}, {0xEF, 3}, {0xF0, 4},
        {0xF7, 4}, {0xF8, 1}, {0xFE, 1}, {0xFF, 1},  // no valid lead: one byte each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lead));
        EXPECT_EQ(Utf8CharLength(c.lead), c.length);
    }
}

TEST(Utf8Test, CutsNeverSplitACharacter) {
    // "é" is C3 A9, "中" is E4 B8 AD, "😀" is F0 9F 98 80.
    const struct {
        std::string text;
        std::size_t maxBytes;
        std::size_t cut;     // Utf8CutLength: NUL is an ordinary byte
        std::size_t prefix;  // Utf8PrefixLength: the text ends at its first NUL
    } cases[] = {
        {"", 0, 0, 0},
        {"abc", 5, 3, 3},
        {"abc", 2, 2, 2},
        {"a\xC3\xA9", 2, 1, 1},
        {"a\xC3\xA9", 3, 3, 3},
        {"\xE4\xB8\xAD\xE4\xB8\xAD", 5, 3, 3},
        {"\xE4\xB8\xAD\xE4\xB8\xAD", 2, 0, 0},
        {"\xF0\x9F\x98\x80x", 3, 0, 0},
        {"\xF0\x9F\x98\x80x", 4, 4, 4},
        {"ab\0cd"s, 4, 4, 2},
        {"ab\0\xC3\xA9"s, 4, 3, 2},
        {"\0abc"s, 3, 3, 0},
        // Bytes that are not valid UTF-8 count one each.
        {"ab\xC3x", 2, 2, 2},
        {"abc\xC3", 4, 4, 4},
        {"\x80\x80\x80\x80\x80", 3, 3, 3},
        {"\x80\x80\x80\x80\x80", 4, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.text) << " in " << c.maxBytes);
        EXPECT_EQ(Utf8CutLength(c.text, c.maxBytes), c.cut);
        EXPECT_EQ(Utf8PrefixLength(c.text, c.maxBytes), c.prefix);
    }
}

}  // namespace
