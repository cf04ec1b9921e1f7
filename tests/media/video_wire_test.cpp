// The camera video messages byte for byte, and the receiver bounds of VIDEO_FRAME.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/VideoFrame.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(VideoWire, FrameThroughTheServerGoesToTheCastersGroup) {
    const Bytes data = {0xAA, 0xBB};
    std::size_t header = 0;
    const Bytes m =
        video::BuildVideoFrameMessage(true, 0x12, video::kCodecMpeg4, 176, 144, data, &header);
    const Bytes expected = {0x00, 0x00, 0x23, 0x01,  // relay to a group
                            0x00, 0x12, 0x00, 0x00,  // the caster's group: id << 8
                            0x12, 0x00, 0x00, 0x00,  // sender
                            0x00, 0x02, 0x04, 0x01,  // VIDEO_FRAME
                            0x12, 0x00, 0x00, 0x00,  // sender again
                            0x01, 0xB0, 0x00, 0x90, 0x00, 0xAA, 0xBB};
    EXPECT_EQ(m, expected);
    EXPECT_EQ(header, 20u);
}

TEST(VideoWire, FrameStraightToOneViewerHasTheDirectHeader) {
    const Bytes data = {0x01};
    std::size_t header = 0;
    const Bytes m =
        video::BuildVideoFrameMessage(false, 0x0304, video::kCodecJpeg, 640, 480, data, &header);
    const Bytes expected = {0x00, 0x02, 0x04, 0x01, 0x04, 0x03, 0x00,
                            0x00, 0x05, 0x80, 0x02, 0xE0, 0x01, 0x01};
    EXPECT_EQ(m, expected);
    EXPECT_EQ(header, 8u);
}

TEST(VideoWire, ViewRequestIsThirteenBytesWithTheAddressAsHeld) {
    video::ViewRequest r;
    r.width = 176;
    r.height = 144;
    r.codec = 1;
    r.fps = 10;
    r.quality = 50;
    const BYTE ip[4] = {127, 0, 0, 1};  // network order as held
    std::memcpy(&r.ip, ip, 4);
    r.port = 5001;
    const Bytes b = video::BuildViewRequestBody(r);
    const Bytes expected = {0xB0, 0x00, 0x90, 0x00, 0x01, 0x0A, 0x32, 127, 0, 0, 1, 0x89, 0x13};
    EXPECT_EQ(b, expected);
    auto back = video::ParseViewRequest(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ip, r.ip);
    EXPECT_EQ(back->port, 5001);
    EXPECT_EQ(back->quality, 50);
    EXPECT_FALSE(video::ParseViewRequest(std::span<const BYTE>(b).first(12)));
}

TEST(VideoWire, NoticeWords) {
    EXPECT_EQ(video::kViewStopWord, 0x01340E00u);
    EXPECT_EQ(video::kViewRefusedWord, 0x01340E02u);
    EXPECT_EQ(video::kViewBannedWord, 0x01340E03u);
    EXPECT_EQ(video::kCastJoinedWord, 0x01340801u);
    EXPECT_EQ(video::kCastEndedWord, 0x01340800u);
    EXPECT_EQ(video::kAllowVideoFailedWord, 0x01340F02u);
    EXPECT_EQ(video::kAllowVideoBannedWord, 0x01340F03u);
    EXPECT_EQ(WordClass(video::kVideoFrameWord), 0);
    EXPECT_EQ(WordCommand(video::kViewRequestWord), video::kViewCommand);
}

Bytes VideoBody(int codec, int width, int height, std::size_t dataBytes) {
    Bytes b;
    video::AppendFrameHead(b, codec, width, height);
    b.resize(b.size() + dataBytes, 0x11);
    return b;
}

TEST(VideoWire, ReceiverBounds) {
    struct Case {
        int codec, width, height;
        std::size_t data;
        bool taken;
    } cases[] = {
        {1, 160, 120, 10, true},
        {1, 159, 120, 10, false},
        {1, 640, 480, 10, true},
        {1, 641, 480, 10, false},
        {1, 176, 144, 0, false},
        {6, 176, 144, 10, false},
        {5, 176, 144, 10, true},
        {1, 176, 0, 10, false},
        {1, 176, 65535, 10, false},
        {1, 176, 89, 10, false},
        {1, 176, 90, 10, true},
        {1, 176, 481, 10, false},
        {1, 176, 144, video::kMaxBodySize - 5, true},
        {1, 176, 144, video::kMaxBodySize - 4, false},
    };
    for (const Case& c : cases) {
        const Bytes b = VideoBody(c.codec, c.width, c.height, c.data);
        auto v = video::ParseVideoFrame(b);
        EXPECT_EQ(v.has_value(), c.taken)
            << c.codec << " " << c.width << "x" << c.height << " " << c.data;
        if (v) {
            EXPECT_EQ(v->width, c.width);
            EXPECT_EQ(v->data.size(), c.data);
        }
    }
}

}  // namespace
