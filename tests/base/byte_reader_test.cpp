#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteReaderTest, ReadsLittleEndianAndNetworkOrderFields) {
    const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                        0xFE, 0xFF, 0x0A, 0x0B, 0x0C, 0x0D, 0x1F, 0x90};
    ByteReader r(data);
    EXPECT_EQ(r.ReadU32(), 0x04030201u);
    EXPECT_EQ(r.ReadU16(), 0x0605u);
    EXPECT_EQ(r.ReadU8(), 0x07u);
    EXPECT_EQ(r.ReadI8(), 8);
    EXPECT_EQ(r.ReadI16(), -2);
    // Network-order fields keep the wire bytes in memory, as a socket address holds them.
    const std::uint32_t address = r.ReadNetU32();
    EXPECT_EQ(std::memcmp(&address, "\x0A\x0B\x0C\x0D", 4), 0);
    const std::uint16_t port = r.ReadNetU16();
    EXPECT_EQ(std::memcmp(&port, "\x1F\x90", 2), 0);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteReaderTest, ReadingPastTheEndFailsCleanlyAndStaysBad) {
    const Bytes data = {1, 2, 3};
    ByteReader r(data);
    EXPECT_EQ(r.ReadU16(), 0x0201u);
    EXPECT_EQ(r.ReadU32(), 0u);  // only one byte left
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Position(), 2u);  // the failed read did not move
    EXPECT_EQ(r.ReadU8(), 0u);    // bad stays bad, even where a byte is left
    EXPECT_TRUE(r.Rest().empty());
    std::uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(r.ReadBytes(out, 1));
    EXPECT_EQ(out[0], 9);
}

TEST(ByteReaderTest, SizesNearTheLimitsDoNotWrap) {
    const Bytes data(8, 0);
    ByteReader r(data);
    r.ReadU32();
    EXPECT_FALSE(r.Skip(SIZE_MAX));
    EXPECT_FALSE(r.Ok());
    ByteReader s(data);
    EXPECT_TRUE(s.ReadSpan(8).size() == 8);
    EXPECT_TRUE(s.ReadSpan(0).empty());
    EXPECT_TRUE(s.Ok());
    EXPECT_FALSE(s.Seek(9));
    ByteReader empty;
    EXPECT_TRUE(empty.Skip(0));
    EXPECT_EQ(empty.ReadU8(), 0u);
    EXPECT_FALSE(empty.Ok());
}

TEST(ByteReaderTest, CountsLargerThanTheMessageAreRefused) {
    struct Case {
        std::uint32_t count;
        std::size_t elementSize;
        std::size_t following;
        bool accepted;
    };
    const Case cases[] = {
        {0, 94, 0, true},         {1, 94, 94, true},          {2, 94, 187, false},
        {3, 4, 12, true},         {0xFFFFFFFF, 4, 16, false}, {0x40000001, 4, 4, false},
        {0xFFFFFFFF, 0, 0, true},  // zero-size elements take no room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ByteWriter w;
        w.WriteU32(c.count);
        w.WriteZeros(c.following);
        ByteReader r(w.Bytes());
        const auto count = r.ReadCount32(c.elementSize);
        EXPECT_EQ(count.has_value(), c.accepted);
        EXPECT_EQ(r.Ok(), c.accepted);
    }
    ByteWriter w;
    w.WriteU16(3);
    w.WriteZeros(5);
    ByteReader r(w.Bytes());
    EXPECT_FALSE(r.ReadCount16(2).has_value());
}

struct TextCase {
    std::string field;  // bytes of the wire field
    std::size_t fieldSize;
    std::string expected;
};

