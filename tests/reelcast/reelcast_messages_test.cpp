// The broadcast's messages byte for byte, and the one parser of both stream messages against
// short, unknown and lying bodies.
#include <gtest/gtest.h>

#include "reelcast/ReelcastMessages.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Relay(DWORD inner) {
    // 0x01230000, target 0xFFFFFFFD, sender 7, inner word, sender 7
    Bytes b = {0x00, 0x00, 0x23, 0x01, 0xFD, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(inner >> (8 * i)));
    for (BYTE x : {7, 0, 0, 0})
        b.push_back(x);
    return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ReelcastMessages, GoldenBytes) {
    EXPECT_EQ(reelcast::BuildControl(7, reelcast::kOpSeek, 0x01020304),
              Cat(Relay(0x01341300), {4, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(reelcast::BuildControl(7, reelcast::kOpPause, 0),
              Cat(Relay(0x01341300), {2, 0, 0, 0, 0}));
    const BYTE ext[5] = {'.', 'm', 'p', 'g', 0};
    const Bytes piece = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(
        reelcast::BuildHeadPiece(7, 0x600, 1, 9880952, 0x10, ext, piece),
        Cat(Relay(0x01141300), {5,    0x00, 0x06, 0, 0, 1,   3,   0,   0,   0, 0x78, 0xC5, 0x96,
                                0x00, 0x10, 0,    0, 0, '.', 'm', 'p', 'g', 0, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(reelcast::BuildHeadPiece(7, 0, 0, 0, 0, ext, piece).size(), 20u + 23u + 3u);
    EXPECT_EQ(reelcast::BuildDataPiece(7, 153600, piece),
              Cat(Relay(0x01141300), {6, 0x00, 0x58, 0x02, 0x00, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(reelcast::BuildClosed(7), Relay(0x01341200));
    EXPECT_EQ(reelcast::BuildOpened(7), Cat(Relay(0x01341201), {0, 0, 0, 0}));
}

TEST(ReelcastMessages, ParsesWhatIsBuilt) {
    const BYTE ext[5] = {'.', 'm', 'p', '3', 0};
    const Bytes piece(1536, 0x5A);
    const Bytes head = reelcast::BuildHeadPiece(7, 3072, 2, 5000, 77, ext, piece);
    auto p = reelcast::ParseStreamPacket({head.data() + 20, head.size() - 20});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, reelcast::StreamPacket::Kind::kHead);
    EXPECT_EQ(p->offset, 3072u);
    EXPECT_EQ(p->fileType, 2);
    EXPECT_EQ(p->length, 5000u);
    EXPECT_EQ(p->position, 77u);
    EXPECT_EQ(p->bytes.size(), 1536u);
    const Bytes data = reelcast::BuildDataPiece(7, 99, piece);
    p = reelcast::ParseStreamPacket({data.data() + 20, data.size() - 20});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, reelcast::StreamPacket::Kind::kData);
    EXPECT_EQ(p->offset, 99u);
    EXPECT_EQ(p->bytes.size(), 1536u);
    const Bytes ctl = reelcast::BuildControl(7, reelcast::kOpPlay, 0);
    p = reelcast::ParseStreamPacket({ctl.data() + 20, ctl.size() - 20});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, reelcast::StreamPacket::Kind::kControl);
    EXPECT_EQ(p->op, 1);
}

TEST(ReelcastMessages, DropsShortUnknownAndLyingBodies) {
    const struct {
        const char* what;
        Bytes body;
    } kCases[] = {
        {"empty", {}},
        {"op without its argument", {1, 0, 0, 0}},
        {"op 0", {0, 0, 0, 0, 0}},
        {"op 7", {7, 0, 0, 0, 0}},
        {"type 255", {255, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"head cut in its fixed part", {5, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"head with n past the body", Cat({5, 0, 0, 0, 0, 0, 4, 0, 0, 0}, Bytes(13 + 3, 0))},
        {"head with n of 2^32-1", Cat({5, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, Bytes(14, 0))},
        {"head of an unknown file type", Cat({5, 0, 0, 0, 0, 3, 1, 0, 0, 0}, Bytes(14, 0))},
        {"head with n 0", Cat({5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Bytes(13, 0))},
        {"data cut", {6, 0, 0, 0, 0, 1, 0}},
        {"data with n past the body", {6, 0, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3}},
        {"data with n 0", {6, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"data with a huge n", {6, 0, 0, 0, 0, 0, 0, 0, 0x80, 1}},
    };
    for (const auto& c : kCases)
        EXPECT_FALSE(reelcast::ParseStreamPacket(c.body)) << c.what;
}

}  // namespace
