// The three video codecs on the synthetic camera's picture at every cast size: what goes in
// comes out with its bars in place (not flipped, not mirrored), key frames where the caster
// wants them, the stream-header rules of codec 1, and hostile input refused without harm.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <cstdio>
#include <fstream>
#include <vector>

#include "media/CVideoCodec.h"
#include "media/VideoFrame.h"
#include "media/VideoImage.h"
#include "media/VideoStreamCodec.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes PatternRgb(int w, int h, unsigned n) {
    const Bytes i420 = video::PatternI420(w, h, n);
    Bytes rgb(static_cast<std::size_t>(w) * h * 3);
    EXPECT_TRUE(video::I420ToRGB24(i420, rgb, w, h));
    return rgb;
}

// Every bar's centre, a third of the way down, is near its colour.
void ExpectBars(const QImage& img, const char* what) {
    ASSERT_FALSE(img.isNull()) << what;
    const int y = img.height() / 3;
    for (int i = 0; i < 8; ++i) {
        const int x = (2 * i + 1) * img.width() / 16;
        const QRgb p = img.pixel(x, y);
        const unsigned want = video::kPatternBars[i];
        const int dr = qRed(p) - static_cast<int>((want >> 16) & 0xFF);
        const int dg = qGreen(p) - static_cast<int>((want >> 8) & 0xFF);
        const int db = qBlue(p) - static_cast<int>(want & 0xFF);
        EXPECT_LE(std::abs(dr) + std::abs(dg) + std::abs(db), 90)
            << what << " bar " << i << " at " << x << "," << y << " got " << std::hex << p;
    }
    // The bottom quarter is mostly black (the square and the cells are small).
    const QRgb low = img.pixel(img.width() - 2, img.height() * 13 / 16);
    EXPECT_LT(qRed(low) + qGreen(low) + qBlue(low), 120) << what;
}

TEST(VideoPicture, YuvConversionLimitsAndRowOrder) {
    // Y 16 → black, 235 → white; picture row 0 goes to the last output row.
    const int w = 4, h = 2;
    BYTE y[8] = {235, 235, 235, 235, 16, 16, 16, 16};
    BYTE u[2] = {128, 128};
    BYTE v[2] = {128, 128};
    Bytes out(static_cast<std::size_t>(w) * h * 3);
    ASSERT_TRUE(video::YUV420ToRGB24(y, u, v, out, w, h));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], 0) << i;  // first output row: picture row 1
    for (int i = 12; i < 24; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], 255) << i;
    EXPECT_FALSE(video::YUV420ToRGB24(y, u, v, out, 6, 2));  // width not a multiple of 4
    // A 176 × 144 I420 frame of 38016 bytes gives 76032 bytes of picture.
    const Bytes i420 = video::PatternI420(176, 144, 0);
    EXPECT_EQ(i420.size(), 38016u);
    Bytes rgb(76032);
    EXPECT_TRUE(video::I420ToRGB24(i420, rgb, 176, 144));
    EXPECT_FALSE(video::I420ToRGB24(std::span<const BYTE>(i420).first(38015), rgb, 176, 144));
}

TEST(VideoPicture, PatternCarriesItsFrameNumber) {
    for (unsigned n : {0u, 1u, 77u, 40000u}) {
        const Bytes rgb = PatternRgb(320, 240, n);
        const QImage img = video::BgrBottomUpToImage(rgb, 320, 240);
        EXPECT_EQ(video::PatternFrameNumber(img), static_cast<int>(n));
        ExpectBars(img, "source");
    }
}

TEST(VideoCodecs, PatternSurvivesEveryCodecAtEverySize) {
    for (int codec : {video::kCodecH263, video::kCodecMpeg4, video::kCodecJpeg}) {
        for (const video::FrameSize& s : video::kSizes) {
            const std::string what = "codec " + std::to_string(codec) + " " +
                                     std::to_string(s.width) + "x" + std::to_string(s.height);
            VideoStreamEncoder enc;
            ASSERT_TRUE(enc.Open(codec, s.width, s.height, 10, 80)) << what;
            VideoStreamDecoder dec;
            Bytes out(enc.Bound()), picture;
            int shown = 0;
            QImage last;
            for (unsigned n = 0; n < 4; ++n) {
                const Bytes rgb = PatternRgb(s.width, s.height, n);
                const int len = enc.Encode(rgb, out);
                ASSERT_GT(len, 0) << what << " frame " << n;
                Bytes body;
                video::AppendFrameHead(body, codec, s.width, s.height);
                body.insert(body.end(), out.begin(), out.begin() + len);
                auto view = video::ParseVideoFrame(body);
                ASSERT_TRUE(view) << what;
                if (dec.Decode(*view, picture)) {
                    ++shown;
                    last = video::BgrBottomUpToImage(picture, s.width, s.height);
                }
            }
            EXPECT_GE(shown, 3) << what;
            ExpectBars(last, what.c_str());
            EXPECT_EQ(video::PatternFrameNumber(last), 3) << what;
        }
    }
}