TEST(ByteReaderTest, FixedTextIsCutAtACharacterBoundaryAndTerminated) {
    const std::string thirtyTwo(32, 'x');
    // "é" is C3 A9, "中" is E4 B8 AD, "😀" is F0 9F 98 80.
    const TextCase cases[] = {
        {"abc", 32, "abc"},
        {thirtyTwo, 32, std::string(31, 'x')},  // no terminator on the wire: 31 kept
        {std::string(30, 'a') + "\xC3\xA9", 32, std::string(30, 'a')},  // é would need byte 32
        {std::string(29, 'a') + "\xC3\xA9" + "b", 32, std::string(29, 'a') + "\xC3\xA9"},
        {std::string(29, 'a') + "\xE4\xB8\xAD", 32, std::string(29, 'a')},
        {std::string(28, 'a') + "\xF0\x9F\x98\x80", 32, std::string(28, 'a')},
        {std::string(27, 'a') + "\xF0\x9F\x98\x80", 32, std::string(27, 'a') + "\xF0\x9F\x98\x80"},
        {std::string("ab\0cd", 5), 8, "ab"},                        // text ends at the first NUL
        {std::string(31, 'a') + "\x80", 32, std::string(31, 'a')},  // invalid byte: plain cut
        {"\x80\x80\x80\x80\x80", 4, "\x80\x80\x80"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string field = c.field;
        field.resize(c.fieldSize, '\0');
        ByteReader r(field.data(), field.size());
        EXPECT_EQ(r.ReadFixedText(c.fieldSize), c.expected);
        EXPECT_EQ(r.Position(), c.fieldSize);

        char out[32];
        std::memset(out, 'Z', sizeof out);
        ByteReader r2(field.data(), field.size());
        ASSERT_TRUE(r2.ReadFixedText(c.fieldSize, out, sizeof out));
        EXPECT_EQ(std::string(out), c.expected);

        // Written back, the text fills the field zero-padded and reads the same.
        ByteWriter w;
        w.WriteFixedText(c.field, c.fieldSize);
        ASSERT_EQ(w.Size(), c.fieldSize);
        EXPECT_EQ(w.Bytes().back(), 0);
        ByteReader r3(w.Bytes());
        EXPECT_EQ(r3.ReadFixedText(c.fieldSize), c.expected);
    }
}

TEST(ByteReaderTest, ASmallOutputBufferStillGetsAWholeCharacterAndATerminator) {
    const std::string field = std::string("ab\xC3\xA9") + std::string(28, '\0');
    char out[4];
    ByteReader r(field.data(), field.size());
    ASSERT_TRUE(r.ReadFixedText(32, out, sizeof out));
    EXPECT_STREQ(out, "ab");
    char record[8];
    SetFixedText(record, "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD");
    EXPECT_STREQ(record, "\xE4\xB8\xAD\xE4\xB8\xAD");
    EXPECT_EQ(FixedTextView(record), "\xE4\xB8\xAD\xE4\xB8\xAD");
}

TEST(ByteReaderTest, TextWithoutTerminatorStopsAtAnEmbeddedNul) {
    const std::string data("notice\0junk", 11);
    ByteReader r(data.data(), data.size());
    EXPECT_EQ(r.ReadText(11), "notice");
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteWriterTest, WritesWhatTheReaderReads) {
    ByteWriter w;
    w.WriteU8(0xAB);
    w.WriteU16(0x1234);
    w.WriteU32(0xDEADBEEF);
    w.WriteU64(0x0102030405060708ull);
    w.WriteI32(-5);
    w.WriteNetU16(0x901F);
    w.WriteText("hi");
    EXPECT_TRUE(w.PatchU32(1, 0x55667788));
    EXPECT_FALSE(w.PatchU32(w.Size() - 3, 0));
    EXPECT_FALSE(w.PatchU32(SIZE_MAX, 0));

    const Bytes expectedStart = {0xAB, 0x88, 0x77, 0x66, 0x55, 0xAD, 0xDE};
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), w.Bytes().begin()));
    ByteReader r(w.Bytes());
    r.Skip(5);
    EXPECT_EQ(r.ReadU16(), 0xDEADu);
    EXPECT_EQ(r.ReadU64(), 0x0102030405060708ull);
    EXPECT_EQ(r.ReadI32(), -5);
    EXPECT_EQ(r.ReadNetU16(), 0x901Fu);
    EXPECT_EQ(r.ReadText(2), "hi");
    EXPECT_TRUE(r.Ok());
}

}  // namespace
