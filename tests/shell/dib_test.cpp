#include <gtest/gtest.h>
#include <QBuffer>
#include <QPainter>

#include "shell/CDIB.h"
#include "shell/CPalette.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

const std::vector<QRgb> kFourColours = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0),
                                        qRgb(0, 0, 255)};

std::vector<QRgb> Ramp(int n) {
    std::vector<QRgb> t;
    for (int i = 0; i < n; ++i)
        t.push_back(qRgb(i * 7 % 256, 255 - i * 3 % 256, i * 13 % 256));
    return t;
}

BOOL ReadBytes(CDIB& dib, const QByteArray& bytes, CPalette* palette = nullptr) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return dib.Read(buffer, palette, 0);
}

struct DepthCase {
    int bits;
    bool topDown;
};

class DibDepthTest : public ::testing::TestWithParam<DepthCase> {};

// The pixel every depth case expects at (x, y) of a 13 x 7 picture.
QRgb Expected(int bits, int x, int y, const std::vector<QRgb>& table) {
    switch (bits) {
        case 1:
            return table[(x + y) % 2];
        case 4:
            return table[(x * 3 + y) % 16];
        case 8:
            return table[(x * 11 + y * 5) % 256];
        default:
            return qRgb(x * 19 % 256, y * 37 % 256, (x + y) * 8 % 256);
    }
}

TEST_P(DibDepthTest, ReadsEveryPixelOfBothRowOrders) {
    const auto [bits, topDown] = GetParam();
    const int w = 13, h = 7;
    const std::vector<QRgb> table = bits <= 8 ? Ramp(1 << bits) : std::vector<QRgb>{};
    const QByteArray file = BuildBmp(
        w, h, bits, table,
        [&](int x, int y) -> DWORD {
            switch (bits) {
                case 1:
                    return (x + y) % 2;
                case 4:
                    return (x * 3 + y) % 16;
                case 8:
                    return (x * 11 + y * 5) % 256;
                default:
                    return Expected(bits, x, y, table);
            }
        },
        topDown);
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, file));
    EXPECT_EQ(dib.GetWidth(), w);
    EXPECT_EQ(dib.GetHeight(), h);  // top-down files are stored bottom-up like all others
    const QImage image = dib.ToImage();
    ASSERT_EQ(image.size(), QSize(w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, Expected(bits, x, y, table) & 0xFFFFFF)
                << "at " << x << "," << y;
        }
    }
    // The platform's own reader agrees on bottom-up files.
    if (!topDown) {
        const QImage reference =
            QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(image, reference);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, DibDepthTest,
                         ::testing::Values(DepthCase{1, false}, DepthCase{1, true},
                                           DepthCase{4, false}, DepthCase{4, true},
                                           DepthCase{8, false}, DepthCase{8, true},
                                           DepthCase{24, false}, DepthCase{24, true},
                                           DepthCase{32, false}));

TEST(DibTest, ColourTableSizeFollowsDepthAndClrUsed) {
    CDIB dib;
    // 8 bits with 20 colours used: 20 entries read; the pixels follow right after them.
    const std::vector<QRgb> twenty = Ramp(20);
    ASSERT_TRUE(
        ReadBytes(dib, BuildBmp(
                           4, 2, 8, twenty, [](int x, int) { return DWORD(19 - x); }, false, 20)));
    EXPECT_EQ(dib.GetNumColors(), 20);
    EXPECT_EQ(dib.ToImage().pixel(0, 0) & 0xFFFFFF, twenty[19] & 0xFFFFFF);
    // 4 bits read 16 entries whatever biClrUsed says.
    ASSERT_TRUE(
        ReadBytes(dib, BuildBmp(
                           4, 2, 4, Ramp(16), [](int x, int) { return DWORD(x); }, false, 3)));
    EXPECT_EQ(dib.GetNumColors(), 16);
    EXPECT_EQ(dib.ToImage().pixel(3, 1) & 0xFFFFFF, Ramp(16)[3] & 0xFFFFFF);
    // 24 bits have no table.
    ASSERT_TRUE(ReadBytes(dib, BuildBmp(2, 2, 24, {}, [](int, int) { return DWORD(0x123456); })));
    EXPECT_EQ(dib.GetNumColors(), 0);
}

