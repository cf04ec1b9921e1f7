#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "config/PathHelpers.h"
#include "protocol/SafeFileName.h"

namespace {

struct SafeCase {
    std::string name;
    std::string expected;
};

TEST(SafeFileNameTest, NamesBecomeTheirShortSafeForm) {
    const SafeCase cases[] = {
        {"my file.htm", "myhfile.htm"},
        {"a-b_c+d.doc", "aubucsd.doc"},
        {"Physics lesson 12.ppt", "lessonh12.ppt"},  // last 13 characters, extension kept
        {"\xD6", "r"},                               // a byte of a double-byte character
        {"Teacher.01", "Teacher.01"},                // letters, digits, dots: unchanged
        {"ABCxyz", "ABCxyz"},                        // case kept
        {" ", "h"},                                  // a blank is always h
        {"1234567890123", "1234567890123"},          // 13: kept whole
        {"X1234567890123", "1234567890123"},         // 14: the first one goes
        {"dir/../../etc", "dirw..w..wetc"},          // separators replaced: '/' is 47 -> w
        {"C:\\x", "Cirx"},                           // ':' is 58 -> i, '\' is 92 -> r
        {std::string("\xFF\x80", 2), "bd"},          // -1 -> b, -128 -> d
        {std::string("ab\0cd", 5), "ab"},            // the name ends at its NUL
    };
    for (const SafeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeSafeFileName(c.name), c.expected);
        char out[kSafeFileNameBufferSize];
        MakeSafeFileName(c.name.c_str(), out);
        EXPECT_EQ(std::string(out), c.expected);
    }
}

TEST(SafeFileNameTest, EveryByteBecomesALetterDigitOrDot) {
    for (int c = 1; c < 256; ++c) {
        SCOPED_TRACE(c);
        const char ch = static_cast<char>(c);
        const std::string safe = MakeSafeFileName(std::string("pre") + ch + "post");
        ASSERT_EQ(safe.size(), 8u);
        const char m = safe[3];
        const bool kept = std::isalnum(static_cast<unsigned char>(ch)) || ch == '.';
        if (kept && c < 128) {
            EXPECT_EQ(m, ch);
        } else {
            EXPECT_TRUE(m >= 'a' && m <= 'y');  // replacements never reach z
        }
    }
}

TEST(SafeFileNameTest, DotsAndEmptyNamesNeverNameAFolderEntryBadly) {
    EXPECT_EQ(MakeSafeFileName("."), "v");
    EXPECT_EQ(MakeSafeFileName(".."), "vv");
    EXPECT_EQ(MakeSafeFileName("..."), "...");  // an ordinary name
    EXPECT_EQ(MakeSafeFileName(""), "");
    for (const char* name : {".", "..", "x/..", "/", "\\..", "a b", "\xD6\xD0"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsPlainFileName(MakeSafeFileName(name)));
    }

    const std::filesystem::path base = "/data/Quorvel";
    EXPECT_EQ(SafeFolderUnder(base, "."), base / "v");
    EXPECT_EQ(SafeFolderUnder(base, ".."), base / "vv");
    EXPECT_EQ(SafeFolderUnder(base, "student 1"), base / "studenth1");
    EXPECT_FALSE(SafeFolderUnder(base, "").has_value());
    EXPECT_FALSE(SafeFolderUnder(base, std::string("\0abc", 4)).has_value());
}

}  // namespace
