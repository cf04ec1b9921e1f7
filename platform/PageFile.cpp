#include "platform/PageFile.h"

#include <QFile>
#include <QPainter>

#include <cstring>

#include "base/ByteOrder.h"
#include "base/ByteReader.h"
#include "platform/CJpeg.h"

namespace page_file {

namespace {

constexpr QSize kRateOneSize(735, 1050);
constexpr QSize kRateTwoSize(515, 735);

}  // namespace

std::optional<Header> ReadHeader(std::span<const BYTE> bytes) {
    ByteReader r(bytes.data(), bytes.size());
    const DWORD magic = r.ReadU32();
    Header h;
    h.width = r.ReadU32();
    h.height = r.ReadU32();
    h.length = r.ReadU32();
    if (!r.Ok() || magic != kMagic) return std::nullopt;
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide)
        return std::nullopt;
    if (h.length == 0 || h.length > bytes.size() - kHeaderBytes) return std::nullopt;
    return h;
}

QImage Decode(std::span<const BYTE> bytes) {
    const std::optional<Header> h = ReadHeader(bytes);
    if (!h) return {};
    const std::span<const BYTE> jpeg = bytes.subspan(kHeaderBytes, h->length);
    // The JPEG must be the picture the header announces, before a buffer of that size exists.
    int w = 0;
    int ht = 0;
    if (!CJpeg::ReadSize(jpeg, &w, &ht) || w != static_cast<int>(h->width) ||
        ht != static_cast<int>(h->height))
        return {};
    const std::size_t stride = CJpeg::RowBytes(w);
    std::vector<BYTE> pixels(stride * static_cast<std::size_t>(ht));
    if (!CJpeg::Jpeg2RGB(jpeg, w, ht, pixels)) return {};
    QImage image(w, ht, QImage::Format_RGB32);
    for (int y = 0; y < ht; ++y) {
        const BYTE* row = pixels.data() + stride * static_cast<std::size_t>(ht - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    return image;
}

QImage Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.size() < static_cast<qint64>(kHeaderBytes) ||
        file.size() > static_cast<qint64>(kMaxFileBytes))
        return {};
    const QByteArray data = file.readAll();
    return Decode(std::span<const BYTE>(reinterpret_cast<const BYTE*>(data.constData()),
                                        static_cast<std::size_t>(data.size())));
}

std::vector<BYTE> Encode(const QImage& page, int quality) {
    if (page.isNull() || page.width() > kMaxSide || page.height() > kMaxSide) return {};
    const int w = page.width();
    const int h = page.height();
    QImage flat(page.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, page);
    }
    // Rows bottom-up, blue-green-red, each padded to four bytes.
    const std::size_t stride = CJpeg::RowBytes(w);
    std::vector<BYTE> pixels(stride * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
        BYTE* row = pixels.data() + stride * static_cast<std::size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<BYTE>(qBlue(in[x]));
            row[3 * x + 1] = static_cast<BYTE>(qGreen(in[x]));
            row[3 * x + 2] = static_cast<BYTE>(qRed(in[x]));
        }
    }
    // A JPEG is never larger than the raw pixels plus its tables.
    std::vector<BYTE> out(kHeaderBytes + pixels.size() + 65536);
    const int n =
        CJpeg::RGB2Jpeg(std::span<BYTE>(out).subspan(kHeaderBytes), pixels, w, h, 1, quality);
    if (n <= 0) return {};
    PutU32(out.data(), kMagic);
    PutU32(out.data() + 4, static_cast<DWORD>(w));
    PutU32(out.data() + 8, static_cast<DWORD>(h));
    PutU32(out.data() + 12, static_cast<DWORD>(n));
    out.resize(kHeaderBytes + static_cast<std::size_t>(n));
    return out;
}

bool Save(const QImage& page, const QString& path, int quality) {
    const std::vector<BYTE> bytes = Encode(page, quality);
    if (bytes.empty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const qint64 n = static_cast<qint64>(bytes.size());
    const bool ok = file.write(reinterpret_cast<const char*>(bytes.data()), n) == n;
    file.close();
    if (!ok) file.remove();
    return ok;
}

QString PageName(int page, const char* extension) {
    return QStringLiteral("%1").arg(page, 8, 10, QLatin1Char('0')) + QLatin1String(extension);
}

QSize PrintedPageSize(int printRate, QSize reference, bool landscape) {
    QSize size = reference;
    if (printRate == 2)
        size = kRateTwoSize;
    else if (printRate != 0)
        size = kRateOneSize;
    return landscape ? size.transposed() : size;
}

}  // namespace page_file