TEST(DibTest, ShortPixelDataStillReads) {
    QByteArray file = BuildBmp(8, 8, 8, Ramp(256), [](int, int) { return DWORD(5); });
    file.chop(8 * 3);  // the top three rows are missing
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, file));
    const QImage image = dib.ToImage();
    EXPECT_EQ(image.pixel(0, 7) & 0xFFFFFF, Ramp(256)[5] & 0xFFFFFF);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, Ramp(256)[0] & 0xFFFFFF);  // missing: index 0
}

struct BadFile {
    const char* name;
    std::function<QByteArray()> make;
};

void PrintTo(const BadFile& file, std::ostream* os) {
    *os << file.name;
}

class DibBadFileTest : public ::testing::TestWithParam<BadFile> {};

QByteArray Good() {
    return BuildBmp(6, 4, 8, Ramp(256), [](int x, int y) { return DWORD(x + y); });
}

// A field of the good file overwritten: a word (2 bytes) or a double word (4).
struct Patch {
    int offset;
    int bytes;
    DWORD value;
};

std::function<QByteArray()> Patched(std::vector<Patch> patches) {
    return [patches] {
        QByteArray f = Good();
        for (const Patch& p : patches) {
            if (p.bytes == 2) {
                Put16(f, p.offset, static_cast<WORD>(p.value));
            } else {
                Put32(f, p.offset, p.value);
            }
        }
        return f;
    };
}

TEST_P(DibBadFileTest, FailsAndLeavesTheObjectEmpty) {
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, Good()));
    EXPECT_FALSE(ReadBytes(dib, GetParam().make()));
    EXPECT_FALSE(dib.IsValid());
    EXPECT_EQ(dib.GetWidth(), 0);
    EXPECT_EQ(dib.GetBytesPerLine(), 0);
    // Drawing an empty picture draws nothing.
    QImage target = Filled(8, 8, qRgb(1, 2, 3));
    QPainter p(&target);
    dib.Draw(&p, 0, 0, nullptr, QRect());
    dib.DrawTransparent(&p, QRect(0, 0, 8, 8), nullptr, QRect());
    p.end();
    EXPECT_EQ(CountColour(target, qRgb(1, 2, 3)), 64);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, DibBadFileTest,
    ::testing::Values(BadFile{"Empty", [] { return QByteArray(); }},
                      BadFile{"ShorterThanFileHeader", [] { return Good().left(13); }},
                      BadFile{"NotBM",
                              [] {
                                  QByteArray f = Good();
                                  f[0] = 'P';
                                  return f;
                              }},
                      BadFile{"CutInInfoHeader", [] { return Good().left(14 + 39); }},
                      BadFile{"CutInColourTable", [] { return Good().left(14 + 40 + 4 * 100); }},
                      BadFile{"ClrUsed300On8Bit", Patched({{14 + 32, 4, 300}})},
                      BadFile{"PixelOffsetPastEnd",
                              [] {
                                  QByteArray f = Good();
                                  Put32(f, 10, static_cast<DWORD>(f.size() + 1));
                                  return f;
                              }},
                      BadFile{"PixelOffsetHuge", Patched({{10, 4, 0xFFFFFFF0u}})},
                      BadFile{"HugeWidth", Patched({{18, 4, 0x7FFFFFFF}})},
                      BadFile{"HugeHeight", Patched({{22, 4, 0x40000000}})},
                      BadFile{"MostNegativeHeight", Patched({{22, 4, 0x80000000u}})},
                      BadFile{"RowsBeyondTheBound",
                              Patched({{18, 4, 30000}, {22, 4, 30000}, {28, 2, 32}})},
                      BadFile{"ZeroWidth", Patched({{18, 4, 0}})},
                      BadFile{"ZeroHeight", Patched({{22, 4, 0}})},
                      BadFile{"NegativeWidth", Patched({{18, 4, static_cast<DWORD>(-6)}})},
                      BadFile{"TwoBitsPerPixel", Patched({{28, 2, 2}})},
                      BadFile{"Compressed", Patched({{30, 4, 1}})},
                      BadFile{"HeaderSizeTooSmall", Patched({{14, 4, 12}})}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(DibTest, LoadOfAMissingFileFails) {
    CDIB dib;
    EXPECT_FALSE(dib.Load(QStringLiteral("/nonexistent/picture.bmp")));
}

// An 8-bit picture: a magenta frame (the bottom-left pixel) around blue, one red pixel.
QByteArray MagentaFramed() {
    const std::vector<QRgb> table = {qRgb(255, 0, 255), qRgb(0, 0, 255), qRgb(255, 0, 0)};
    return BuildBmp(
        4, 4, 8, table,
        [](int x, int y) -> DWORD {
            if (x == 0 || y == 0 || x == 3 || y == 3) return 0;
            return (x == 1 && y == 1) ? 2 : 1;
        },
        false, 3);
}

TEST(DibTest, DrawTransparentLeavesKeyColouredPixels) {
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, MagentaFramed()));
    for (int scale : {1, 2}) {
        QImage target = Filled(12, 12, qRgb(0, 128, 0));
        QPainter p(&target);
        dib.DrawTransparent(&p, QRect(2, 2, 4 * scale, 4 * scale), nullptr, QRect());
        p.end();
        EXPECT_EQ(CountColour(target, qRgb(255, 0, 255)), 0) << "scale " << scale;
        EXPECT_EQ(CountColour(target, qRgb(0, 0, 255)), 3 * scale * scale);
        EXPECT_EQ(CountColour(target, qRgb(255, 0, 0)), scale * scale);
        EXPECT_EQ(target.pixel(2 + scale, 2 + scale) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
        EXPECT_EQ(target.pixel(2, 2) & 0xFFFFFF, qRgb(0, 128, 0) & 0xFFFFFF);
    }
}

