#include "whiteboard/CMetafilePicture.h"

#include <QFile>
#include <QPainter>

#include <atomic>
#include <mutex>

#include "base/ByteReader.h"
#include "platform/PageFile.h"

namespace metafile {

namespace {

constexpr std::size_t kEmfFrameOffset = 24;
constexpr std::size_t kEmfBytesOffset = 48;
constexpr std::size_t kEmfDeviceOffset = 72;
constexpr std::size_t kWmfSizeOffset = kPlaceableHeaderBytes + 6;

std::optional<Header> ReadEnhanced(std::span<const BYTE> bytes, std::uint64_t fileSize) {
    ByteReader r(bytes.data(), bytes.size());
    const DWORD type = r.ReadU32();
    const DWORD headerSize = r.ReadU32();
    if (!r.Ok() || type != kEmfHeaderType) return std::nullopt;
    if (bytes.size() < kEmfHeaderBytes) return std::nullopt;
    ByteReader f(bytes.data() + kEmfFrameOffset, bytes.size() - kEmfFrameOffset);
    const std::int64_t left = f.ReadI32();
    const std::int64_t top = f.ReadI32();
    const std::int64_t right = f.ReadI32();
    const std::int64_t bottom = f.ReadI32();
    const DWORD signature = f.ReadU32();
    ByteReader b(bytes.data() + kEmfBytesOffset, bytes.size() - kEmfBytesOffset);
    const DWORD totalBytes = b.ReadU32();
    ByteReader d(bytes.data() + kEmfDeviceOffset, bytes.size() - kEmfDeviceOffset);
    const std::int32_t deviceW = d.ReadI32();
    const std::int32_t deviceH = d.ReadI32();
    if (!f.Ok() || !b.Ok() || !d.Ok() || signature != kEmfSignature) return std::nullopt;
    if (headerSize < kEmfHeaderBytes || headerSize > fileSize || totalBytes < headerSize ||
        totalBytes > fileSize)
        return std::nullopt;
    if (right <= left || bottom <= top) return std::nullopt;
    if (deviceW <= 0 || deviceH <= 0 || deviceW > kMaxSide || deviceH > kMaxSide)
        return std::nullopt;
    Header h;
    h.enhanced = true;
    h.reference = QSize(deviceW, deviceH);
    h.aspect = static_cast<double>(right - left) / static_cast<double>(bottom - top);
    return h;
}

std::optional<Header> ReadPlaceable(std::span<const BYTE> bytes, std::uint64_t fileSize) {
    ByteReader r(bytes.data(), bytes.size());
    const DWORD key = r.ReadU32();
    r.ReadU16();  // handle
    const std::int64_t left = static_cast<std::int16_t>(r.ReadU16());
    const std::int64_t top = static_cast<std::int16_t>(r.ReadU16());
    const std::int64_t right = static_cast<std::int16_t>(r.ReadU16());
    const std::int64_t bottom = static_cast<std::int16_t>(r.ReadU16());
    const WORD unitsPerInch = r.ReadU16();
    if (!r.Ok() || key != kPlaceableKey) return std::nullopt;
    if (bytes.size() < kPlaceableHeaderBytes + kWmfHeaderBytes) return std::nullopt;
    ByteReader m(bytes.data() + kPlaceableHeaderBytes, bytes.size() - kPlaceableHeaderBytes);
    const WORD type = m.ReadU16();
    const WORD headerWords = m.ReadU16();
    ByteReader s(bytes.data() + kWmfSizeOffset, bytes.size() - kWmfSizeOffset);
    const std::uint64_t words = s.ReadU32();
    if (!m.Ok() || !s.Ok() || (type != 1 && type != 2) || headerWords != kWmfHeaderBytes / 2)
        return std::nullopt;
    // The metafile must lie inside the file it claims to fill.
    if (words * 2 < kWmfHeaderBytes || words * 2 > fileSize - kPlaceableHeaderBytes)
        return std::nullopt;
    if (unitsPerInch == 0 || right == left || bottom == top) return std::nullopt;
    const std::int64_t w = (right > left ? right - left : left - right) * kWmfDpi / unitsPerInch;
    const std::int64_t ht = (bottom > top ? bottom - top : top - bottom) * kWmfDpi / unitsPerInch;
    if (w <= 0 || ht <= 0 || w > kMaxSide || ht > kMaxSide) return std::nullopt;
    Header h;
    h.enhanced = false;
    h.reference = QSize(static_cast<int>(w), static_cast<int>(ht));
    h.aspect = static_cast<double>(w) / static_cast<double>(ht);
    return h;
}

}  // namespace

std::optional<Header> ReadHeader(std::span<const BYTE> bytes, std::uint64_t fileSize) {
    if (fileSize < bytes.size()) return std::nullopt;
    if (auto h = ReadEnhanced(bytes, fileSize)) return h;
    return ReadPlaceable(bytes, fileSize);
}

}  // namespace metafile

namespace {

constexpr qint64 kHeaderReadBytes = 128;

std::mutex g_rendererLock;
CMetafilePicture::Renderer g_renderer;
std::atomic<int> g_printRate{1};

}  // namespace

void CMetafilePicture::SetRenderer(Renderer renderer) {
    std::lock_guard<std::mutex> hold(g_rendererLock);
    g_renderer = std::move(renderer);
}

bool CMetafilePicture::HasRenderer() {
    std::lock_guard<std::mutex> hold(g_rendererLock);
    return static_cast<bool>(g_renderer);
}

void CMetafilePicture::SetPrintRate(int rate) {
    g_printRate = rate;
}

int CMetafilePicture::PrintRate() {
    return g_printRate;
}

void CMetafilePicture::GetPrintedPageSize(int* width, int* height) {
    if (!width || !height) return;
    const QSize size = page_file::PrintedPageSize(g_printRate, QSize(*width, *height), false);
    *width = size.width();
    *height = size.height();
}

BOOL CMetafilePicture::LoadHeader(const QString& path) {
    Free();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FALSE;
    const QByteArray head = file.read(kHeaderReadBytes);
    const auto header =
        metafile::ReadHeader(std::span<const BYTE>(reinterpret_cast<const BYTE*>(head.constData()),
                                                   static_cast<std::size_t>(head.size())),
                             static_cast<std::uint64_t>(file.size()));
    if (!header) return FALSE;
    aspect_ = header->aspect;
    int a = header->reference.width();
    int b = header->reference.height();
    GetPrintedPageSize(&a, &b);
    size_ = aspect_ > 1.0 ? QSize(b, a) : QSize(a, b);
    return TRUE;
}

BOOL CMetafilePicture::Load(const QString& path) {
    if (!LoadHeader(path)) return FALSE;
    Renderer renderer;
    {
        std::lock_guard<std::mutex> hold(g_rendererLock);
        renderer = g_renderer;
    }
    if (!renderer) return FALSE;
    QImage drawn = renderer(path, size_);
    if (drawn.isNull()) {
        Free();
        return FALSE;
    }
    if (drawn.size() != size_)
        drawn = drawn.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image_ = QImage(size_, QImage::Format_RGB32);
    image_.fill(Qt::white);
    QPainter painter(&image_);
    painter.drawImage(0, 0, drawn);
    return TRUE;
}

void CMetafilePicture::Draw(QPainter* dc, int x, int y) const {
    if (!dc || image_.isNull()) return;
    dc->drawImage(x, y, image_);
}

void CMetafilePicture::Free() {
    image_ = QImage();
    size_ = QSize();
    aspect_ = 1.0;
}
