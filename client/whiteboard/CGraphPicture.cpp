#include "whiteboard/CGraphPicture.h"

#include <QDateTime>
#include <QDir>
#include <QPainter>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "platform/AppPaths.h"
#include "platform/CJpeg.h"
#include "whiteboard/internal/PictureRows.h"

namespace {

// Room the JPEG coder gets beyond the raw rows.
constexpr std::size_t kJpegOutputSlack = 10240;

}  // namespace

CGraphPicture::CGraphPicture(const GraphSettings& settings)
    : CGraphPicture(kGraphPicture, settings) {}

CGraphPicture::CGraphPicture(DWORD typeId, const GraphSettings& settings)
    : CGraph(typeId), settings_(settings) {
    if (settings_.receiveDir.empty()) settings_.receiveDir = AppPaths::DataDir();
}

// The temporary file removes itself when it is destroyed.
CGraphPicture::~CGraphPicture() = default;

QString CGraphPicture::TempPath() const {
    return tempFile_ ? tempFile_->fileName() : QString();
}

void CGraphPicture::SaveToTemp() {
    if (block_.empty()) return;
    if (!tempFile_) {
        AppPaths::EnsureDir(settings_.receiveDir);
        // The clock names the file as before; the random part keeps pictures made within the
        // same millisecond apart.
        const QString name =
            QStringLiteral("%1-XXXXXX.kbp").arg(QDateTime::currentMSecsSinceEpoch() & 0x7FFFFFFF);
        auto file = std::make_unique<QTemporaryFile>(
            QDir(QString::fromStdString(settings_.receiveDir.string())).filePath(name));
        if (!file->open()) return;  // the block stays in memory for the object's life
        tempFile_ = std::move(file);
    }
    if (!tempFile_->resize(0) || !tempFile_->seek(0) ||
        tempFile_->write(reinterpret_cast<const char*>(block_.data()),
                         static_cast<qint64>(block_.size())) !=
            static_cast<qint64>(block_.size()) ||
        !tempFile_->flush())
        return;  // keep the block in memory rather than lose it
    block_.clear();
    block_.shrink_to_fit();
}

void CGraphPicture::LoadFromTemp() {
    if (!tempFile_ || !block_.empty()) return;
    if (!tempFile_->seek(0)) return;
    const QByteArray data = tempFile_->readAll();
    block_.assign(data.begin(), data.end());
    blockLength_ = static_cast<DWORD>(block_.size());
}

void CGraphPicture::DropBlockFromMemory() {
    if (tempFile_) {
        block_.clear();
        block_.shrink_to_fit();
    }
}

BOOL CGraphPicture::SetBitmap(const QImage& bitmap, int x, int y, BOOL scale, int maxWidth,
                              int maxHeight, BOOL limit) {
    if (bitmap.isNull()) return FALSE;
    int w = bitmap.width();
    int h = bitmap.height();
    if (limit) {
        if (!scale) {
            w = std::min(w, maxWidth);
            h = std::min(h, maxHeight);
        } else if (w > maxWidth) {
            h = static_cast<int>(static_cast<double>(h) * maxWidth / w);
            w = maxWidth;
        } else if (h > maxHeight) {
            w = static_cast<int>(static_cast<double>(w) * maxHeight / h);
            h = maxHeight;
        }
    }
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF ||
        PictureRowBytes(w) * static_cast<std::size_t>(h) > kMaxPixelBytes)
        return FALSE;
    QImage image = bitmap;
    if (w != bitmap.width() || h != bitmap.height())
        image = scale ? bitmap.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      : bitmap.copy(0, 0, w, h);
    const std::vector<BYTE> rows = RowsFromImage(image);

    ByteWriter block(rows.size() + kBlockHeadBytes);
    block.WriteU16(static_cast<WORD>(w));
    block.WriteU16(static_cast<WORD>(h));
    if (IsBackground()) {
        block.WriteU32(static_cast<DWORD>(rows.size()));
        block.WriteBytes(rows.data(), rows.size());
    } else {
        std::vector<BYTE> jpeg(rows.size() + kJpegOutputSlack);
        const int n = CJpeg::RGB2Jpeg(jpeg, rows, w, h, 1, settings_.imageQuality);
        if (n <= 0) return FALSE;
        block.WriteU32(static_cast<DWORD>(n));
        block.WriteBytes(jpeg.data(), static_cast<std::size_t>(n));
    }
    ClearPoints();
    AppendPoint(x, y);
    AppendPoint(x + w, y + h);
    block_ = block.Take();
    blockLength_ = static_cast<DWORD>(block_.size());
    unsent_ = 1;
    ForgetDecoded();
    SaveToTemp();
    return TRUE;
}

bool CGraphPicture::BlockValid(std::span<const BYTE> block) const {
    ByteReader in(block);
    const int w = in.ReadU16();
    const int h = in.ReadU16();
    const DWORD length = in.ReadU32();
    if (!in.Ok() || w == 0 || h == 0 || length != in.Remaining()) return false;
    const std::size_t rowsBytes = PictureRowBytes(w) * static_cast<std::size_t>(h);
    if (rowsBytes > kMaxPixelBytes) return false;
    if (IsBackground()) return length == rowsBytes;
    int jw = 0;
    int jh = 0;
    return CJpeg::ReadSize(in.Rest(), &jw, &jh) && jw == w && jh == h;
}

