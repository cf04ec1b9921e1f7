#include "platform/CJpeg.h"

#include <turbojpeg.h>

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TjHandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjHandleDeleter>;

struct TjBufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

constexpr int kMaxDimension = 65535;
constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;

bool SizeAcceptable(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return false;
    return CJpeg::RowBytes(width) * static_cast<std::size_t>(height) <= CJpeg::kMaxPixelBytes;
}

// The picture's size from a stream's header; false when the header cannot be read.
bool ReadHeader(tjhandle handle, std::span<const BYTE> data, int* w, int* h) {
    int subsampling = 0;
    int colourspace = 0;
    return tjDecompressHeader3(handle, data.data(), static_cast<unsigned long>(data.size()), w, h,
                               &subsampling, &colourspace) == 0;
}

}  // namespace

BOOL CJpeg::Load(const QString& path, int /*flags*/) {
    image_ = QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FALSE;
    const QByteArray data = file.readAll();
    const auto bytes = std::span<const BYTE>(reinterpret_cast<const BYTE*>(data.constData()),
                                             static_cast<std::size_t>(data.size()));
    int width = 0;
    int height = 0;
    if (!ReadSize(bytes, &width, &height) || !SizeAcceptable(width, height)) return FALSE;
    std::vector<BYTE> pixels(RowBytes(width) * static_cast<std::size_t>(height));
    if (!Jpeg2RGB(bytes, width, height, pixels)) return FALSE;
    QImage image(width, height, QImage::Format_RGB888);
    const std::size_t stride = RowBytes(width);
    for (int y = 0; y < height; ++y) {
        const BYTE* row = pixels.data() + stride * static_cast<std::size_t>(height - 1 - y);
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    image_ = image;
    return TRUE;
}

void CJpeg::Draw(QPainter* dc, QRect destination, QRect source) const {
    if (!dc || image_.isNull()) return;
    if (destination.isEmpty() && source.isEmpty()) {
        dc->drawImage(QPoint(0, 0), image_);
        return;
    }
    if (source.isEmpty()) source = image_.rect();
    if (destination.isEmpty()) destination = QRect(QPoint(0, 0), source.size());
    dc->drawImage(destination, image_, source);
}

int CJpeg::RGB2Jpeg(std::span<BYTE> output, std::span<const BYTE> pixels, int width, int height,
                    int /*components*/, int quality) {
    if (!SizeAcceptable(width, height)) return 0;
    const std::size_t stride = RowBytes(width);
    if (pixels.size() < stride * static_cast<std::size_t>(height)) return 0;
    TjHandle handle(tjInitCompress());
    if (!handle) return 0;
    quality = std::clamp(quality, kMinQuality, kMaxQuality);
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int rc = tjCompress2(handle.get(), pixels.data(), width, static_cast<int>(stride), height,
                               TJPF_BGR, &jpeg, &jpegSize, TJSAMP_420, quality, TJFLAG_BOTTOMUP);
    std::unique_ptr<unsigned char, TjBufferDeleter> owned(jpeg);
    if (rc != 0 || !jpeg || jpegSize == 0 || jpegSize > output.size()) return 0;
    std::memcpy(output.data(), jpeg, jpegSize);
    return static_cast<int>(jpegSize);
}

BOOL CJpeg::ReadSize(std::span<const BYTE> data, int* width, int* height) {
    if (data.empty()) return FALSE;
    TjHandle handle(tjInitDecompress());
    if (!handle) return FALSE;
    int w = 0;
    int h = 0;
    if (!ReadHeader(handle.get(), data, &w, &h)) return FALSE;
    if (width) *width = w;
    if (height) *height = h;
    return TRUE;
}

BOOL CJpeg::Jpeg2RGB(std::span<const BYTE> data, int width, int height, std::span<BYTE> pixels) {
    if (!SizeAcceptable(width, height) || data.empty()) return FALSE;
    const std::size_t stride = RowBytes(width);
    if (pixels.size() < stride * static_cast<std::size_t>(height)) return FALSE;
    TjHandle handle(tjInitDecompress());
    if (!handle) return FALSE;
    int w = 0;
    int h = 0;
    if (!ReadHeader(handle.get(), data, &w, &h) || w != width || h != height) return FALSE;
    const auto size = static_cast<unsigned long>(data.size());
    // A warning (a truncated or damaged stream) counts as failure: the picture is incomplete.
    if (tjDecompress2(handle.get(), data.data(), size, pixels.data(), width,
                      static_cast<int>(stride), height, TJPF_BGR,
                      TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING) != 0)
        return FALSE;
    return TRUE;
}
