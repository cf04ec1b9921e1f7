#include "shell/CDIB.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "shell/CPalette.h"
#include "shell/internal/TransparentStretchBlt.h"

namespace {

std::atomic<qint64> gMaxBitsBytes{CDIB::kDefaultMaxBitsBytes};

// Header fields beyond the 40 bytes we keep (newer header versions) are skipped; a header
// claiming more than this is not a BMP we read.
constexpr DWORD kMaxInfoHeaderBytes = 1024;

WORD BmpLe16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
DWORD Le32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

bool ReadExactly(QIODevice& file, BYTE* out, qint64 n) {
    return file.read(reinterpret_cast<char*>(out), n) == n;
}

bool SupportedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

QPainter::CompositionMode ModeOf(DWORD rop) {
    switch (rop) {
        case SRCPAINT:
            return QPainter::RasterOp_SourceOrDestination;
        case SRCAND:
            return QPainter::RasterOp_SourceAndDestination;
        case SRCINVERT:
            return QPainter::RasterOp_SourceXorDestination;
        case NOTSRCCOPY:
            return QPainter::RasterOp_NotSource;
        default:
            return QPainter::CompositionMode_SourceOver;
    }
}

QRgb TableRgb(const RGBQUAD* table, int index) {
    const RGBQUAD& q = table[index & 0xFF];
    return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// 5-bit channel to 8 bits.
int Expand5(int c) {
    return (c << 3) | (c >> 2);
}

// Colour of pixel x of one stored row.
QRgb RowPixel(const BYTE* row, int x, int bits, const RGBQUAD* table) {
    switch (bits) {
        case 1:
            return TableRgb(table, (row[x >> 3] >> (7 - (x & 7))) & 1);
        case 4:
            return TableRgb(table, (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
        case 8:
            return TableRgb(table, row[x]);
        case 16: {
            const int v = row[2 * x] | (row[2 * x + 1] << 8);
            return qRgb(Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
        }
        case 24:
            return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        case 32:
            return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
        default:
            return qRgb(0, 0, 0);
    }
}

}  // namespace

CDIB::CDIB() = default;

CDIB::~CDIB() {
    Free();
}

void CDIB::SetMaxBitsBytes(qint64 bytes) {
    gMaxBitsBytes = bytes;
}

int CDIB::ColorCountOf(const BITMAPINFOHEADER& header) {
    switch (header.biBitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return header.biClrUsed != 0
                       ? static_cast<int>(std::min<DWORD>(header.biClrUsed, 0x7FFFFFFF))
                       : 256;
        default:
            return 0;
    }
}

bool CDIB::Allocate(int width, int height, int bits, qint64 bitsBytes) {
    Free();
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return false;
    if (bitsBytes <= 0 || bitsBytes > gMaxBitsBytes.load()) return false;
    block_ = std::make_unique<HeaderBlock>();
    std::memset(block_.get(), 0, sizeof(HeaderBlock));
    header_ = &block_->header;
    header_->biSize = kBmpInfoHeaderBytes;
    header_->biWidth = width;
    header_->biHeight = height;
    header_->biPlanes = 1;
    header_->biBitCount = static_cast<WORD>(bits);
    bits_.assign(static_cast<size_t>(bitsBytes), 0);
    return true;
}

BOOL CDIB::Read(QIODevice& file, CPalette* palette, BYTE flags) {
    Free();
    const qint64 start = file.pos();
    BYTE fileHeader[kBmpFileHeaderBytes];
    if (!ReadExactly(file, fileHeader, sizeof fileHeader)) return FALSE;
    if (BmpLe16(fileHeader) != kBmpMagic) return FALSE;
    const DWORD pixelOffset = Le32(fileHeader + 10);

    BYTE info[kBmpInfoHeaderBytes];
    if (!ReadExactly(file, info, sizeof info)) return FALSE;
    BITMAPINFOHEADER h{};
    h.biSize = Le32(info);
    h.biWidth = static_cast<LONG>(Le32(info + 4));
    h.biHeight = static_cast<LONG>(Le32(info + 8));
    h.biPlanes = BmpLe16(info + 12);
    h.biBitCount = BmpLe16(info + 14);
    h.biCompression = Le32(info + 16);
    h.biSizeImage = Le32(info + 20);
    h.biXPelsPerMeter = static_cast<LONG>(Le32(info + 24));
    h.biYPelsPerMeter = static_cast<LONG>(Le32(info + 28));
    h.biClrUsed = Le32(info + 32);
    h.biClrImportant = Le32(info + 36);

    if (h.biSize < kBmpInfoHeaderBytes || h.biSize > kMaxInfoHeaderBytes) return FALSE;
    if (!SupportedDepth(h.biBitCount) || h.biCompression != BI_RGB) return FALSE;
    if (h.biWidth <= 0 || h.biWidth > kMaxDimension) return FALSE;
    if (h.biHeight == 0 || h.biHeight < -kMaxDimension || h.biHeight > kMaxDimension) {
        return FALSE;
    }
    const int colours = ColorCountOf(h);
    if (colours > kMaxColors) return FALSE;
    const bool topDown = h.biHeight < 0;
    const int height = topDown ? -h.biHeight : h.biHeight;
    const int bytesPerLine = DibBytesPerLine(h.biWidth, h.biBitCount);
    const qint64 rowBytes = static_cast<qint64>(bytesPerLine) * height;

    // Newer, longer headers: the colour table follows the whole header.
    if (h.biSize > kBmpInfoHeaderBytes) {
        const qint64 table = start + kBmpFileHeaderBytes + h.biSize;
        if (table > file.size() || !file.seek(table)) return FALSE;
    }
    const qint64 pixelStart = start + static_cast<qint64>(pixelOffset);
    if (pixelStart > file.size()) return FALSE;

    // The row area keeps 4 spare bytes, as the stored pictures always have.
    if (!Allocate(h.biWidth, height, h.biBitCount, rowBytes + 4)) return FALSE;
    *header_ = h;
    header_->biSize = kBmpInfoHeaderBytes;
    header_->biHeight = height;
    header_->biCompression = BI_RGB;
    if (colours > 0 && !ReadExactly(file, reinterpret_cast<BYTE*>(block_->colours),
                                    static_cast<qint64>(colours) * 4)) {
        Free();
        return FALSE;
    }
    if (!file.seek(pixelStart)) {
        Free();
        return FALSE;
    }
    // A short pixel area is accepted: the missing rows stay zero.
    const qint64 available = std::min(rowBytes, file.size() - pixelStart);
    if (available > 0) {
        const qint64 got = file.read(reinterpret_cast<char*>(bits_.data()), available);
        if (got < 0) {
            Free();
            return FALSE;
        }
    }
    if (topDown) {
        std::vector<BYTE> row(static_cast<size_t>(bytesPerLine));
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            BYTE* a = bits_.data() + static_cast<size_t>(top) * bytesPerLine;
            BYTE* b = bits_.data() + static_cast<size_t>(bottom) * bytesPerLine;
            std::memcpy(row.data(), a, bytesPerLine);
            std::memcpy(a, b, bytesPerLine);
            std::memcpy(b, row.data(), bytesPerLine);
        }
    }
    if (palette) MakePalette(palette, flags);
    return TRUE;
}

BOOL CDIB::Load(const QString& path, CPalette* palette, BYTE flags) {
    Free();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FALSE;
    return Read(file, palette, flags);
}

BOOL CDIB::MakePalette(CPalette* palette, BYTE flags) {
    if (!IsValid() || !palette) return FALSE;
    palette->DeleteObject();
    const int n = std::min(GetNumColors(), kMaxColors);
    if (n <= 0) return FALSE;
    std::vector<PALETTEENTRY> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        entries[i] = {block_->colours[i].rgbRed, block_->colours[i].rgbGreen,
                      block_->colours[i].rgbBlue, flags};
    }
    return palette->CreatePalette(entries.data(), n);
}

BOOL CDIB::MapToPalette(CPalette* palette) {
    // The byte-per-pixel remapping only means something for 8-bit pictures.
    if (!palette || !IsValid() || !palette->IsCreated() || header_->biBitCount != 8) {
        return FALSE;
    }
    BYTE translate[kMaxColors];
    for (int i = 0; i < kMaxColors; ++i) {
        const RGBQUAD& q = block_->colours[i];
        translate[i] = static_cast<BYTE>(
            palette->GetNearestPaletteIndex(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)));
    }
    const size_t n = static_cast<size_t>(GetBytesPerLine()) * header_->biHeight;
    for (size_t i = 0; i < n && i < bits_.size(); ++i)
        bits_[i] = translate[bits_[i]];
    PALETTEENTRY entries[kMaxColors];
    const UINT got = palette->GetPaletteEntries(0, kMaxColors, entries);
    for (UINT i = 0; i < got; ++i) {
        block_->colours[i].rgbRed = entries[i].peRed;
        block_->colours[i].rgbGreen = entries[i].peGreen;
        block_->colours[i].rgbBlue = entries[i].peBlue;
    }
    header_->biClrUsed = kMaxColors;
    return TRUE;
}

QImage CDIB::ImageForTarget(const QRect& area, const QSizeF& target) const {
    const qint64 pixels = static_cast<qint64>(area.width()) * area.height();
    if (pixels <= kWholeConversionPixels) return ToImage(area);
    // A large picture drawn smaller is sampled at the size it is drawn, never converted whole;
    // drawn larger it is at most as many pixels as the target anyway.
    const int w = std::clamp(static_cast<int>(std::ceil(target.width())), 1, area.width());
    const int h = std::clamp(static_cast<int>(std::ceil(target.height())), 1, area.height());
    if (static_cast<qint64>(w) * h > kWholeConversionPixels * 4) return QImage();
    return SampledImage(area, QSize(w, h));
}

QRect CDIB::VisibleRect(QPainter* dc) {
    // In the painter's own coordinates, when it only translates; null when unknown.
    if (!dc->device() || dc->worldTransform().type() > QTransform::TxTranslate) return QRect();
    QRect shown(QPoint(0, 0), QSize(dc->device()->width(), dc->device()->height()));
    shown.translate(-dc->worldTransform().dx(), -dc->worldTransform().dy());
    if (dc->hasClipping()) shown &= dc->clipBoundingRect().toAlignedRect();
    return shown;
}

QRect CDIB::WholeOr(const QRect& source) const {
    if (source.width() == 0 && source.height() == 0) return QRect(0, 0, GetWidth(), GetHeight());
    return source;
}

QImage CDIB::ToImage(const QRect& source) const {
    if (!IsValid()) return QImage();
    const QRect area = source & QRect(0, 0, GetWidth(), GetHeight());
    if (area.isEmpty()) return QImage();
    QImage image(area.width(), area.height(), QImage::Format_RGB32);
    if (image.isNull()) return QImage();
    const int bits = header_->biBitCount;
    const int bytesPerLine = GetBytesPerLine();
    const int height = GetHeight();
    for (int y = 0; y < area.height(); ++y) {
        const int stored = height - 1 - (area.y() + y);
        const BYTE* row = bits_.data() + static_cast<size_t>(stored) * bytesPerLine;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            out[x] = RowPixel(row, area.x() + x, bits, block_->colours);
        }
    }
    return image;
}

