#include "whiteboard/CGraph.h"

#include <QPainter>

#include <atomic>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "whiteboard/internal/GdiStyle.h"

namespace {
std::atomic<std::int64_t> keptBytes{0};
}  // namespace

CGraph::CGraph(DWORD typeId) : type_(typeId) {}

CGraph::~CGraph() {
    ReleaseKept();
}

std::int64_t CGraph::KeptImageBytes() {
    return keptBytes.load();
}

void CGraph::ReleaseKept() {
    if (kept_.isNull()) return;
    keptBytes -= kept_.sizeInBytes();
    kept_ = QImage();
}

void CGraph::DrawKept(QPainter* dc, const QRect& area,
                      const std::function<void(QPainter*)>& paint) {
    // Something moving or being drawn changes at every step: nothing to keep.
    if (dc->transform().type() > QTransform::TxTranslate || Has(kFlagCreating | kFlagMoving)) {
        ReleaseKept();
        paint(dc);
        return;
    }
    if (kept_.isNull() || keptRevision_ != revision_ || keptAt_ != area.topLeft() ||
        kept_.size() != area.size()) {
        ReleaseKept();
        const std::int64_t pixels = static_cast<std::int64_t>(area.width()) * area.height();
        const std::int64_t bytes = pixels * 4;
        if (area.isEmpty() || pixels > kMaxKeptPixels ||
            keptBytes.fetch_add(bytes) + bytes > kKeptImageBudget) {
            if (!area.isEmpty() && pixels <= kMaxKeptPixels) keptBytes -= bytes;
            paint(dc);
            return;
        }
        kept_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        keptBytes += kept_.sizeInBytes() - bytes;
        kept_.fill(Qt::transparent);
        {
            QPainter painter(&kept_);
            painter.translate(-area.topLeft());
            paint(&painter);
        }
        keptAt_ = area.topLeft();
        keptRevision_ = revision_;
    }
    dc->drawImage(keptAt_, kept_);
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
