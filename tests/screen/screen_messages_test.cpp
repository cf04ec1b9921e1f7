// The screen messages as bytes: frames with raw, compressed and JPEG blocks, the block-by-block
// cut, cursor, input and notices; and frames from a hostile sender, which draw nothing wrong,
// allocate nothing large, and leave later frames drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "bytes_fixture.h"
#include "media/CGetMotionScreen.h"
#include "platform/CJpeg.h"
#include "screen/ScreenBlockCodec.h"
#include "screen/ScreenFrameDecoder.h"
#include "screen/ScreenMessages.h"

using namespace screen;

namespace {

using Bytes = std::vector<BYTE>;

// A frame body written field by field, as the wire shows it.
struct FrameBytes {
    Bytes b;
    FrameBytes(BYTE style, int w, int h, int bits = 24, DWORD clrUsed = 0) {
        b.push_back(style);
        testbytes::PutU32(b, 40);
        testbytes::PutU32(b, static_cast<DWORD>(w));
        testbytes::PutU32(b, static_cast<DWORD>(h));
        testbytes::PutU16(b, 1);
        testbytes::PutU16(b, static_cast<unsigned>(bits));
        testbytes::PutU32(b, 0);  // compression
        testbytes::PutU32(b, 0);  // image size
        testbytes::PutU32(b, 0);
        testbytes::PutU32(b, 0);
        testbytes::PutU32(b, clrUsed);
        testbytes::PutU32(b, 0);
    }
    FrameBytes& Palette(int entries) {
        for (int i = 0; i < entries; ++i)
            testbytes::PutU32(b, static_cast<DWORD>(i * 0x010101));
        return *this;
    }
    FrameBytes& Count(int n) {
        b.push_back(static_cast<BYTE>(n));
        return *this;
    }
    FrameBytes& Block(int x, int y, int w, int h, const Bytes& data, long length = -1) {
        testbytes::PutU16(b, static_cast<unsigned>(x));
        testbytes::PutU16(b, static_cast<unsigned>(y));
        testbytes::PutU16(b, static_cast<unsigned>(w));
        testbytes::PutU16(b, static_cast<unsigned>(h));
        testbytes::PutU32(b,
                          static_cast<DWORD>(length < 0 ? static_cast<long>(data.size()) : length));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
};

// Bottom-up 24-bit rows of one colour.
Bytes Solid24(int w, int h, BYTE r, BYTE g, BYTE bl) {
    const int stride = DibBytesPerLine(w, 24);
    Bytes px(static_cast<std::size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = px.data() + y * stride + 3 * x;
            p[0] = bl;
            p[1] = g;
            p[2] = r;
        }
    return px;
}

QImage Black(int w, int h) {
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(Qt::black);
    return i;
}

TEST(ScreenMessages, RawBlockFrameDrawsAtItsPlace) {
    // 2 x 2 at (1, 1) in a 4 x 3 area; rows padded to 8 bytes.
    const Bytes raw = Solid24(2, 2, 10, 20, 30);
    ASSERT_EQ(raw.size(), 16u);
    FrameBytes f(0, 4, 3);
    f.Count(1).Block(1, 1, 2, 2, raw);
    const Bytes golden = {0x00, 0x28, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 0,  24, 0, 0,
                          0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0, 0,
                          0,    0,    0, 0, 0, 1, 1, 0, 1, 0, 2, 0, 2, 0, 16, 0,  0, 0};
    ASSERT_EQ(Bytes(f.b.begin(), f.b.begin() + golden.size()), golden);
    QImage target = Black(4 + 50, 3 + 50);
    EXPECT_EQ(DrawScreenFrame(target, f.b), QRect(1, 1, 2, 2));
    EXPECT_EQ(target.pixel(1, 1), qRgb(10, 20, 30));
    EXPECT_EQ(target.pixel(2, 2), qRgb(10, 20, 30));
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(3, 2), qRgb(0, 0, 0));
    const auto size = GetScreenFrameSize(f.b);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, std::make_pair(4, 3));
}