TEST(VideoCodecs, KeyFramesEveryKeyFrameNumAndSoonAfterAJoin) {
    VideoCodecSettings settings;
    settings.keyFrameNum = 6;
    VideoStreamEncoder enc(settings);
    ASSERT_TRUE(enc.Open(video::kCodecMpeg4, 176, 144, 10, 50));
    Bytes out(enc.Bound());
    std::vector<int> sizes;
    for (unsigned n = 0; n < 13; ++n)
        sizes.push_back(enc.Encode(PatternRgb(176, 144, n), out));
    // Frame 0 is the black start frame; key frames at 6 and 12 dwarf their neighbours.
    for (int k : {6, 12})
        EXPECT_GT(sizes[static_cast<std::size_t>(k)], 2 * sizes[static_cast<std::size_t>(k - 1)])
            << k;
    // A newcomer: the counter moves so that the key frame comes after 3 more frames.
    enc.KeyFrameWithin(3);
    std::vector<int> after;
    for (unsigned n = 13; n < 17; ++n)
        after.push_back(enc.Encode(PatternRgb(176, 144, n), out));
    EXPECT_GT(*std::max_element(after.begin(), after.end()), 2 * sizes[11]);
}

TEST(VideoCodecs, SequenceBytesWithAndWithoutInBandHeader) {
    for (bool head : {false, true}) {
        VideoCodecSettings settings;
        settings.sendMpg4Head = head;
        CVideoCodec codec(settings);
        ASSERT_TRUE(codec.OpenCompressor(160, 120, 50));
        Bytes out(160 * 120 * 3 + 256);
        std::vector<int> seq;
        for (unsigned n = 0; n < 300; ++n) {
            ASSERT_GT(codec.Compress(PatternRgb(160, 120, n), out), 0);
            seq.push_back(out[0]);
        }
        EXPECT_EQ(seq[0], head ? 0 : 1);
        EXPECT_EQ(seq[1], head ? 1 : 2);
        EXPECT_EQ(seq[299], 255);
        EXPECT_EQ(codec.GetStreamHeader(out) > 0, head);
    }
}

TEST(VideoCodecs, StoredHeaderRecords) {
    const std::string file = testing::TempDir() + "mpg4head_test.dat";
    {
        std::ofstream f(file, std::ios::binary);
        Bytes all(CVideoCodec::kHeaderFileSize);
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<BYTE>(i % 251 + 1);
        f.write(reinterpret_cast<const char*>(all.data()),
                static_cast<std::streamsize>(all.size()));
    }
    Bytes out(20000);
    EXPECT_EQ(CVideoCodec::LoadStreamHeader(file, 176, out), 278);
    EXPECT_EQ(out[0], 0);                                 // the sequence byte reads as 0
    EXPECT_EQ(out[1], static_cast<BYTE>(227 % 251 + 1));  // byte 227 of the file
    EXPECT_EQ(CVideoCodec::LoadStreamHeader(file, 240, out), 0);
    EXPECT_EQ(CVideoCodec::LoadStreamHeader("/nonexistent/mpg4head.dat", 640, out), 3306);
    EXPECT_EQ(out[100], 0);
    std::remove(file.c_str());
}

TEST(VideoCodecs, BuiltHeaderFileHoldsABlackKeyFramePerWidth) {
    const std::string file =
        (QCoreApplication::applicationDirPath() + "/mpg4head.dat").toStdString();
    if (!std::ifstream(file)) GTEST_SKIP() << "mpg4head.dat not built";
    for (const video::FrameSize& s : video::kSizes) {
        Bytes record(static_cast<std::size_t>(s.width) * s.height + 1);
        const int n = CVideoCodec::LoadStreamHeader(file, s.width, record);
        ASSERT_GT(n, 1) << s.width;
        EXPECT_EQ(record[0], 0);
        // Decoded alone, it is a black picture (and, as a header frame, not shown).
        VideoCodecSettings settings;
        settings.headerFile = file;
        CVideoCodec codec(settings);
        ASSERT_TRUE(codec.OpenDecompressor(s.width, s.height));
        Bytes picture(static_cast<std::size_t>(s.width) * s.height * 3, 0x77);
        EXPECT_EQ(
            codec.Decompress(std::span<const BYTE>(record).first(n), s.width, s.height, picture),
            0);
        EXPECT_LT(picture[picture.size() / 2], 30) << s.width;
    }
}