QImage CDIB::SampledImage(const QRect& source, const QSize& out) const {
    if (!IsValid() || source.isEmpty() || out.isEmpty()) return QImage();
    QImage image(out, QImage::Format_RGB32);
    if (image.isNull()) return QImage();
    const int bits = header_->biBitCount;
    const int bytesPerLine = GetBytesPerLine();
    const int height = GetHeight();
    std::vector<int> columns(static_cast<size_t>(out.width()));
    for (int x = 0; x < out.width(); ++x) {
        const qint64 sx = (2LL * x + 1) * source.width() / (2LL * out.width());
        columns[x] = source.x() + static_cast<int>(std::min<qint64>(sx, source.width() - 1));
    }
    for (int y = 0; y < out.height(); ++y) {
        const qint64 sy = (2LL * y + 1) * source.height() / (2LL * out.height());
        const int row = source.y() + static_cast<int>(std::min<qint64>(sy, source.height() - 1));
        const BYTE* stored = bits_.data() + static_cast<size_t>(height - 1 - row) * bytesPerLine;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = RowPixel(stored, columns[x], bits, block_->colours);
    }
    return image;
}

COLORREF CDIB::PixelColour(int x, int y) const {
    if (!IsValid() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return 0;
    const BYTE* row = bits_.data() + static_cast<size_t>(GetHeight() - 1 - y) * GetBytesPerLine();
    return RefFromRgb(RowPixel(row, x, header_->biBitCount, block_->colours));
}

void CDIB::Draw(QPainter* dc, int x, int y, CPalette*, QRect source, DWORD rop) {
    if (!IsValid() || !dc) return;
    const QRect wanted = WholeOr(source);
    QRect area = wanted & QRect(0, 0, GetWidth(), GetHeight());
    if (area.isEmpty()) return;
    if (static_cast<qint64>(area.width()) * area.height() > kWholeConversionPixels) {
        // Only what can land on the device is converted.
        const QRect shown = VisibleRect(dc);
        if (!shown.isNull()) {
            const QPoint origin(x - wanted.x(), y - wanted.y());
            area &= shown.translated(-origin);
            if (area.isEmpty()) return;
        }
    }
    const QImage image = ToImage(area);
    if (image.isNull()) return;
    dc->save();
    dc->setCompositionMode(ModeOf(rop));
    dc->drawImage(QPoint(x + area.x() - wanted.x(), y + area.y() - wanted.y()), image);
    dc->restore();
}

void CDIB::StretchDraw(QPainter* dc, QRect destination, CPalette*, QRect source) {
    if (!IsValid() || !dc || destination.width() <= 0 || destination.height() <= 0) return;
    const QRect wanted = WholeOr(source);
    if (wanted.width() <= 0 || wanted.height() <= 0) return;
    const QRect area = wanted & QRect(0, 0, GetWidth(), GetHeight());
    if (area.isEmpty()) return;
    const double sx = double(destination.width()) / wanted.width();
    const double sy = double(destination.height()) / wanted.height();
    const QRectF target(destination.x() + (area.x() - wanted.x()) * sx,
                        destination.y() + (area.y() - wanted.y()) * sy, area.width() * sx,
                        area.height() * sy);
    const QImage image = ImageForTarget(area, target.size());
    if (image.isNull()) return;
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc->setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc->drawImage(target, image, QRectF(image.rect()));
    dc->restore();
}

void CDIB::DrawTransparent(QPainter* dc, QRect destination, CPalette*, QRect source) {
    if (!IsValid() || !dc) return;
    const int bits = header_->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return;
    if (destination.width() == 0 || destination.height() == 0) {
        destination = QRect(destination.topLeft(), QSize(GetWidth(), GetHeight()));
    }
    if (source.height() == 0) source = QRect(0, 0, GetWidth(), GetHeight());
    const QRect area = source & QRect(0, 0, GetWidth(), GetHeight());
    if (area.isEmpty()) return;
    const COLORREF key = PixelColour(area.x(), area.y() + area.height() - 1);
    const QImage image =
        ImageForTarget(area, QSizeF(std::abs(destination.width()), std::abs(destination.height())));
    if (image.isNull()) return;
    TransparentStretchBlt(dc, image, key, destination, QRect(QPoint(0, 0), image.size()));
}

void CDIB::CopyBits(CDIB* target, int targetX, int targetY, int width, int height, int sourceX,
                    int sourceY, BOOL transparent) {
    if (width <= 0 || height <= 0 || !target || !IsValid() || !target->IsValid()) return;
    auto inside = [width, height](const CDIB& d, int x, int y) {
        const int columns = std::min(d.GetWidth(), d.GetBytesPerLine());
        return x >= 0 && y >= 0 && x <= columns - width && y <= d.GetHeight() - height;
    };
    if (!inside(*this, sourceX, sourceY) || !inside(*target, targetX, targetY)) return;
    const BYTE* src = GetPixelAddress(sourceX, sourceY + height - 1);
    BYTE* dst = target->GetPixelAddress(targetX, targetY + height - 1);
    const int srcStep = GetBytesPerLine();
    const int dstStep = target->GetBytesPerLine();
    const BYTE key = *src;
    for (int row = 0; row < height; ++row, src += srcStep, dst += dstStep) {
        if (!transparent) {
            std::memcpy(dst, src, static_cast<size_t>(width));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            if (src[x] != key) dst[x] = src[x];
        }
    }
}

BOOL CDIB::Create(int width, int height, CPalette* palette) {
    Free();
    if (width <= 0 || height <= 0) return FALSE;
    const qint64 bytes = static_cast<qint64>((width + 3) & ~3) * height;
    if (!Allocate(width, height, 8, bytes)) return FALSE;
    if (palette) {
        PALETTEENTRY entries[kMaxColors];
        const UINT got = palette->GetPaletteEntries(0, kMaxColors, entries);
        for (UINT i = 0; i < got; ++i) {
            block_->colours[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        }
    }
    return TRUE;
}

void CDIB::Free() {
    header_ = nullptr;
    block_.reset();
    bits_.clear();
    bits_.shrink_to_fit();
}

BOOL CDIB::CopyFromBitmap(const QImage& bitmap, CPalette* palette) {
    if (!IsValid() || !palette || !palette->IsCreated() || header_->biBitCount != 8 ||
        bitmap.isNull()) {
        return FALSE;
    }
    const QImage source = bitmap.convertToFormat(QImage::Format_RGB32);
    const int rows = std::min(GetHeight(), source.height());
    const int columns = std::min(GetWidth(), source.width());
    QHash<QRgb, BYTE> nearest;
    for (int y = 0; y < rows; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        BYTE* out = GetPixelAddress(0, y);
        for (int x = 0; x < columns; ++x) {
            const QRgb rgb = in[x] & 0x00FFFFFF;
            auto it = nearest.constFind(rgb);
            if (it == nearest.constEnd()) {
                it = nearest.insert(
                    rgb, static_cast<BYTE>(palette->GetNearestPaletteIndex(RefFromRgb(rgb))));
            }
            out[x] = *it;
        }
    }
    return TRUE;
}

int CDIB::GetWidth() const {
    return header_ ? header_->biWidth : 0;
}

int CDIB::GetHeight() const {
    return header_ ? header_->biHeight : 0;
}

const BITMAPINFOHEADER* CDIB::GetHeader() const {
    return header_;
}

RGBQUAD* CDIB::GetColorTable() {
    return block_ ? block_->colours : nullptr;
}

const RGBQUAD* CDIB::GetColorTable() const {
    return block_ ? block_->colours : nullptr;
}

BYTE* CDIB::GetBits() {
    return bits_.empty() ? nullptr : bits_.data();
}

const BYTE* CDIB::GetBits() const {
    return bits_.empty() ? nullptr : bits_.data();
}

int CDIB::GetBytesPerLine() const {
    return IsValid() ? DibBytesPerLine(header_->biWidth, header_->biBitCount) : 0;
}

int CDIB::GetNumColors() const {
    return header_ ? ColorCountOf(*header_) : 0;
}

int CDIB::GetBitCount() const {
    return header_ ? header_->biBitCount : 0;
}

BYTE* CDIB::GetPixelAddress(int x, int y) {
    if (!IsValid() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight() ||
        x >= GetBytesPerLine()) {
        return nullptr;
    }
    return bits_.data() + static_cast<size_t>(GetHeight() - y - 1) * GetBytesPerLine() + x;
}

BOOL CDIB::Attach(const BITMAPINFOHEADER& header, const RGBQUAD* colours, int colourCount,
                  std::vector<BYTE> bits) {
    Free();
    if (!SupportedDepth(header.biBitCount) || header.biWidth <= 0 || header.biHeight <= 0 ||
        header.biWidth > kMaxDimension || header.biHeight > kMaxDimension || colourCount < 0 ||
        colourCount > kMaxColors || (colourCount > 0 && !colours)) {
        return FALSE;
    }
    const qint64 needed =
        static_cast<qint64>(DibBytesPerLine(header.biWidth, header.biBitCount)) * header.biHeight;
    if (static_cast<qint64>(bits.size()) < needed || needed <= 0) return FALSE;
    block_ = std::make_unique<HeaderBlock>();
    std::memset(block_.get(), 0, sizeof(HeaderBlock));
    header_ = &block_->header;
    *header_ = header;
    header_->biSize = kBmpInfoHeaderBytes;
    if (colourCount > 0) std::memcpy(block_->colours, colours, sizeof(RGBQUAD) * colourCount);
    bits_ = std::move(bits);
    return TRUE;
}
