#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "tcp_peer_fixture.h"
#include "transport/TransportSettings.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/WireFormat.h"

namespace {

using namespace bmnet;
using testpeer::Bytes;
using testpeer::Pattern;

class WireFormatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetPacketSize(1024);
        SetOwnId(0xABCD1234);
    }
    void TearDown() override {
        SetPacketSize(kDefaultPacketSize);
        SetOwnId(kDefaultOwnId);
    }
};

struct CutCase {
    int length;
    int bufferLength;
    int packets;
    bool single;
    int lastData;  // data bytes in the last packet
};

TEST_F(WireFormatTest, MessagesAreCutAtThePacketSize) {
    const CutCase cases[] = {
        {1, 10, 1, true, 1},
        {1015, 1024, 1, true, 1015},
        {1016, 1054, 2, false, 11},
        {2010, 2048, 2, false, 1005},
        {2011, 2048 + 20, 3, false, 1},
        {100000, 99 * 1024 + (100000 - 99 * 1005) + 19, 100, false, 100000 - 99 * 1005},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes msg = Pattern(c.length);
        int bufferLength = 0;
        MemCell* cell = Packetize(msg.data(), c.length, &bufferLength, nullptr, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(bufferLength, c.bufferLength);
        EXPECT_EQ(cell->length, c.bufferLength);
        const int full = bufferLength / 1024;
        const int rest = bufferLength % 1024;
        EXPECT_EQ(full + (rest ? 1 : 0), c.packets);
        // Every packet starts with the magic and the type; every piece of the message is
        // where the header says.
        Bytes rebuilt;
        for (int off = 0; off < bufferLength; off += 1024) {
            const BYTE* p = cell->data + off;
            ASSERT_EQ(GetU32(p), kMagic);
            EXPECT_EQ(p[4], c.single ? kTypeSingle : kTypeFragment);
            EXPECT_EQ(GetU32(p + 5) >> 16, 0x1234u);
            const int packetLength = std::min(1024, bufferLength - off);
            if (c.single) {
                rebuilt.insert(rebuilt.end(), p + 9, p + packetLength);
            } else {
                EXPECT_EQ(GetU32(p + 9), static_cast<DWORD>(c.length));
                EXPECT_EQ(GetU16(p + 13), c.packets);
                EXPECT_EQ(GetU16(p + 15), off / 1024);
                EXPECT_EQ(GetU16(p + 17), 1005);  // D even in the last fragment
                rebuilt.insert(rebuilt.end(), p + 19, p + packetLength);
                if (off + 1024 >= bufferLength) {
                    EXPECT_EQ(packetLength - 19, c.lastData);
                }
            }
        }
        EXPECT_EQ(rebuilt, msg);
        cell->Release(1);
    }
}

TEST_F(WireFormatTest, KnownHeaderBytes) {
    const BYTE msg[3] = {7, 8, 9};
    int len = 0;
    MemCell* frame = BuildFrame(msg, 3, &len, nullptr, 0);
    ASSERT_NE(frame, nullptr);
    const Bytes expected = {0xAD, 0x55, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 7, 8, 9};
    EXPECT_EQ(Bytes(frame->data, frame->data + len), expected);
    frame->Release(1);

    MemCell* single = Packetize(msg, 3, &len, nullptr, 0);
    ASSERT_EQ(len, 12);
    EXPECT_EQ(Bytes(single->data, single->data + 5), (Bytes{0xAD, 0x55, 0x00, 0x00, 0x30}));
    EXPECT_EQ(single->data[7], 0x34);  // own id's low 16 bits in the id's high half
    EXPECT_EQ(single->data[8], 0x12);
    single->Release(1);
}

TEST_F(WireFormatTest, EachMessageOfAKindGetsTheNextCounter) {
    const BYTE msg[1] = {1};
    int len = 0;
    MemCell* a = Packetize(msg, 1, &len, nullptr, 0);
    MemCell* b = Packetize(msg, 1, &len, nullptr, 0);
    EXPECT_EQ(static_cast<WORD>(GetU32(b->data + 5) - GetU32(a->data + 5)), 1);
    Bytes big = Pattern(3000);
    MemCell* f1 = Packetize(big.data(), 3000, &len, nullptr, 0);
    MemCell* f2 = Packetize(big.data(), 3000, &len, nullptr, 0);
    EXPECT_EQ(static_cast<WORD>(GetU32(f2->data + 5) - GetU32(f1->data + 5)), 1);
    for (MemCell* c : {a, b, f1, f2})
        c->Release(1);
}

TEST_F(WireFormatTest, PacketSizeIsClamped) {
    const std::pair<int, int> cases[] = {{100, 300}, {300, 300}, {1500, 1500}, {4000, 2048}};
    for (auto [set, got] : cases) {
        SetPacketSize(set);
        EXPECT_EQ(PacketSize(), got) << set;
    }
}

TEST_F(WireFormatTest, BandwidthIgnoresNegativeValues) {
    SetBandWidth(256);
    SetBandWidth(-1);
    EXPECT_EQ(BandWidth(), 256);
    SetBandWidth(0);
    EXPECT_EQ(BandWidth(), 0);
}

TEST_F(WireFormatTest, MessageNeedingMoreFragmentsThanReceiversTakeIsRefused) {
    const int D = 300 - 19;
    Bytes big = Pattern(static_cast<size_t>(D) * 4096 + 1);
    int len = 0;
    EXPECT_EQ(Packetize(big.data(), static_cast<int>(big.size()), &len, nullptr, 0, 300), nullptr);
    MemCell* ok = Packetize(big.data(), D * 4096, &len, nullptr, 0, 300);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(len, 4096 * 300);
    ok->Release(1);
}

TEST_F(WireFormatTest, PoolRefusesAPacketizedBufferAboveItsLargestRequest) {
    Bytes big = Pattern(600000);
    int len = 0;
    EXPECT_EQ(Packetize(big.data(), 600000, &len, CMemCellPool::Library(), 1), nullptr);
}

TEST_F(WireFormatTest, FramedPacketsCarryOneFrameHeaderEach) {
    Bytes msg = Pattern(2500);
    int len = 0;
    MemCell* packets = Packetize(msg.data(), 2500, &len, nullptr, 0);
    ASSERT_EQ(len, 2 * 1024 + (2500 - 2010) + 19);
    MemCell* framed = FramePackets(packets, len, 1024, nullptr, 0);
    ASSERT_NE(framed, nullptr);
    ASSERT_EQ(framed->length, len + 3 * 8);
    int in = 0;
    for (int out = 0; out < framed->length;) {
        const int piece = static_cast<int>(GetU32(framed->data + out + 4));
        EXPECT_EQ(GetU32(framed->data + out), kMagic);
        EXPECT_EQ(std::memcmp(framed->data + out + 8, packets->data + in, piece), 0);
        out += 8 + piece;
        in += piece;
    }
    EXPECT_EQ(in, len);
    packets->Release(1);
    framed->Release(1);
}

TEST_F(WireFormatTest, UnpackSingleSkipsTheId) {
    const BYTE packet[] = {1, 2, 3, 4, 42, 43};
    MemCell* c = UnpackSingle(packet, 6, nullptr, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Bytes(c->data, c->data + c->length), (Bytes{42, 43}));
    c->Release(1);
    EXPECT_EQ(UnpackSingle(packet, 3, nullptr, 0), nullptr);
}

}  // namespace