TEST(ScreenMessages, CompressedBlockIsOneZstdFrameWithItsSize) {
    const Bytes raw = Solid24(64, 32, 200, 100, 50);
    Bytes coded(raw.size());
    const int n = CompressScreenBlock(raw, coded);
    ASSERT_GT(n, 0);
    ASSERT_LT(static_cast<std::size_t>(n), raw.size());
    coded.resize(static_cast<std::size_t>(n));
    // zstd frame magic, then a declared content size equal to the raw size.
    EXPECT_EQ(GetU32(coded.data()), 0xFD2FB528u);
    EXPECT_EQ(DecodedSize(coded), raw.size());
    FrameBytes f(0, 64, 32);
    f.Count(1).Block(0, 0, 64, 32, coded);
    QImage target = Black(114, 82);
    EXPECT_EQ(DrawScreenFrame(target, f.b), QRect(0, 0, 64, 32));
    EXPECT_EQ(target.pixel(63, 31), qRgb(200, 100, 50));
}

TEST(ScreenMessages, IncompressibleBlockTravelsRawAndIsCopied) {
    Bytes noise(DibBytesPerLine(16, 24) * 16);
    unsigned v = 12345;
    for (BYTE& b : noise)
        b = static_cast<BYTE>((v = v * 1103515245 + 12345) >> 16);
    Bytes out(noise.size() + 100);
    EXPECT_EQ(CompressScreenBlock(noise, out), static_cast<int>(noise.size()));
    EXPECT_EQ(0, std::memcmp(out.data(), noise.data(), noise.size()));
}

TEST(ScreenMessages, JpegBlockOfTheRightSizeDrawsAnotherSizeDoesNot) {
    const Bytes px = Solid24(16, 8, 0, 0, 255);
    Bytes jpeg(64 * 1024);
    const int n = CJpeg::RGB2Jpeg(jpeg, px, 16, 8, 1, 90);
    ASSERT_GT(n, 0);
    jpeg.resize(static_cast<std::size_t>(n));
    FrameBytes good(1, 32, 32);
    good.Count(1).Block(8, 8, 16, 8, jpeg);
    QImage target = Black(82, 82);
    EXPECT_EQ(DrawScreenFrame(target, good.b), QRect(8, 8, 16, 8));
    const QColor c = target.pixelColor(10, 10);
    EXPECT_LT(c.red(), 16);
    EXPECT_GT(c.blue(), 230);
    FrameBytes wrong(1, 32, 32);
    wrong.Count(1).Block(0, 0, 8, 8, jpeg);  // the picture is 16 x 8
    EXPECT_TRUE(DrawScreenFrame(target, wrong.b).isEmpty());
}

TEST(ScreenMessages, FiveBlocksSentBlockByBlockAreFiveMessagesOfCountOne) {
    FrameBytes f(0, 320, 32, 8, 2);
    f.Palette(2).Count(5);
    for (int i = 0; i < 5; ++i)
        f.Block(i * 64, 0, 64, 32, Bytes(static_cast<std::size_t>(i + 1), BYTE(i)));
    // Relay header to the whole class from member 7, inner word 0x01040500.
    Bytes message;
    for (DWORD v : {0x01230000u, 0xFFFFFFFDu, 7u, 0x01040500u, 7u})
        testbytes::PutU32(message, v);
    const std::size_t header = message.size();
    for (BYTE v : f.b)
        message.push_back(v);
    const auto parts = SplitBlockByBlock(message, header);
    ASSERT_EQ(parts.size(), 5u);
    const std::size_t countAt = header + 1 + 40 + 8;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Bytes& m = parts[i];
        ASSERT_EQ(m.size(), countAt + 1 + 12 + i + 1);
        EXPECT_EQ(0, std::memcmp(m.data(), message.data(), countAt)) << "same head and palette";
        EXPECT_EQ(m[countAt], 1);
        EXPECT_EQ(GetU16(m.data() + countAt + 1), i * 64);
        EXPECT_EQ(GetU32(m.data() + countAt + 9), i + 1);
        EXPECT_EQ(m.back(), static_cast<BYTE>(i));
    }
}

