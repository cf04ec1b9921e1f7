// The file-distribution messages byte for byte, their readers' limits, the upload name and
// the pacing of pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes_fixture.h"
#include "filedist/FileMessages.h"

using namespace filedist;

namespace {

Bytes Hex(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<BYTE>(v));
    return out;
}

using testbytes::Cat;

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The relay head of a notice from member 0x0A to the whole class with the given inner word.
Bytes NoticeHead(int sub) {
    return Hex({0x00, 0x00, 0x23, 0x01, 0xFD, 0xFF, 0xFF, 0xFF, 0x0A, 0,
                0,    0,    sub,  0x16, 0x31, 0x01, 0x0A, 0,    0,    0});
}

struct LayoutCase {
    const char* what;
    Bytes built;
    Bytes expected;
};

TEST(FileMessagesTest, LayoutsAreByteExact) {
    const BYTE data[] = {0xAA, 0xBB, 0xCC};
    const WORD indexes[] = {1, 0x0203};
    const FileInfo info{0x11223344, "t\\f.txt", 1600, 2};
    const LayoutCase cases[] = {
        {"upload request", BuildUploadRequest("t\\f.txt", 1600, true, 4),
         Cat({Hex({0x00, 0x16, 0x21, 0x01, 7, 0, 0, 0}), Text("t\\f.txt"),
              Hex({0x40, 0x06, 0, 0, 1, 4})})},
        {"upload piece", BuildUploadPiece(7, 800, data),
         Hex({0x01, 0x16, 0x21, 0x01, 7, 0, 0, 0, 0x20, 0x03, 0, 0, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC})},
        {"upload end", BuildUploadEnd(0x0102), Hex({0x02, 0x16, 0x21, 0x01, 0x02, 0x01, 0, 0})},
        {"upload stop", BuildUploadStop(9), Hex({0x03, 0x16, 0x21, 0x01, 9, 0, 0, 0})},
        {"re-request", BuildRerequest(5, indexes),
         Hex({0x06, 0x16, 0x31, 0x01, 5, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0x03, 0x02})},
        {"info notice", BuildInfoNotice(0x0A, info),
         Cat({NoticeHead(0), Hex({0x44, 0x33, 0x22, 0x11, 7, 0, 0, 0}), Text("t\\f.txt"),
              Hex({0x40, 0x06, 0, 0, 2})})},
        {"end notice", BuildEndNotice(0x0A, info),
         Cat({NoticeHead(5), Hex({0x44, 0x33, 0x22, 0x11, 7, 0, 0, 0}), Text("t\\f.txt"),
              Hex({0x40, 0x06, 0, 0, 2})})},
        {"stop notice", BuildStopNotice(0x0A, 3), Cat({NoticeHead(3), Hex({3, 0, 0, 0})})},
        {"pages notice", BuildPagesNotice(0x0A, PagesNotice{4, "a\\p.kvz", 2}),
         Cat({NoticeHead(8), Hex({4, 0, 0, 0, 7, 0, 0, 0}), Text("a\\p.kvz"), Hex({2, 0, 0, 0})})},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, c.built);
    }
}

TEST(FileMessagesTest, ReRequestNamesAtMost501Pieces) {
    std::vector<WORD> many(600);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<WORD>(i);
    const Bytes message = BuildRerequest(1, many);
    EXPECT_EQ(12u + 2 * 501, message.size());
    EXPECT_EQ(501, message[8] | message[9] << 8);
    EXPECT_EQ(500, message[12 + 2 * 500] | message[13 + 2 * 500] << 8);
}