TEST(DibTest, DrawTransparentWithAnEmptyDestinationUsesThePictureSize) {
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, MagentaFramed()));
    QImage target = Filled(10, 10, qRgb(0, 0, 0));
    QPainter p(&target);
    dib.DrawTransparent(&p, QRect(5, 5, 0, 0), nullptr, QRect());
    p.end();
    EXPECT_EQ(target.pixel(6, 6) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(CountColour(target, qRgb(0, 0, 255)), 3);
}

TEST(DibTest, DrawTransparentOf16And32BitPicturesDrawsNothing) {
    for (int bits : {16, 32}) {
        CDIB dib;
        ASSERT_TRUE(ReadBytes(
            dib, BuildBmp(3, 3, bits, {}, [](int, int) { return DWORD(qRgb(0, 0, 255)); })));
        QImage target = Filled(6, 6, qRgb(9, 9, 9));
        QPainter p(&target);
        dib.DrawTransparent(&p, QRect(0, 0, 3, 3), nullptr, QRect());
        p.end();
        EXPECT_EQ(CountColour(target, qRgb(9, 9, 9)), 36) << bits;
        // Plain drawing works for them.
        QImage plain = Filled(6, 6, qRgb(9, 9, 9));
        QPainter q(&plain);
        dib.Draw(&q, 1, 1, nullptr, QRect());
        q.end();
        EXPECT_EQ(CountColour(plain, qRgb(0, 0, 255)), 9) << bits;
    }
}

TEST(DibTest, DrawWithAnEmptySourceDrawsTheWholePictureUnscaled) {
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, MagentaFramed()));
    QImage target = Filled(10, 10, qRgb(0, 0, 0));
    QPainter p(&target);
    dib.Draw(&p, 3, 2, nullptr, QRect());
    p.end();
    EXPECT_EQ(CountColour(target, qRgb(255, 0, 255)), 12);
    EXPECT_EQ(target.pixel(4, 3) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    // A part of the picture, y counted from the top.
    QImage part = Filled(4, 4, qRgb(0, 0, 0));
    QPainter q(&part);
    dib.Draw(&q, 0, 0, nullptr, QRect(1, 1, 2, 2));
    q.end();
    EXPECT_EQ(part.pixel(0, 0) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(CountColour(part, qRgb(0, 0, 255)), 3);
}

TEST(DibTest, StretchDrawFillsTheDestination) {
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, MagentaFramed()));
    QImage target = Filled(8, 8, qRgb(0, 0, 0));
    QPainter p(&target);
    dib.StretchDraw(&p, QRect(0, 0, 8, 8), nullptr, QRect());
    p.end();
    EXPECT_EQ(CountColour(target, qRgb(255, 0, 255)), 48);
    EXPECT_EQ(CountColour(target, qRgb(255, 0, 0)), 4);
}