TEST(ScreenMessages, CursorInputAndNoticeWords) {
    const Bytes cursor = BuildCursorBody(300, 200);
    const Bytes golden = {0,    0, 0, 0, 0, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0x2C, 0x01,
                          0xC8, 0, 0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(cursor, golden);
    WireMsg key;
    key.message = kWmKeyDown;
    key.wParam = 0x41;
    const Bytes input = BuildInputBody(kInputKey, key);
    ASSERT_EQ(input.size(), 29u);
    const auto back = ParseInputBody(input);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, 1);
    EXPECT_EQ(back->msg.message, 0x0100u);
    EXPECT_EQ(back->msg.wParam, 0x41u);
    EXPECT_FALSE(ParseInputBody(std::span<const BYTE>(input.data(), 28)));
    EXPECT_EQ(kFrameWord, MakePeerWord(5, 0, 0));
    EXPECT_EQ(kCursorWord, MakePeerWord(7, 0, 0));
    EXPECT_EQ(kRemoteInputWord, MakePeerWord(21, 0, 3));
    EXPECT_EQ(kCastStartWord, MakePeerWord(10, 1, 3));
    EXPECT_EQ(kCastStopWord, MakePeerWord(10, 0, 3));
    EXPECT_EQ(kAnnotationWord, MakePeerWord(28, 0, 1));
    // Record types, first letter in the lowest byte.
    EXPECT_EQ(0, std::memcmp(&kRecordFrame, "SCRN", 4));
    EXPECT_EQ(0, std::memcmp(&kRecordCursor, "MKEY", 4));
    EXPECT_EQ(0, std::memcmp(&kRecordAnnotation, "SEWB", 4));
}

// Frames a hostile sender could make: none is drawn (or only its sound blocks), none makes a
// large buffer, and a good frame after them is drawn.
TEST(ScreenMessages, HostileFramesAreRefused) {
    const Bytes px = Solid24(4, 4, 1, 2, 3);
    Bytes bomb;
    {
        // 1 KB of zeros coded claims exactly 1 KB; a block of 4 x 4 expects 48 bytes.
        Bytes zeros(1 << 20, 0);
        bomb.resize(MemEncodeBound(zeros.size()));
        bomb.resize(static_cast<std::size_t>(MemEncode(bomb, zeros)));
        ASSERT_LT(bomb.size(), 200u);
    }
    struct Case {
        const char* name;
        Bytes body;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"area 65535 square", FrameBytes(0, 65535, 65535).Count(1).Block(0, 0, 4, 4, px).b});
    cases.push_back({"area 0", FrameBytes(0, 0, 10).Count(1).Block(0, 0, 4, 4, px).b});
    cases.push_back({"no blocks", FrameBytes(0, 16, 16).Count(0).b});
    {
        FrameBytes f(0, 16, 16);
        f.Count(33);
        for (int i = 0; i < 33; ++i)
            f.Block(0, 0, 4, 4, px);
        cases.push_back({"33 blocks", f.b});
    }
    cases.push_back({"block outside", FrameBytes(0, 16, 16).Count(1).Block(14, 0, 4, 4, px).b});
    cases.push_back({"empty block", FrameBytes(0, 16, 16).Count(1).Block(0, 0, 0, 4, px).b});
    cases.push_back(
        {"L past the end", FrameBytes(0, 16, 16).Count(1).Block(0, 0, 4, 4, px, 0x7FFFFFFF).b});
    cases.push_back(
        {"depth 1", FrameBytes(0, 16, 16, 1).Palette(2).Count(1).Block(0, 0, 4, 4, px).b});
    cases.push_back({"style 7", FrameBytes(7, 16, 16).Count(1).Block(0, 0, 4, 4, px).b});
    cases.push_back(
        {"palette 2^31", FrameBytes(0, 16, 16, 8, 0x80000000).Count(1).Block(0, 0, 4, 4, px).b});
    cases.push_back({"truncated header", Bytes{0, 40, 0, 0}});
    for (const Case& c : cases) {
        QImage target = Black(66, 66);
        EXPECT_TRUE(DrawScreenFrame(target, c.body).isEmpty()) << c.name;
        EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 0)) << c.name;
    }
    // Checked frames whose block data is wrong: nothing drawn.
    std::vector<Case> bad;
    bad.push_back({"zstd bomb", FrameBytes(0, 64, 64).Count(1).Block(0, 0, 64, 64, bomb).b});
    Bytes cut = bomb;
    cut.resize(cut.size() / 2);
    bad.push_back({"cut zstd", FrameBytes(0, 16, 16).Count(1).Block(0, 0, 4, 4, cut).b});
    bad.push_back({"garbage", FrameBytes(0, 16, 16).Count(1).Block(0, 0, 4, 4, Bytes(10, 0xAB)).b});
    bad.push_back(
        {"jpeg garbage", FrameBytes(1, 16, 16).Count(1).Block(0, 0, 4, 4, Bytes(30, 0xFF)).b});
    for (const Case& c : bad) {
        ASSERT_TRUE(ParseScreenFrame(c.body)) << c.name;
        QImage target = Black(66, 66);
        EXPECT_TRUE(DrawScreenFrame(target, c.body).isEmpty()) << c.name;
    }
    // The palette count is capped by the depth: 2^31 entries are 256 (the frame is short).
    BITMAPINFOHEADER h{};
    h.biBitCount = 8;
    h.biClrUsed = 0x80000000;
    EXPECT_EQ(WirePaletteCount(h), 256);
    // And a good frame after all of them.
    QImage target = Black(66, 66);
    EXPECT_EQ(DrawScreenFrame(target, FrameBytes(0, 16, 16).Count(1).Block(2, 2, 4, 4, px).b),
              QRect(2, 2, 4, 4));
    EXPECT_EQ(target.pixel(3, 3), qRgb(1, 2, 3));
}

