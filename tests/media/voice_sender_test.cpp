// The voice sender: packing, the way each packet leaves, restarts and the ring.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "base/ByteOrder.h"
#include "media/CVoiceEncoderSet.h"
#include "media/CVoiceSender.h"
#include "media/VoiceFormat.h"
#include "media/VoicePacket.h"
#include "voice_fixture.h"

namespace {

using voicetest::RecordingTransport;

std::vector<BYTE> Block(BYTE mark) {
    std::vector<BYTE> b(480, 0);
    b[0] = mark;
    return b;
}

class VoiceSenderTest : public ::testing::Test {
  protected:
    VoiceSenderTest()
        : encoders_(voicetest::FakeCodecs()), sender_([this](int c, const BYTE* p, int l, BYTE* o) {
              return encoders_.Encode(c, p, l, o);
          }) {}
    ~VoiceSenderTest() override {
        while (sender_.StartReferences() > 0)
            sender_.Stop();
    }

    void Put(int n, BYTE firstMark = 1) {
        for (int i = 0; i < n; ++i) {
            sender_.PutPCM(Block(static_cast<BYTE>(firstMark + i)).data());
        }
    }

    CVoiceEncoderSet encoders_;
    CVoiceSender sender_;
    RecordingTransport net_;
};

TEST_F(VoiceSenderTest, FiveBlocksOfG7231MakeOneRelayedPacketOf124Bytes) {
    std::vector<std::pair<std::string, std::vector<BYTE>>> recorded;
    std::mutex m;
    sender_.SetRecordTap([&](std::string_view tag, std::span<const BYTE> body) {
        std::lock_guard g(m);
        recorded.emplace_back(std::string(tag), std::vector<BYTE>(body.begin(), body.end()));
    });
    sender_.SetBlocksPerPacket(5);
    sender_.Start(&net_, 0x0100007F, 0x5000, 0xFFFFFFFD, 0);
    Put(5);
    ASSERT_TRUE(net_.WaitFor(1));
    const auto sent = net_.Taken();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].via, "udp");
    EXPECT_EQ(sent[0].ips, std::vector<DWORD>{0x0100007F});
    const auto& msg = sent[0].message;
    ASSERT_EQ(msg.size(), 20u + 124u);
    EXPECT_EQ(GetU32(msg.data()), 0x01230000u);
    EXPECT_EQ(GetU32(msg.data() + 4), 0xFFFFFFFDu);
    EXPECT_EQ(GetU32(msg.data() + 8), 0x1234u);
    EXPECT_EQ(GetU32(msg.data() + 12), 0x01140300u);
    const auto v = voice::ParseVoiceBody(std::span<const BYTE>(msg).subspan(20));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->codec, 0);
    EXPECT_EQ(v->count, 5);
    EXPECT_EQ(v->blockSize, 24);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v->Block(i)[0], i + 1) << "oldest first";
    // The packet is recorded after it was sent, on the send thread: wait for the record.
    ASSERT_TRUE(voicetest::WaitUntil(
        [&] {
            std::lock_guard g(m);
            return !recorded.empty();
        },
        5000));
    std::lock_guard g(m);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].first, "VOIC");
    EXPECT_EQ(recorded[0].second, std::vector<BYTE>(msg.begin() + 20, msg.end()));
}

TEST_F(VoiceSenderTest, PcmGoesOneBlockPerPacketWhateverVocPackSays) {
    sender_.SetBlocksPerPacket(7);
    sender_.Start(&net_, 1, 2, 0xFFFFFFFD, 4);
    EXPECT_EQ(sender_.BlocksPerPacket(), 1);
    Put(3);
    ASSERT_TRUE(net_.WaitFor(3));
    for (const auto& s : net_.Taken())
        EXPECT_EQ(s.message.size(), 20u + 484u);
}

TEST_F(VoiceSenderTest, TransportChoiceFollowsTargetProtocolAndVoiceLink) {
    const struct {
        DWORD target;
        bool byUdp, linkUp, relay;
        std::vector<std::string> via;
        std::size_t header;
    } cases[] = {
        // A direct target always goes by UDP with the 8-byte header, and never to multicast.
        {0xFFFFFFFF, false, true, true, {"udp"}, 8},
        {0xFFFFFFFD, false, true, false, {"link"}, 20},
        {0xFFFFFFFD, false, false, false, {"udp"}, 20},
        {0xFFFFFFFD, true, true, false, {"udp"}, 20},
        {7, true, false, true, {"udp", "multicast"}, 20},
    };
    for (const auto& c : cases) {
        RecordingTransport net;
        net.mediaByUdp = c.byUdp;
        net.linkConnected = c.linkUp;
        net.relayMulticast = c.relay;
        sender_.SetBlocksPerPacket(1);
        sender_.Start(&net, 1, 2, c.target, 2);
        Put(1);
        ASSERT_TRUE(net.WaitFor(c.via.size()));
        sender_.Stop();
        const auto sent = net.Taken();
        ASSERT_EQ(sent.size(), c.via.size()) << c.target;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].via, c.via[i]);
            EXPECT_EQ(sent[i].message.size(), c.header + 4 + 120);
        }
    }
}

