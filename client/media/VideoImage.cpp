#include "media/VideoImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace video {

namespace {

constexpr int kHalf = 1 << 15;

struct YuvTables {
    std::array<int, 256> luma{};
    std::array<int, 256> redFromCr{};
    std::array<int, 256> blueFromCb{};
    std::array<int, 256> greenFromCb{};
    std::array<int, 256> greenFromCr{};
    // Indices -384 .. 639 of the shifted sums.
    std::array<BYTE, 1024> clamp{};
    YuvTables() {
        for (int i = 0; i < 256; ++i) {
            luma[i] = (i - 16) * 76309;
            redFromCr[i] = (i - 128) * 104597;
            blueFromCb[i] = (i - 128) * 132201;
            greenFromCb[i] = (i - 128) * 25675;
            greenFromCr[i] = (i - 128) * 53279;
        }
        for (int i = 0; i < 1024; ++i)
            clamp[i] = static_cast<BYTE>(std::clamp(i - 384, 0, 255));
    }
    // Rounded, not truncated: Y 235 must reach 255 (truncation stops at 254).
    BYTE Clamp(int fixed) const {
        const int v = ((fixed + kHalf) >> 16) + 384;
        return clamp[static_cast<std::size_t>(std::clamp(v, 0, 1023))];
    }
};

const YuvTables& Tables() {
    static const YuvTables tables;
    return tables;
}

constexpr int kCellCount = 16;

// Full-range RGB to limited-range YUV (BT.601).
void RgbToYuv(unsigned rgb, BYTE& y, BYTE& u, BYTE& v) {
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    y = static_cast<BYTE>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
    u = static_cast<BYTE>(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255));
    v = static_cast<BYTE>(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255));
}

}  // namespace

bool YUV420ToRGB24(const BYTE* yp, const BYTE* up, const BYTE* vp, std::span<BYTE> out, int width,
                   int height) {
    if (width <= 0 || height <= 0 || width % 4 != 0 || height % 2 != 0) return false;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    if (out.size() < row * static_cast<std::size_t>(height)) return false;
    const YuvTables& t = Tables();
    for (int py = 0; py < height; ++py) {
        BYTE* dst = out.data() + row * static_cast<std::size_t>(height - 1 - py);
        const BYTE* ys = yp + static_cast<std::size_t>(py) * width;
        const BYTE* us = up + static_cast<std::size_t>(py / 2) * (width / 2);
        const BYTE* vs = vp + static_cast<std::size_t>(py / 2) * (width / 2);
        for (int px = 0; px < width; px += 2) {
            const int cb = us[px / 2], cr = vs[px / 2];
            const int bAdd = t.blueFromCb[cb];
            const int gSub = t.greenFromCb[cb] + t.greenFromCr[cr];
            const int rAdd = t.redFromCr[cr];
            for (int k = 0; k < 2; ++k) {
                const int l = t.luma[ys[px + k]];
                *dst++ = t.Clamp(l + bAdd);
                *dst++ = t.Clamp(l - gSub);
                *dst++ = t.Clamp(l + rAdd);
            }
        }
    }
    return true;
}

bool I420ToRGB24(std::span<const BYTE> i420, std::span<BYTE> out, int width, int height) {
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    if (width <= 0 || height <= 0 || i420.size() < luma * 3 / 2) return false;
    return YUV420ToRGB24(i420.data(), i420.data() + luma, i420.data() + luma + luma / 4, out, width,
                         height);
}

std::vector<BYTE> PatternI420(int width, int height, unsigned frameNumber) {
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    std::vector<BYTE> img(luma * 3 / 2);
    BYTE* yp = img.data();
    BYTE* up = yp + luma;
    BYTE* vp = up + luma / 4;
    const int barsBottom = height * 3 / 4;
    std::array<BYTE, 8> by{}, bu{}, bv{};
    for (int i = 0; i < 8; ++i)
        RgbToYuv(kPatternBars[i], by[i], bu[i], bv[i]);
    const int side = std::max(2, height / 8) & ~1;
    const int travel = std::max(1, width - side);
    const int squareX = static_cast<int>((static_cast<unsigned long long>(frameNumber) * side) %
                                         static_cast<unsigned>(travel)) &
                        ~1;
    const int squareY = barsBottom + 2;
    const int cellW = width / kCellCount;
    const int cellH = std::max(2, height / 16) & ~1;
    const int cellY = height - cellH;
    auto lumaAt = [&](int x, int y) -> BYTE {
        if (y < barsBottom) return by[static_cast<std::size_t>(x * 8 / width)];
        if (y >= cellY) {
            const int cell = x / cellW;
            if (cell < kCellCount && ((frameNumber >> (kCellCount - 1 - cell)) & 1)) return 235;
            return 16;
        }
        if (x >= squareX && x < squareX + side && y >= squareY && y < squareY + side) return 235;
        return 16;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            yp[static_cast<std::size_t>(y) * width + x] = lumaAt(x, y);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            const bool bar = y * 2 < barsBottom;
            const std::size_t bi = static_cast<std::size_t>(x * 2 * 8 / width);
            up[static_cast<std::size_t>(y) * (width / 2) + x] = bar ? bu[bi] : 128;
            vp[static_cast<std::size_t>(y) * (width / 2) + x] = bar ? bv[bi] : 128;
        }
    return img;
}

int PatternFrameNumber(const QImage& picture) {
    if (picture.isNull()) return -1;
    const int width = picture.width(), height = picture.height();
    const int cellW = width / kCellCount;
    const int cellH = std::max(2, height / 16) & ~1;
    if (cellW < 2) return -1;
    const int y = height - cellH / 2 - 1;
    unsigned n = 0;
    for (int cell = 0; cell < kCellCount; ++cell) {
        const QRgb p = picture.pixel(cell * cellW + cellW / 2, y);
        const int lum = (qRed(p) + qGreen(p) + qBlue(p)) / 3;
        n = (n << 1) | (lum > 128 ? 1u : 0u);
    }
    return static_cast<int>(n);
}

QImage BgrBottomUpToImage(std::span<const BYTE> bgr, int width, int height) {
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    if (width <= 0 || height <= 0 || bgr.size() < row * static_cast<std::size_t>(height)) return {};
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const BYTE* src = bgr.data() + row * static_cast<std::size_t>(height - 1 - y);
        BYTE* dst = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            src += 3;
            dst += 3;
        }
    }
    return img;
}

}  // namespace video
