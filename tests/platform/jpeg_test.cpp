// The JPEG codec on bottom-up padded 24-bit buffers: round trip quality, bounded output,
// size mismatches and damaged data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "platform/CJpeg.h"

namespace {

constexpr int kWidth = 101;  // 303 bytes of pixels, one byte of padding per row
constexpr int kHeight = 37;
constexpr double kMinPsnrDb = 30.0;

// A smooth picture; the padding bytes hold a marker that must not matter.
std::vector<BYTE> Gradient(int width, int height) {
    const std::size_t stride = CJpeg::RowBytes(width);
    std::vector<BYTE> pixels(stride * height, 0xAB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* p = pixels.data() + stride * y + 3 * x;
            p[0] = static_cast<BYTE>(x * 2);        // blue
            p[1] = static_cast<BYTE>(y * 6);        // green
            p[2] = static_cast<BYTE>(255 - x * 2);  // red
        }
    return pixels;
}

double Psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b, int width, int height) {
    const std::size_t stride = CJpeg::RowBytes(width);
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            const double d = double(a[stride * y + x]) - double(b[stride * y + x]);
            sum += d * d;
        }
    const double mse = sum / (width * height * 3.0);
    return mse == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<BYTE> Encode(const std::vector<BYTE>& pixels, int width, int height) {
    std::vector<BYTE> out(pixels.size() + 10240);
    const int n = CJpeg::RGB2Jpeg(out, pixels, width, height, 1, 90);
    out.resize(n > 0 ? n : 0);
    return out;
}

}  // namespace

TEST(Jpeg, RoundTripOfPaddedBottomUpRows) {
    const auto pixels = Gradient(kWidth, kHeight);
    const auto jpeg = Encode(pixels, kWidth, kHeight);
    ASSERT_FALSE(jpeg.empty());
    int w = 0, h = 0;
    ASSERT_TRUE(CJpeg::ReadSize(jpeg, &w, &h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    std::vector<BYTE> decoded(pixels.size(), 0);
    ASSERT_TRUE(CJpeg::Jpeg2RGB(jpeg, kWidth, kHeight, decoded));
    EXPECT_GT(Psnr(pixels, decoded, kWidth, kHeight), kMinPsnrDb);
    // Bottom-up: the last stored row is the top of the picture another reader shows.
    const QImage shown = QImage::fromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPG");
    ASSERT_FALSE(shown.isNull());
    EXPECT_NEAR(qGreen(shown.pixel(0, 0)), 6 * (kHeight - 1), 12);
    EXPECT_NEAR(qGreen(shown.pixel(0, kHeight - 1)), 0, 12);
}

TEST(Jpeg, OutputIsBounded) {
    const auto pixels = Gradient(kWidth, kHeight);
    std::vector<BYTE> tiny(16);
    EXPECT_EQ(CJpeg::RGB2Jpeg(tiny, pixels, kWidth, kHeight, 1, 50), 0);
    // A pixel buffer shorter than the picture is refused, not read past.
    std::vector<BYTE> out(pixels.size() + 10240);
    std::vector<BYTE> shortPixels(pixels.begin(), pixels.end() - 1);
    EXPECT_EQ(CJpeg::RGB2Jpeg(out, shortPixels, kWidth, kHeight, 1, 50), 0);
}

TEST(Jpeg, WrongSizeTruncatedAndForeignDataFail) {
    const auto pixels = Gradient(kWidth, kHeight);
    const auto jpeg = Encode(pixels, kWidth, kHeight);
    ASSERT_FALSE(jpeg.empty());
    std::vector<BYTE> decoded(CJpeg::RowBytes(kWidth + 1) * (kHeight + 1));
    EXPECT_FALSE(CJpeg::Jpeg2RGB(jpeg, kWidth + 1, kHeight, decoded));
    EXPECT_FALSE(CJpeg::Jpeg2RGB(jpeg, kWidth, kHeight + 1, decoded));
    std::vector<BYTE> small(CJpeg::RowBytes(kWidth) * kHeight - 1);
    EXPECT_FALSE(CJpeg::Jpeg2RGB(jpeg, kWidth, kHeight, small));

    for (std::size_t cut : {std::size_t{10}, jpeg.size() / 2, jpeg.size() - 2}) {
        const std::vector<BYTE> truncated(jpeg.begin(), jpeg.begin() + cut);
        EXPECT_FALSE(CJpeg::Jpeg2RGB(truncated, kWidth, kHeight, decoded)) << cut;
    }
    const std::vector<BYTE> foreign(200, 0x42);
    EXPECT_FALSE(CJpeg::Jpeg2RGB(foreign, kWidth, kHeight, decoded));
    EXPECT_FALSE(CJpeg::ReadSize(foreign, nullptr, nullptr));
    EXPECT_FALSE(CJpeg::Jpeg2RGB({}, kWidth, kHeight, decoded));
}

TEST(Jpeg, LoadsAndDrawsAFile) {
    const auto pixels = Gradient(kWidth, kHeight);
    const auto jpeg = Encode(pixels, kWidth, kHeight);
    const QString path = QDir::temp().filePath(QStringLiteral("jpeg_test_%1.jpg").arg(getpid()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<qint64>(jpeg.size()));
    }
    CJpeg picture;
    ASSERT_TRUE(picture.Load(path, 0));
    EXPECT_EQ(picture.GetWidth(), kWidth);
    EXPECT_EQ(picture.GetHeight(), kHeight);
    QImage target(200, 100, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter dc(&target);
        picture.Draw(&dc, QRect(), QRect());
    }
    EXPECT_NEAR(qGreen(target.pixel(0, 0)), 6 * (kHeight - 1), 12);  // top row of the picture
    EXPECT_EQ(target.pixel(kWidth + 5, 5), qRgb(0, 0, 0));           // unscaled: ends at 101
    QFile::remove(path);

    std::vector<BYTE> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(truncated.data()),
                   static_cast<qint64>(truncated.size()));
    }
    EXPECT_FALSE(picture.Load(path, 0));
    EXPECT_EQ(picture.GetWidth(), 0);
    QFile::remove(path);
    EXPECT_FALSE(picture.Load(path, 0));
}
