#include "whiteboard/CPicture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <array>

#include "platform/CJpeg.h"
#include "platform/PageFile.h"

namespace {

constexpr std::array<const char*, CPicture::kUnknownType> kExtensions = {
    ".ico", ".cur", ".wmf", ".emf", ".bmp", ".dib", ".pcx",
    ".gif", ".jpg", ".tif", ".tga", ".psd", ".jkv"};
constexpr int kWmf = 2;
constexpr int kEmf = 3;
constexpr int kBmp = 4;
constexpr int kDib = 5;
constexpr int kGif = 7;
constexpr int kJpg = 8;
constexpr int kJkv = 12;
constexpr int kMaxSide = page_file::kMaxSide;

// Bitmaps and GIFs through Qt's readers, in the format the extension names only.
QImage ReadWithQt(const QString& path, const char* format) {
    QImageReader reader(path, format);
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return {};
    return reader.read();
}

}  // namespace

int CPicture::TypeOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty()) return kUnknownType;
    const QString ext = QLatin1Char('.') + suffix;
    for (int i = 0; i < kUnknownType; ++i)
        if (ext.compare(QLatin1String(kExtensions[static_cast<std::size_t>(i)]),
                        Qt::CaseInsensitive) == 0)
            return i;
    return kUnknownType;
}

BOOL CPicture::Load(const QString& path, int /*option*/) {
    Free();
    type_ = TypeOf(path);
    QImage image;
    switch (type_) {
        case kWmf:
        case kEmf:
            if (metafile_.Load(path)) image = metafile_.Image();
            break;
        case kBmp:
        case kDib:
            image = ReadWithQt(path, "bmp");
            break;
        case kGif:
            image = ReadWithQt(path, "gif");
            break;
        case kJpg: {
            CJpeg jpeg;
            if (jpeg.Load(path) && jpeg.GetWidth() <= kMaxSide && jpeg.GetHeight() <= kMaxSide) {
                image = QImage(jpeg.GetWidth(), jpeg.GetHeight(), QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                jpeg.Draw(&painter, QRect(), QRect());
            }
            break;
        }
        case kJkv:
            image = page_file::Load(path);
            break;
        default:
            break;
    }
    image_ = image;
    loaded_ = image_.isNull() ? FALSE : TRUE;
    return loaded_;
}

void CPicture::Draw(QPainter* dc, int x, int y) const {
    if (!dc || !loaded_) return;
    dc->drawImage(x, y, image_);
}

int CPicture::GetWidth() const {
    return loaded_ ? image_.width() : 0;
}

int CPicture::GetHeight() const {
    return loaded_ ? image_.height() : 0;
}

void CPicture::Free() {
    metafile_.Free();
    image_ = QImage();
    loaded_ = FALSE;
}
