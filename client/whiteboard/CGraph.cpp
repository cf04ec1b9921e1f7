#include "whiteboard/CGraph.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "whiteboard/internal/GdiStyle.h"

namespace {
std::atomic<std::int64_t> keptBytes{0};
}  // namespace

thread_local bool CGraph::direct_ = false;

CGraph::CGraph(DWORD typeId) : type_(typeId) {}

CGraph::~CGraph() {
    ReleaseKept();
}

std::int64_t CGraph::KeptImageBytes() {
    return keptBytes.load();
}

void CGraph::ReleaseKept() {
    keptBytes -= keptCharge_;
    keptCharge_ = 0;
    kept_ = QImage();
    runs_.clear();
    runs_.shrink_to_fit();
    keptMade_ = false;
}

namespace {

// The painter's device as an image whose pixels runs may be written into directly: 32-bit
// pixels, whole-pixel translation at most, plain painting, a clip of one rectangle at most.
QImage* RunTarget(QPainter* dc, QPoint* offset, QRect* clip) {
    QPaintDevice* device = dc->device();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
        f != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform& t = dc->transform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy()))
        return nullptr;
    if (dc->opacity() != 1.0 || (dc->compositionMode() != QPainter::CompositionMode_SourceOver &&
                                 dc->compositionMode() != QPainter::CompositionMode_Source))
        return nullptr;
    *offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    *clip = image->rect();
    if (dc->hasClipping()) {
        const QRegion region = dc->clipRegion();
        if (region.rectCount() > 1) return nullptr;
        *clip &= region.boundingRect().translated(*offset);
    }
    return image;
}

}  // namespace

void CGraph::DrawKept(QPainter* dc, const QRect& area,
                      const std::function<void(QPainter*)>& paint) {
    // Something moving or being drawn changes at every step: nothing to keep.
    if (dc->transform().type() > QTransform::TxTranslate || Has(kFlagCreating | kFlagMoving) ||
        area.isEmpty()) {
        ReleaseKept();
        paint(dc);
        return;
    }
    if (!keptMade_ || keptRevision_ != revision_ || keptArea_ != area) {
        ReleaseKept();
        if (direct_) {
            paint(dc);
            return;
        }
        const std::int64_t pixels = static_cast<std::int64_t>(area.width()) * area.height();
        if (pixels > kMaxKeptPixels) {
            paint(dc);
            return;
        }
        QImage made(area.size(), QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::transparent);
        {
            QPainter painter(&made);
            painter.translate(-area.topLeft());
            paint(&painter);
        }
        // Runs of whole pixels of one colour; a drawing with smoothed edges stays an image.
        std::vector<KeptRun> runs;
        bool whole = true;
        for (int y = 0; y < made.height() && whole; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(made.constScanLine(y));
            for (int x = 0; x < made.width();) {
                const QRgb p = row[x];
                const int alpha = qAlpha(p);
                if (alpha == 0) {
                    ++x;
                    continue;
                }
                if (alpha != 255) {
                    whole = false;
                    break;
                }
                int end = x + 1;
                while (end < made.width() && row[end] == p)
                    ++end;
                runs.push_back({area.top() + y, area.left() + x, end - x, p});
                x = end;
            }
        }
        const std::int64_t charge =
            whole ? static_cast<std::int64_t>(runs.size() * sizeof(KeptRun)) : made.sizeInBytes();
        if (keptBytes.fetch_add(charge) + charge > kKeptImageBudget) {
            keptBytes -= charge;
            paint(dc);
            return;
        }
        keptCharge_ = charge;
        if (whole)
            runs_ = std::move(runs);
        else
            kept_ = std::move(made);
        keptMade_ = true;
        keptArea_ = area;
        keptRevision_ = revision_;
    }
    if (!kept_.isNull()) {
        dc->drawImage(keptArea_.topLeft(), kept_);
        return;
    }
    QPoint offset;
    QRect clip;
    QImage* target = RunTarget(dc, &offset, &clip);
    if (!target) {
        paint(dc);
        return;
    }
    if (clip.isEmpty()) return;
    const QRgb opaque = target->format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    uchar* bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    const int top = clip.top() - offset.y();
    const int bottom = clip.bottom() - offset.y();
    const int left = clip.left() - offset.x();
    const int right = clip.right() + 1 - offset.x();
    if (keptArea_.top() >= top && keptArea_.bottom() <= bottom && keptArea_.left() >= left &&
        keptArea_.right() < right) {
        // Wholly inside the clip (a whole page drawn): no run needs cutting. Runs come row by
        // row, so the row's address changes only with the row.
        int rowY = 0;
        QRgb* row = nullptr;
        for (const KeptRun& r : runs_) {
            if (!row || r.y != rowY) {
                rowY = r.y;
                row = reinterpret_cast<QRgb*>(bits + (r.y + offset.y()) * stride) + offset.x();
            }
            QRgb* p = row + r.x;
            const QRgb colour = r.colour | opaque;
            for (int k = 0; k < r.length; ++k)
                p[k] = colour;
        }
        return;
    }
    // Runs come row by row: start at the clip's first row, stop after its last.
    const auto first = std::lower_bound(runs_.begin(), runs_.end(), top,
                                        [](const KeptRun& r, int y) { return r.y < y; });
    for (auto it = first; it != runs_.end(); ++it) {
        const KeptRun& r = *it;
        if (r.y > bottom) break;
        const int x0 = std::max(r.x, left);
        const int x1 = std::min(r.x + r.length, right);
        if (x0 >= x1) continue;
        auto* row = reinterpret_cast<QRgb*>(bits + (r.y + offset.y()) * stride) + offset.x();
        std::fill(row + x0, row + x1, r.colour | opaque);
    }
}