TEST(DibTest, CopyBitsWithAndWithoutTransparency) {
    CPalette palette;
    std::vector<PALETTEENTRY> entries(256);
    for (int i = 0; i < 256; ++i)
        entries[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    ASSERT_TRUE(palette.CreatePalette(entries.data(), 256));
    CDIB source, target;
    ASSERT_TRUE(source.Create(4, 4, &palette));
    ASSERT_TRUE(target.Create(6, 6, &palette));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            *source.GetPixelAddress(x, y) = BYTE(x == y ? 9 : 7);
    }
    *source.GetPixelAddress(0, 3) = 7;  // the key: the bottom-left byte
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x)
            *target.GetPixelAddress(x, y) = 1;
    }
    source.CopyBits(&target, 1, 1, 4, 4, 0, 0, TRUE);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool diagonal = x >= 1 && x <= 4 && x == y;
            EXPECT_EQ(*target.GetPixelAddress(x, y), diagonal ? 9 : 1) << x << "," << y;
        }
    }
    source.CopyBits(&target, 0, 0, 4, 4, 0, 0, FALSE);
    EXPECT_EQ(*target.GetPixelAddress(1, 0), 7);
    // A rectangle that does not fit either picture copies nothing.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x)
            *target.GetPixelAddress(x, y) = 1;
    }
    source.CopyBits(&target, 3, 3, 4, 4, 0, 0, FALSE);
    source.CopyBits(&target, 0, 0, 3, 3, 2, 2, FALSE);
    source.CopyBits(&target, -1, 0, 2, 2, 0, 0, FALSE);
    source.CopyBits(&target, 0, 0, 0, 2, 0, 0, FALSE);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(*target.GetPixelAddress(x, y), 1);
    }
}

TEST(DibTest, PixelAddressIsNullOutsideThePicture) {
    CDIB dib;
    ASSERT_TRUE(dib.Create(5, 3, nullptr));
    EXPECT_NE(dib.GetPixelAddress(4, 2), nullptr);
    EXPECT_EQ(dib.GetPixelAddress(5, 0), nullptr);
    EXPECT_EQ(dib.GetPixelAddress(0, 3), nullptr);
    EXPECT_EQ(dib.GetPixelAddress(-1, 0), nullptr);
    // Row 0 from the top is the last row in memory.
    EXPECT_EQ(dib.GetPixelAddress(0, 0), dib.GetBits() + 2 * dib.GetBytesPerLine());
}

TEST(DibTest, PalettesAreBuiltAndMappedOnto) {
    CDIB dib;
    CPalette palette;
    ASSERT_TRUE(
        ReadBytes(dib,
                  BuildBmp(
                      2, 1, 8, kFourColours, [](int x, int) { return DWORD(x + 1); }, false, 4),
                  &palette));
    ASSERT_EQ(palette.GetEntryCount(), 4);  // biClrUsed 0 would be 256; the file says 4
    EXPECT_EQ(palette.Entries()[1].peRed, 255);
    // Remap onto a palette that has the same colours in another order.
    const PALETTEENTRY reversed[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}};
    CPalette target;
    ASSERT_TRUE(target.CreatePalette(reversed, 4));
    ASSERT_TRUE(dib.MapToPalette(&target));
    EXPECT_EQ(*dib.GetPixelAddress(0, 0), 2);  // red
    EXPECT_EQ(*dib.GetPixelAddress(1, 0), 1);  // green
    EXPECT_EQ(dib.ToImage().pixel(0, 0) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_FALSE(dib.MapToPalette(nullptr));
    // A 24-bit picture has no colour table to make a palette of.
    CDIB rgb;
    ASSERT_TRUE(ReadBytes(rgb, BuildBmp(1, 1, 24, {}, [](int, int) { return DWORD(0); })));
    EXPECT_FALSE(rgb.MakePalette(&palette, 0));
    EXPECT_FALSE(palette.IsCreated());
}