TEST(FileMessagesTest, ReadersTakeWhatTheBuildersWrite) {
    const FileInfo info{77, "login\\123name.doc", 10'000'000, 3};
    const Bytes notice = BuildEndNotice(1, info);
    // The body a receiver is handed after its sender id: from offset 20.
    const auto parsed = ParseFileInfo(std::span<const BYTE>(notice).subspan(20));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(77u, parsed->fileId);
    EXPECT_EQ(info.name, parsed->name);
    EXPECT_EQ(10'000'000u, parsed->size);
    EXPECT_EQ(3, parsed->mode);

    const BYTE piece[] = {0x16, 0, 0, 0, 0x20, 0x03, 0, 0, 2, 0, 0, 0, 'h', 'i'};
    const auto p = ParsePiece(piece);
    ASSERT_TRUE(p);
    EXPECT_EQ(0x16u, p->fileId);
    EXPECT_EQ(800u, p->offset);
    EXPECT_EQ(2u, p->data.size());

    const BYTE accepted[] = {0, 5, 0, 0, 0};
    const BYTE already[] = {2};
    EXPECT_EQ(5u, ParseUploadReply(accepted)->fileId);
    EXPECT_EQ(kReplyAlreadyThere, ParseUploadReply(already)->status);
    const BYTE acceptedShort[] = {0, 5};
    EXPECT_FALSE(ParseUploadReply(acceptedShort));
}

TEST(FileMessagesTest, HostileBodiesAreRefused) {
    Bytes longName = Hex({1, 0, 0, 0, 0xE9, 0x03, 0, 0});  // name length 1001
    longName.resize(longName.size() + 1001 + 5, 'n');
    Bytes exactName = Hex({1, 0, 0, 0, 0xE8, 0x03, 0, 0});  // 1000 is still taken
    exactName.resize(exactName.size() + 1000 + 5, 'n');
    EXPECT_FALSE(ParseFileInfo(longName));
    EXPECT_TRUE(ParseFileInfo(exactName));
    // A length that points far beyond the body.
    EXPECT_FALSE(ParseFileInfo(Hex({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})));
    EXPECT_FALSE(ParseFileInfo(Hex({1, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0})));  // no mode

    struct PieceCase {
        const char* what;
        Bytes body;
    } pieces[] = {
        {"empty piece", Hex({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"longer than a piece",
         Cat({Hex({1, 0, 0, 0, 0, 0, 0, 0, 0x21, 0x03, 0, 0}), Bytes(801, 'x')})},
        {"length beyond the body", Hex({1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 'a'})},
        {"no length", Hex({1, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const PieceCase& c : pieces) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ParsePiece(c.body));
    }

    // Package lists: a count above 1000 refuses the whole list; an over-long entry ends it.
    EXPECT_FALSE(ParsePackageList(Hex({0xE9, 0x03, 1, 0, 'a'})));
    const auto list = ParsePackageList(Cat({Hex({3, 0, 1, 0, 'a', 0x00, 0x04}), Bytes(1024, 'x')}));
    ASSERT_TRUE(list);
    EXPECT_EQ(std::vector<std::string>{"a"}, *list);
    const auto cut = ParsePackageList(Hex({5, 0, 2, 0, 'a', 'b'}));  // count larger than the body
    ASSERT_TRUE(cut);
    EXPECT_EQ(std::vector<std::string>{"ab"}, *cut);
}

TEST(FileMessagesTest, UploadNameIsMadeOfSafeParts) {
    EXPECT_EQ("teacher\\myhfile.htm", MakeUploadName("teacher", "my file.htm", false, 0, 99));
    EXPECT_EQ("teacher\\1234myhfile.htm", MakeUploadName("teacher", "my file.htm", true, 0, 1234));
    // A course package keeps its plain name even when distributed by multicast.
    EXPECT_EQ("teacher\\lesson.kvz", MakeUploadName("teacher", "lesson.kvz", true, 3, 1234));
    // Only the last 13 characters, and nothing that climbs out of a folder.
    EXPECT_EQ("vv\\namehhere.txt", MakeUploadName("..", "a long name here.txt", false, 0, 0));
}

TEST(FileMessagesTest, PiecesArePacedToTheRate) {
    EXPECT_EQ(12, PieceDelayMs(816, 512000, 0));
    EXPECT_EQ(24, PieceDelayMs(816, 512000, 256));   // 816 × 8000 / 262144
    EXPECT_EQ(12, PieceDelayMs(816, 512000, 1000));  // a limit above the speed changes nothing
    EXPECT_EQ(12, PieceDelayMs(816, 512000, -1));    // negative: no limit
    EXPECT_EQ(12, PieceDelayMs(816, 0, 0));          // no speed set: the default
    EXPECT_EQ(2u, PieceCount(1600));
    EXPECT_EQ(12500u, PieceCount(10'000'000));
    EXPECT_EQ(65536u, PieceCount(52'428'800));
}

}  // namespace