void CGraph::Init(QWidget* owner, DWORD id1, DWORD id2, DWORD flags, COLORREF penColour,
                  COLORREF fillColour, int penStyle, int penWidth, int brushStyle,
                  const LOGFONTA& /*font*/, DWORD page, int /*reserved*/) {
    owner_ = owner;
    id1_ = id1;
    id2_ = id2;
    flags_ = flags;
    page_ = page;
    penColour_ = penColour;
    fillColour_ = fillColour;
    penStyle_ = static_cast<DWORD>(penStyle);
    penWidth_ = static_cast<DWORD>(penWidth);
    brushStyle_ = static_cast<DWORD>(brushStyle);
    points_.clear();
    ++revision_;
}

void CGraph::SetStyle(COLORREF penColour, COLORREF fillColour, int penStyle, int penWidth,
                      int brushStyle, const LOGFONTA& /*font*/) {
    penColour_ = penColour;
    fillColour_ = fillColour;
    penStyle_ = static_cast<DWORD>(penStyle);
    penWidth_ = static_cast<DWORD>(penWidth);
    brushStyle_ = static_cast<DWORD>(brushStyle);
    ++revision_;
}

BOOL CGraph::OnLButtonDown(QPainter*, UINT, int, int) {
    return TRUE;
}
BOOL CGraph::OnLButtonUp(QPainter*, UINT, int, int) {
    return TRUE;
}
BOOL CGraph::OnMouseMove(QPainter*, UINT, int, int) {
    return TRUE;
}
BOOL CGraph::OnLButtonDblClk(QPainter*, UINT, int, int) {
    return TRUE;
}
BOOL CGraph::OnRButtonDown(QPainter*, UINT, int, int) {
    return TRUE;
}

BOOL CGraph::HitTest(int x, int y) {
    if (IsBackground()) return FALSE;
    return Bounds().Contains(x, y) ? TRUE : FALSE;
}

int CGraph::HitHandle(int, int) {
    return -1;
}

GraphRect* CGraph::GetBoundRect(GraphRect* rect) {
    *rect = GraphRect{};
    return rect;
}

int CGraph::Reserved(int, int) {
    return 0;
}

int CGraph::Save(ByteWriter&) {
    return 0;
}

BOOL CGraph::Load(DWORD, QWidget*, DWORD, DWORD, const BYTE*, int) {
    return TRUE;
}

void CGraph::Draw(QPainter*) {}

GraphRect CGraph::Bounds() {
    GraphRect r;
    GetBoundRect(&r);
    return r;
}

void CGraph::MoveTo(int x, int y) {
    const int dx = x - lastX_;
    const int dy = y - lastY_;
    for (DWORD& p : points_) {
        const GraphPoint q = UnpackPoint(p);
        p = PackPoint(q.x + dx, q.y + dy);
    }
    ++revision_;
    lastX_ = x;
    lastY_ = y;
}

void CGraph::MovePointTo(int index, int x, int y) {
    if (index >= 0 && index < PointCount()) {
        const GraphPoint q = PointAt(index);
        SetPoint(index, q.x + x - lastX_, q.y + y - lastY_);
    }
    lastX_ = x;
    lastY_ = y;
}

void CGraph::CreatePen() {
    pen_ = MakeGdiPen(GetPenStyle(), GetPenWidth(), penColour_);
}