TEST(DibTest, CopyFromBitmapMapsPixelsToNearestEntries) {
    const PALETTEENTRY entries[3] = {{0, 0, 0, 0}, {250, 10, 10, 0}, {10, 10, 250, 0}};
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(entries, 3));
    CDIB dib;
    ASSERT_TRUE(dib.Create(3, 2, &palette));
    QImage bitmap = Filled(2, 3, qRgb(255, 0, 0));
    bitmap.setPixel(1, 0, qRgb(0, 0, 200));
    ASSERT_TRUE(dib.CopyFromBitmap(bitmap, &palette));
    EXPECT_EQ(*dib.GetPixelAddress(0, 0), 1);
    EXPECT_EQ(*dib.GetPixelAddress(1, 0), 2);
    EXPECT_EQ(*dib.GetPixelAddress(2, 0), 0);  // beyond the bitmap: untouched
}

}  // namespace

namespace {

// A file that announces width x height at 1 bit with a two-colour table and no pixel data.
QByteArray AnnouncedOnly(int width, int height, QRgb colourZero) {
    QByteArray file =
        BuildBmp(1, 1, 1, {colourZero, qRgb(255, 255, 255)}, [](int, int) { return DWORD(0); });
    Put32(file, 18, static_cast<DWORD>(width));
    Put32(file, 22, static_cast<DWORD>(height));
    file.truncate(14 + 40 + 2 * 4);
    return file;
}

TEST(DibLargePictures, AHugeAnnouncedPictureWithoutPixelsIsRefused) {
    // 32767 x 32767 at one bit would need 134 MB of rows for 62 bytes of file.
    const QByteArray file = AnnouncedOnly(32767, 32767, qRgb(255, 0, 0));
    ASSERT_EQ(file.size(), 62);
    CDIB dib;
    EXPECT_FALSE(ReadBytes(dib, file));
    EXPECT_FALSE(dib.IsValid());
}

TEST(DibLargePictures, ALargeShortPictureIsDrawnFromWhatIsVisible) {
    // 16000 x 16000 pixels (32 MB of rows, 256 M pixels) with no pixel data: every pixel has
    // colour 0. Drawing it whole at 32 bits would take a gigabyte.
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, AnnouncedOnly(16000, 16000, qRgb(255, 0, 0))));
    QImage page(120, 80, QImage::Format_RGB32);
    page.fill(qRgb(0, 0, 0));
    {
        QPainter p(&page);
        dib.StretchDraw(&p, QRect(0, 0, 60, 80), nullptr, QRect());
        dib.Draw(&p, 60, 0, nullptr, QRect(), SRCCOPY);
    }
    for (QPoint at : {QPoint(0, 0), QPoint(59, 79), QPoint(60, 0), QPoint(119, 79)})
        EXPECT_EQ(page.pixel(at) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF) << at.x() << "," << at.y();
}

TEST(DibLargePictures, SampledDrawingPicksThePixelsAWholeConversionWould) {
    // 2400 x 2000 at 8 bits (4.8 M pixels): four bands of colour, left to right; the top half
    // darker than the bottom half.
    const std::vector<QRgb> table = Ramp(256);
    const int w = 2400, h = 2000;
    const QByteArray file = BuildBmp(
        w, h, 8, table, [&](int x, int y) { return DWORD(x / 600 + (y < h / 2 ? 0 : 4)); });
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, file));
    QImage small(8, 4, QImage::Format_RGB32);
    small.fill(0);
    {
        QPainter p(&small);
        dib.StretchDraw(&p, QRect(0, 0, 8, 4), nullptr, QRect());
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(small.pixel(x, y) & 0xFFFFFF, table[x / 2 + (y < 2 ? 0 : 4)] & 0xFFFFFF)
                << x << "," << y;
    // Unscaled, only the part on the device is converted; what shows is the right part.
    QImage window(50, 20, QImage::Format_RGB32);
    window.fill(0);
    {
        QPainter p(&window);
        dib.Draw(&p, -1190, -990, nullptr, QRect(), SRCCOPY);  // shows x 1190..1239, y 990..1009
    }
    EXPECT_EQ(window.pixel(0, 0) & 0xFFFFFF, table[1] & 0xFFFFFF);
    EXPECT_EQ(window.pixel(49, 0) & 0xFFFFFF, table[2] & 0xFFFFFF);
    EXPECT_EQ(window.pixel(0, 19) & 0xFFFFFF, table[5] & 0xFFFFFF);
    EXPECT_EQ(window.pixel(49, 19) & 0xFFFFFF, table[6] & 0xFFFFFF);
}

}  // namespace