TEST_F(VoiceSenderTest, SecondStartRedirectsAndTakesTwoStops) {
    sender_.SetBlocksPerPacket(1);
    sender_.Start(&net_, 0x0A, 0x0B, 0xFFFFFFFD, 1);
    Put(1);
    ASSERT_TRUE(net_.WaitFor(1));
    sender_.Start(&net_, 0x0C, 0x0D, 0xFFFFFFFF, 1);
    Put(1);
    ASSERT_TRUE(net_.WaitFor(2));
    const auto sent = net_.Taken();
    EXPECT_EQ(sent[1].ips, std::vector<DWORD>{0x0C});
    EXPECT_EQ(sent[1].ports, std::vector<DWORD>{0x0D});
    EXPECT_EQ(sent[1].message.size(), 8u + 4 + 90);
    sender_.Stop();
    EXPECT_TRUE(sender_.IsRunning());
    sender_.Stop();
    EXPECT_FALSE(sender_.IsRunning());
    sender_.Stop();  // harmless
    Put(1);          // dropped while idle
    EXPECT_EQ(net_.Count(), 2u);
}

TEST_F(VoiceSenderTest, SetReceiverMovesTheStream) {
    sender_.SetBlocksPerPacket(1);
    sender_.Start(&net_, 0x0A, 0x0B, 0xFFFFFFFD, 2);
    sender_.SetReceiver(0x22, 0x33, 0xFFFFFFFF);
    Put(1);
    ASSERT_TRUE(net_.WaitFor(1));
    const auto s = net_.Taken()[0];
    EXPECT_EQ(s.ips, std::vector<DWORD>{0x22});
    EXPECT_EQ(s.message.size(), 8u + 4 + 120);
}

TEST(VoiceSenderCodec, CodecChangeNeverMixesBlockSizesInOnePacket) {
    CVoiceEncoderSet encoders(voicetest::FakeCodecs());
    std::atomic<int> encoded{0};
    CVoiceSender sender([&](int c, const BYTE* p, int l, BYTE* o) {
        const int n = encoders.Encode(c, p, l, o);
        ++encoded;
        return n;
    });
    RecordingTransport net;
    sender.SetBlocksPerPacket(3);
    sender.Start(&net, 1, 2, 0xFFFFFFFD, 0);
    sender.PutPCM(Block(1).data());
    sender.PutPCM(Block(2).data());
    for (int i = 0; i < 2000 && encoded.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(encoded.load(), 2);
    sender.Start(&net, 1, 2, 0xFFFFFFFD, 3);
    for (BYTE m = 10; m < 13; ++m)
        sender.PutPCM(Block(m).data());
    ASSERT_TRUE(net.WaitFor(2));
    const auto sent = net.Taken();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& s : sent) {
        const auto v = voice::ParseVoiceBody(std::span<const BYTE>(s.message).subspan(20));
        ASSERT_TRUE(v) << "every packet passes the receiver's bounds";
        EXPECT_EQ(v->count, v->codec == 0 ? 2 : 3);
    }
    sender.Stop();
    sender.Stop();
}

TEST(VoiceSenderRing, AFullRingDropsTheNewestBlocks) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> encoded{0};
    CVoiceSender sender([&](int, const BYTE* pcm, int, BYTE* out) {
        if (encoded++ == 0) {
            std::unique_lock g(m);
            cv.wait(g, [&] { return release; });
        }
        out[0] = pcm[0];
        return 480;
    });
    RecordingTransport net;
    sender.Start(&net, 1, 2, 0xFFFFFFFD, 4);
    sender.PutPCM(Block(0).data());
    // Wait until the thread holds the first block in its encoder.
    for (int i = 0; i < 2000 && encoded.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(encoded.load(), 1);
    for (int i = 1; i <= 20; ++i)
        sender.PutPCM(Block(static_cast<BYTE>(i)).data());
    {
        std::lock_guard g(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(net.WaitFor(17));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto sent = net.Taken();
    ASSERT_EQ(sent.size(), 17u) << "the block in hand and sixteen in the ring";
    EXPECT_EQ(sent.back().message[24], 16) << "blocks 17 to 20 were dropped";
    sender.Stop();
}

}  // namespace