void CGraph::DeletePen() {
    pen_ = QPen();
}

void CGraph::CreateBrush() {
    brush_ = MakeGdiBrush(GetBrushStyle(), fillColour_);
}

void CGraph::DeleteBrush() {
    brush_ = QBrush();
}

void CGraph::DrawHandle(QPainter* dc, int index) {
    if (!dc || index < 0 || index >= PointCount()) return;
    const GraphPoint p = PointAt(index);
    dc->fillRect(QRect(p.x - kHandleHalf, p.y - kHandleHalf, 2 * kHandleHalf, 2 * kHandleHalf),
                 Qt::black);
}

int CGraph::PointHandleTest(int x, int y) const {
    for (int i = 0; i < PointCount(); ++i) {
        const GraphPoint p = PointAt(i);
        const GraphRect square{p.x - kHandleHalf, p.y - kHandleHalf, p.x + kHandleHalf,
                               p.y + kHandleHalf};
        if (square.Contains(x, y)) return i;
    }
    return -1;
}

GraphRect CGraph::TwoPointBounds() const {
    if (PointCount() < 2) return {};
    const GraphPoint a = PointAt(0);
    const GraphPoint b = PointAt(1);
    return GraphRect{a.x, a.y, b.x, b.y}.Normalized().Inflated(GetPenWidth() + kBoundsMargin);
}

void CGraph::WriteStyleHead(ByteWriter& out) const {
    out.WriteU32(penColour_);
    out.WriteU8(static_cast<BYTE>(penStyle_));
    out.WriteU8(static_cast<BYTE>(penWidth_));
    out.WriteU32(fillColour_);
    out.WriteU8(static_cast<BYTE>(brushStyle_));
}

void CGraph::WriteLineHead(ByteWriter& out) const {
    out.WriteU32(penColour_);
    out.WriteU8(static_cast<BYTE>(penStyle_));
    out.WriteU8(static_cast<BYTE>(penWidth_));
}

void CGraph::WritePoints(ByteWriter& out) const {
    out.WriteU32(static_cast<DWORD>(points_.size()));
    for (DWORD p : points_)
        out.WriteU32(p);
}

bool CGraph::ReadPoints(ByteReader& in, std::vector<DWORD>* points) {
    const auto count = in.ReadCount32(sizeof(DWORD));
    if (!count) return false;
    points->clear();
    points->reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i)
        points->push_back(in.ReadU32());
    return in.Ok();
}

CGraph::StyleHead CGraph::ReadStyleHead(ByteReader& in) {
    StyleHead s;
    s.penColour = in.ReadU32();
    s.penStyle = in.ReadU8();
    s.penWidth = in.ReadU8();
    s.fillColour = in.ReadU32();
    s.brushStyle = in.ReadU8();
    return s;
}

int CGraph::SaveLineRecord(ByteWriter& out) {
    const std::size_t start = out.Size();
    WriteLineHead(out);
    WritePoints(out);
    return static_cast<int>(out.Size() - start);
}

int CGraph::SaveShapeRecord(ByteWriter& out) {
    const std::size_t start = out.Size();
    WriteStyleHead(out);
    WritePoints(out);
    return static_cast<int>(out.Size() - start);
}

BOOL CGraph::LoadLineRecord(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                            int length, int minPoints) {
    if (!data || length < 0) return FALSE;
    ByteReader in(data, static_cast<std::size_t>(length));
    const COLORREF penColour = in.ReadU32();
    const int penStyle = in.ReadU8();
    const int penWidth = in.ReadU8();
    std::vector<DWORD> points;
    if (!ReadPoints(in, &points) || static_cast<int>(points.size()) < minPoints) return FALSE;
    Init(owner, id1, id2, 0, penColour, fillColour_, penStyle, penWidth,
         static_cast<int>(brushStyle_), LOGFONTA{}, page, 0);
    points_ = std::move(points);
    ++revision_;
    return TRUE;
}

BOOL CGraph::LoadShapeRecord(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                             int length, int minPoints) {
    if (!data || length < 0) return FALSE;
    ByteReader in(data, static_cast<std::size_t>(length));
    const StyleHead s = ReadStyleHead(in);
    std::vector<DWORD> points;
    if (!ReadPoints(in, &points) || static_cast<int>(points.size()) < minPoints) return FALSE;
    Init(owner, id1, id2, 0, s.penColour, s.fillColour, s.penStyle, s.penWidth, s.brushStyle,
         LOGFONTA{}, page, 0);
    points_ = std::move(points);
    ++revision_;
    return TRUE;
}