TEST(ScreenMessages, PaletteAndDeepPixelsDecode) {
    // 8 bits with a 2-entry palette: index 1 is grey 0x010101.
    Bytes idx(DibBytesPerLine(2, 8) * 1, 1);
    FrameBytes f8(0, 2, 1, 8, 2);
    f8.Palette(2).Count(1).Block(0, 0, 2, 1, idx);
    QImage target = Black(60, 60);
    EXPECT_EQ(DrawScreenFrame(target, f8.b), QRect(0, 0, 2, 1));
    EXPECT_EQ(target.pixel(1, 0), qRgb(1, 1, 1));
    // 32 bits, blue-green-red-unused.
    Bytes px32 = {9, 8, 7, 0};
    FrameBytes f32(0, 1, 1, 32);
    f32.Count(1).Block(0, 0, 1, 1, px32);
    EXPECT_EQ(DrawScreenFrame(target, f32.b), QRect(0, 0, 1, 1));
    EXPECT_EQ(target.pixel(0, 0), qRgb(7, 8, 9));
}

}  // namespace

namespace {

// A style-0 block of w x h 32-bit pixels of one value, compressed (zeros compress to almost
// nothing: the shape of a size bomb).
Bytes Compressed32(int w, int h, BYTE value, std::size_t extraBytes = 0) {
    const Bytes px(CGetMotionScreen::ImageSize(w, h, 32) + extraBytes, value);
    Bytes out(MemEncodeBound(px.size()));
    out.resize(static_cast<std::size_t>(MemEncode(out, px)));
    return out;
}

// The frame content size a zstd frame declares, rewritten in place (same field width).
void DeclareContentSize(Bytes& frame, unsigned long long size) {
    const BYTE fhd = frame[4];
    const bool singleSegment = (fhd >> 5) & 1;
    static constexpr int kDictBytes[] = {0, 1, 2, 4};
    const std::size_t at = 5 + (singleSegment ? 0 : 1) + kDictBytes[fhd & 3];
    const int flag = fhd >> 6;
    const int bytes = flag == 0 ? (singleSegment ? 1 : 0) : (1 << flag);
    ASSERT_GT(bytes, 0);
    if (bytes == 2) size -= 256;
    for (int i = 0; i < bytes; ++i)
        frame[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(size >> (8 * i));
}

// The pixel budget: an area beyond it, or blocks covering more than twice their area, are
// refused before anything is made for them; what is inside is taken.
TEST(ScreenMessages, FramesBeyondTheirPixelBudgetAreRefusedBeforeAnyBuffer) {
    const Bytes px = Solid24(4, 4, 1, 2, 3);
    struct Case {
        const char* name;
        Bytes body;
        bool taken;
        bool areaTaken = true;
    };
    std::vector<Case> cases;
    cases.push_back({"8192 square (268 MB of back buffer)",
                     FrameBytes(0, 8192, 8192).Count(1).Block(0, 0, 4, 4, px).b, false, false});
    cases.push_back(
        {"4097 x 4096", FrameBytes(0, 4097, 4096).Count(1).Block(0, 0, 4, 4, px).b, false, false});
    cases.push_back({"8192 x 2048 (the budget, one long side)",
                     FrameBytes(0, 8192, 2048).Count(1).Block(0, 0, 4, 4, px).b, true});
    cases.push_back(
        {"4096 square", FrameBytes(0, 4096, 4096).Count(1).Block(0, 0, 4, 4, px).b, true});
    {
        // An 8 x 4 area drawn three times over by blocks of 4 x 4 (6 blocks): refused; twice
        // over (4 blocks): taken.
        FrameBytes thrice(0, 8, 4);
        thrice.Count(6);
        FrameBytes twice(0, 8, 4);
        twice.Count(4);
        for (int i = 0; i < 6; ++i)
            thrice.Block(i % 2 * 4, 0, 4, 4, px);
        for (int i = 0; i < 4; ++i)
            twice.Block(i % 2 * 4, 0, 4, 4, px);
        cases.push_back({"blocks over three times the area", thrice.b, false});
        cases.push_back({"blocks over twice the area", twice.b, true});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(ParseScreenFrame(c.body).has_value(), c.taken) << c.name;
        EXPECT_EQ(GetScreenFrameSize(c.body).has_value(), c.areaTaken) << c.name;
    }
    EXPECT_FALSE(AreaTaken(8192, 8192));
    EXPECT_TRUE(AreaTaken(7680, 2160));
    EXPECT_FALSE(AreaTaken(0, 100));
}

// A compressed block restores only to its own size, through buffers of a band: a block that
// declares or holds more (or less) than its place is dropped, and even the largest block of a
// taken area never makes a buffer of its size.
TEST(ScreenMessages, CompressedBlocksDecodeInBandsAndOnlyToTheirOwnSize) {
    // 2048 x 2048 at 32 bits: 16 MB of pixels from a few hundred bytes.
    const Bytes big = Compressed32(2048, 2048, 0x40);
    ASSERT_LT(big.size(), 8192u);
    FrameBytes frame(0, 2048, 2048, 32);
    frame.Count(1).Block(0, 0, 2048, 2048, big);
    const std::optional<FrameView> view = ParseScreenFrame(frame.b);
    ASSERT_TRUE(view);
    QImage target = Black(2048, 2048);
    ScreenFrameDecoder decoder;
    QRect drawn;
    decoder.Decode(*view, [&](const QImage& band, int rows, QPoint at) {
        drawn |= PutBand(target, band, rows, at);
    });
    EXPECT_EQ(drawn, QRect(0, 0, 2048, 2048));
    EXPECT_EQ(target.pixel(2047, 2047), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(target.pixel(0, 0), qRgb(0x40, 0x40, 0x40));
    EXPECT_LE(decoder.LargestBuffer(), 2 * kBandBytes) << "no buffer of the block's 16 MB";

    // Blocks of 64 x 64 (16 KB of pixels) whose data does not restore to exactly that.
    const std::size_t raw = CGetMotionScreen::ImageSize(64, 64, 32);
    Bytes longer = Compressed32(64, 64, 0x11, raw);  // 32 KB inside
    DeclareContentSize(longer, raw);                 // claiming 16 KB
    Bytes shorter = Compressed32(64, 32, 0x11);      // 8 KB inside
    DeclareContentSize(shorter, raw);
    struct Case {
        const char* name;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"declares 256 times its size", Compressed32(64 * 16, 64 * 16, 0x11)},
        {"holds twice its declared size", longer},
        {"holds half its declared size", shorter},
    };
    for (const Case& c : cases) {
        ASSERT_LT(c.data.size(), raw) << c.name;  // read as compressed, not raw
        FrameBytes f(0, 64, 64, 32);
        f.Count(1).Block(0, 0, 64, 64, c.data);
        QImage small = Black(64, 64);
        ScreenFrameDecoder d;
        int bands = 0;
        d.Decode(*ParseScreenFrame(f.b), [&](const QImage&, int, QPoint) { ++bands; });
        EXPECT_EQ(bands, 0) << c.name << ": nothing is drawn of it";
        EXPECT_TRUE(DrawScreenFrame(small, f.b).isEmpty()) << c.name;
        EXPECT_EQ(small.pixel(10, 10), qRgb(0, 0, 0)) << c.name;
        EXPECT_LE(d.LargestBuffer(), 2 * kBandBytes) << c.name;
    }
}

}  // namespace