int CGraphPicture::Save(ByteWriter& out) {
    const std::size_t start = out.Size();
    WritePoints(out);
    if (unsent_) {
        unsent_ = 0;
        LoadFromTemp();
        out.WriteU32(static_cast<DWORD>(block_.size()));
        out.WriteBytes(block_.data(), block_.size());
        DropBlockFromMemory();
    } else {
        out.WriteU32(0);
    }
    return static_cast<int>(out.Size() - start);
}

BOOL CGraphPicture::Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                         int length) {
    if (!data || length < 0) return FALSE;
    ByteReader in(data, static_cast<std::size_t>(length));
    std::vector<DWORD> points;
    if (!ReadPoints(in, &points) || points.size() < 2) return FALSE;
    const DWORD blockLength = in.ReadU32();
    if (!in.Ok() || blockLength > in.Remaining()) return FALSE;
    const std::span<const BYTE> block = in.ReadSpan(blockLength);
    if (blockLength != 0 && !BlockValid(block)) return FALSE;
    Init(owner, id1, id2, 0, GetPenColour(), GetFillColour(), GetPenStyle(), GetPenWidth(),
         GetBrushStyle(), LOGFONTA{}, page, 0);
    SetPoints(std::move(points));
    if (blockLength != 0) {
        block_.assign(block.begin(), block.end());
        blockLength_ = blockLength;
        ForgetDecoded();
        SaveToTemp();
    }
    return TRUE;
}

QImage CGraphPicture::DecodeImage() {
    LoadFromTemp();
    QImage image;
    if (!block_.empty() && BlockValid(block_)) {
        ByteReader in(block_.data(), block_.size());
        const int w = in.ReadU16();
        const int h = in.ReadU16();
        in.ReadU32();
        const std::span<const BYTE> data = in.Rest();
        if (IsBackground()) {
            image = ImageFromRows(data, w, h);
        } else {
            std::vector<BYTE> rows(PictureRowBytes(w) * static_cast<std::size_t>(h));
            if (CJpeg::Jpeg2RGB(data, w, h, rows)) image = ImageFromRows(rows, w, h);
        }
    }
    DropBlockFromMemory();
    return image;
}

namespace {
// The largest stretched copy kept: four pages' worth of pixels.
constexpr qint64 kMaxShownPixels = 4LL * 1200 * 1700;
}  // namespace

void CGraphPicture::ForgetDecoded() {
    decoded_ = QImage();
    shown_ = QImage();
    decodedMade_ = false;
}

void CGraphPicture::Draw(QPainter* dc) {
    if (!dc || PointCount() < 2) return;
    const DrawMode mode = CurrentDrawMode();
    // Decoded once, and stretched once to the size shown, until the image or the size changes
    // (made before a page is drawn on several threads, which only read them).
    if (!decodedMade_) {
        if (mode == DrawMode::kUseOnly) return;
        decoded_ = DecodeImage();
        decodedMade_ = true;
    }
    if (!decoded_.isNull()) {
        const GraphPoint a = PointAt(0);
        const GraphPoint b = PointAt(1);
        const QRect target = GraphRect{a.x, a.y, b.x, b.y}.Normalized().ToQRect();
        if (target.size() == decoded_.size()) {
            if (mode != DrawMode::kMakeOnly) dc->drawImage(target.topLeft(), decoded_);
        } else if (!target.isEmpty() &&
                   static_cast<qint64>(target.width()) * target.height() > kMaxShownPixels) {
            // A size from a file or a peer may be huge: drawn scaled, clipped, never kept.
            if (mode != DrawMode::kUseOnly) shown_ = QImage();
            if (mode != DrawMode::kMakeOnly) dc->drawImage(target, decoded_);
        } else if (!target.isEmpty()) {
            if (shown_.size() != target.size()) {
                if (mode == DrawMode::kUseOnly) return;
                shown_ = QImage(target.size(), decoded_.format());
                QPainter stretch(&shown_);
                stretch.setRenderHint(QPainter::SmoothPixmapTransform, false);
                stretch.drawImage(QRect(QPoint(0, 0), target.size()), decoded_);
            }
            if (mode != DrawMode::kMakeOnly) dc->drawImage(target.topLeft(), shown_);
        }
    }
    if (Has(kFlagSelected)) {
        DrawHandle(dc, 0);
        DrawHandle(dc, PointCount() - 1);
    }
}

BOOL CGraphPicture::OnLButtonDown(QPainter*, UINT, int x, int y) {
    if (IsBackground() || !Has(kFlagMoving)) return TRUE;
    SetLastMouse(x, y);
    SetGrabbedHandle(HitHandle(x, y));
    return TRUE;
}

BOOL CGraphPicture::OnLButtonUp(QPainter*, UINT, int, int) {
    if (IsBackground() || !Has(kFlagMoving)) return TRUE;
    Clear(kFlagMoving);
    return FALSE;
}

BOOL CGraphPicture::OnMouseMove(QPainter*, UINT, int x, int y) {
    if (IsBackground() || !Has(kFlagMoving)) return TRUE;
    if (GetGrabbedHandle() >= 0)
        MovePointTo(GetGrabbedHandle(), x, y);
    else
        MoveTo(x, y);
    return TRUE;
}

int CGraphPicture::HitHandle(int x, int y) {
    return PointHandleTest(x, y);
}

GraphRect* CGraphPicture::GetBoundRect(GraphRect* rect) {
    *rect = TwoPointBounds();
    return rect;
}
