// GIF decoder: any bytes load (or are refused) without running away, and every frame that
// came of them can be drawn and animated.
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>

#include "shell/CGifPicture.h"
#include "shell/CPalette.h"

namespace {

constexpr qint64 kFuzzMaxFramePixels = 512 * 512;
constexpr qint64 kFuzzMaxTotalPixels = 2 * 1024 * 1024;
constexpr int kTargetSize = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool limited = [] {
        CGifPicture::SetDecodeLimits(kFuzzMaxFramePixels, kFuzzMaxTotalPixels);
        return true;
    }();
    (void)limited;
    CGifPicture gif;
    CPalette palette;
    if (!gif.LoadFromMemory(data, static_cast<qint64>(size), &palette)) return 0;
    QImage target(kTargetSize, kTargetSize, QImage::Format_RGB32);
    target.fill(0);
    QPainter p(&target);
    const QRect all(0, 0, kTargetSize, kTargetSize);
    gif.Draw(&p, all, QRect(), TRUE);
    for (int i = 0; i < gif.GetFrameCount() && i < 4; ++i) {
        gif.DrawFrame(&p, i, all, QRect(), i % 2);
        gif.DrawNextFrame(&p, all, QRect(), TRUE);
        gif.FrameDelayMs(i);
    }
    return 0;
}