TEST(VideoCodecs, TheFrameThatAskedForTheHeaderIsShown) {
    // Without a header file: the stored record reads as zeros, and the frame is decoded
    // directly (a key frame shows).
    VideoStreamEncoder enc;
    ASSERT_TRUE(enc.Open(video::kCodecMpeg4, 320, 240, 10, 60));
    Bytes out(enc.Bound());
    enc.Encode(PatternRgb(320, 240, 0), out);  // the black start frame stays unsent
    const int len = enc.Encode(PatternRgb(320, 240, 1), out);
    ASSERT_GT(len, 0);
    Bytes body;
    video::AppendFrameHead(body, video::kCodecMpeg4, 320, 240);
    body.insert(body.end(), out.begin(), out.begin() + len);
    VideoStreamDecoder dec;
    Bytes picture;
    auto view = video::ParseVideoFrame(body);
    ASSERT_TRUE(view);
    // Frame 1 is no key frame, but decoding it must not crash and the next key frame shows.
    dec.Decode(*view, picture);
    enc.KeyFrameWithin(1);
    const int len2 = enc.Encode(PatternRgb(320, 240, 2), out);
    body.resize(5);
    body.insert(body.end(), out.begin(), out.begin() + len2);
    view = video::ParseVideoFrame(body);
    ASSERT_TRUE(view);
    ASSERT_TRUE(dec.Decode(*view, picture));
    ExpectBars(video::BgrBottomUpToImage(picture, 320, 240), "after join");
}

TEST(VideoCodecs, HostileDataIsRefusedQuietly) {
    VideoStreamEncoder enc;
    ASSERT_TRUE(enc.Open(video::kCodecJpeg, 176, 144, 10, 60));
    Bytes out(enc.Bound());
    const int len = enc.Encode(PatternRgb(176, 144, 0), out);
    ASSERT_GT(len, 0);
    struct Case {
        int codec;
        int width, height;  // declared
        Bytes data;
        bool refused;  // false: the decoder may conceal, but the picture keeps the declared size
    };
    Bytes cutJpeg(out.begin(), out.begin() + len / 2);
    Bytes wrongSizeJpeg(out.begin(), out.begin() + len);
    Bytes garbage(5000, 0x5A);
    Bytes mp42Cut = {1, 0x00, 0x00, 0x01};
    const Case cases[] = {
        {video::kCodecJpeg, 176, 144, cutJpeg, true},
        {video::kCodecJpeg, 352, 288, wrongSizeJpeg, true},  // declared size differs
        {video::kCodecMpeg4, 176, 144, garbage, false},
        {video::kCodecMpeg4, 176, 144, mp42Cut, false},
        {video::kCodecH263, 176, 144, garbage, true},
        {2, 176, 144, garbage, true},
    };
    for (const Case& c : cases) {
        Bytes body;
        video::AppendFrameHead(body, c.codec, c.width, c.height);
        body.insert(body.end(), c.data.begin(), c.data.end());
        auto view = video::ParseVideoFrame(body);
        ASSERT_TRUE(view);
        VideoStreamDecoder dec;
        Bytes picture;
        const bool shown = dec.Decode(*view, picture);
        if (c.refused) {
            EXPECT_FALSE(shown) << c.codec << " " << c.width;
        }
        EXPECT_EQ(picture.size(), static_cast<std::size_t>(c.width) * c.height * 3);
    }
}

TEST(VideoCodecs, EncoderRefusesShortPicturesAndBuffers) {
    VideoStreamEncoder enc;
    ASSERT_TRUE(enc.Open(video::kCodecMpeg4, 176, 144, 10, 50));
    EXPECT_EQ(enc.Bound(), 176u * 144 * 3 + 256);
    Bytes out(enc.Bound());
    Bytes shortPicture(176 * 144 * 3 - 1);
    EXPECT_EQ(enc.Encode(shortPicture, out), 0);
    Bytes smallOut(100);
    EXPECT_EQ(enc.Encode(PatternRgb(176, 144, 0), smallOut), 0);
    EXPECT_FALSE(enc.Open(7, 176, 144, 10, 50));
}

}  // namespace
