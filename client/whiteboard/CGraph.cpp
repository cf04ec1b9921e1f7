#include "whiteboard/CGraph.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "whiteboard/internal/GdiStyle.h"

namespace {
std::atomic<std::int64_t> keptBytes{0};

// Writes n pixels of one colour: four at a time, the last four overlapping when n is no
// multiple of four (most runs are a few pixels long).
inline void FillPixels(QRgb* p, int n, QRgb colour) {
#if defined(__SSE2__)
    if (n >= 4) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
        QRgb* const end = p + n;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 4), v);
        for (; p + 4 <= end; p += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        return;
    }
    switch (n) {
        case 3:
            p[2] = colour;
            [[fallthrough]];
        case 2:
            p[1] = colour;
            [[fallthrough]];
        case 1:
            p[0] = colour;
            break;
        default:
            break;
    }
#else
    std::fill_n(p, n, colour);
#endif
}

}  // namespace

thread_local CGraph::DrawMode CGraph::mode_ = CGraph::DrawMode::kNormal;
thread_local CGraph::MakeScratch* CGraph::scratch_ = nullptr;

CGraph::MakeScratch::MakeScratch() : previous_(scratch_) {
    scratch_ = this;
}

CGraph::MakeScratch::~MakeScratch() {
    painter_.reset();  // ends before the image goes
    scratch_ = previous_;
}

QPainter* CGraph::MakeScratch::Begin(const QSize& size) {
    if (image_.width() < size.width() || image_.height() < size.height()) {
        painter_.reset();
        // Grown to the largest drawing so far, with room, so that it is seldom made again.
        const QSize grown(std::max(image_.width(), size.width() + 64),
                          std::max(image_.height(), size.height() + 64));
        image_ = QImage(grown, QImage::Format_ARGB32_Premultiplied);
        if (image_.isNull()) return nullptr;
        painter_ = std::make_unique<QPainter>(&image_);
        if (!painter_->isActive()) {
            painter_.reset();
            return nullptr;
        }
    }
    // Cleared by rows: the rest of the image keeps whatever earlier drawings left there, which
    // no one reads.
    const qsizetype stride = image_.bytesPerLine();
    uchar* row = const_cast<uchar*>(image_.constBits());
    for (int y = 0; y < size.height(); ++y, row += stride)
        std::memset(row, 0, static_cast<std::size_t>(size.width()) * 4);
    return painter_.get();
}

CGraph::CGraph(DWORD typeId) : type_(typeId) {}

CGraph::~CGraph() {
    ReleaseKept();
}

std::int64_t CGraph::KeptImageBytes() {
    return keptBytes.load();
}

void CGraph::ReleaseKept() {
    if (!keptMade_) return;  // nothing is held: nothing written
    keptBytes -= keptCharge_;
    keptCharge_ = 0;
    kept_ = QImage();
    colours_.clear();
    colours_.shrink_to_fit();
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
    const DrawMode mode = mode_;
    // Something moving or being drawn changes at every step: nothing to keep.
    if (dc->transform().type() > QTransform::TxTranslate || Has(kFlagCreating | kFlagMoving) ||
        area.isEmpty()) {
        if (mode == DrawMode::kUseOnly) {
            paint(dc);
            return;
        }
        ReleaseKept();
        if (mode != DrawMode::kMakeOnly) paint(dc);
        return;
    }
    if (!keptMade_ || keptRevision_ != revision_ || keptArea_ != area) {
        if (mode == DrawMode::kUseOnly) {
            paint(dc);
            return;
        }
        ReleaseKept();
        if (mode == DrawMode::kDirect || !MakeKept(area, paint)) {
            if (mode != DrawMode::kMakeOnly) paint(dc);
            return;
        }
    }
    if (mode == DrawMode::kMakeOnly) return;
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
    WriteRuns(target, offset, clip);
}

bool CGraph::MakeKept(const QRect& area, const std::function<void(QPainter*)>& paint) {
    const std::int64_t pixels = static_cast<std::int64_t>(area.width()) * area.height();
    if (pixels > kMaxKeptPixels || area.width() > 0xFFFF) return false;
    // Painted on the thread's scratch when it has one, else on an image of its own.
    QImage own;
    const QImage* canvas = &own;
    QPainter* scratch = scratch_ ? scratch_->Begin(area.size()) : nullptr;
    if (scratch) {
        canvas = &scratch_->Image();
        scratch->save();
        scratch->translate(-area.topLeft());
        paint(scratch);
        scratch->restore();
    } else {
        own = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        QPainter painter(&own);
        painter.translate(-area.topLeft());
        paint(&painter);
    }
    // Runs of whole pixels by colour; a drawing with smoothed edges or many colours stays an
    // image.
    std::vector<KeptColour> colours;
    bool whole = true;
    const int width = area.width();
    const int height = area.height();
    for (int y = 0; y < height && whole; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas->constScanLine(y));
        std::size_t last = 0;
        for (int x = 0; x < width;) {
#if defined(__SSE2__)
            // Most of a drawing's area is left transparent: passed over four pixels at a time.
            const __m128i clear = _mm_setzero_si128();
            while (x + 4 <= width && _mm_movemask_epi8(_mm_cmpeq_epi32(
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)),
                                         clear)) == 0xFFFF)
                x += 4;
            if (x >= width) break;
#endif
            const QRgb p = row[x];
            const int alpha = qAlpha(p);
            if (alpha == 0) {
                ++x;
                continue;
            }
            int end = x + 1;
#if defined(__SSE2__)
            // Filled figures hold long runs of one colour: compared four pixels at a time.
            const __m128i same = _mm_set1_epi32(static_cast<int>(p));
            while (end + 4 <= width &&
                   _mm_movemask_epi8(_mm_cmpeq_epi32(
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + end)), same)) ==
                       0xFFFF)
                end += 4;
#endif
            while (end < width && row[end] == p)
                ++end;
            if (alpha != 255) {
                whole = false;
                break;
            }
            if (last >= colours.size() || colours[last].colour != p) {
                last = 0;
                while (last < colours.size() && colours[last].colour != p)
                    ++last;
                if (last == colours.size()) {
                    if (colours.size() == kMaxKeptColours) {
                        whole = false;
                        break;
                    }
                    colours.push_back({p, std::vector<std::uint32_t>(height + 1, 0), {}});
                }
            }
            colours[last].runs.push_back(static_cast<std::uint32_t>(end - x) << 16 |
                                         static_cast<std::uint32_t>(x));
            x = end;
        }
        for (KeptColour& c : colours)
            c.rowStart[y + 1] = static_cast<std::uint32_t>(c.runs.size());
    }
    QImage made;
    if (!whole) made = canvas == &own ? std::move(own) : canvas->copy(0, 0, width, height);
    std::int64_t charge = whole ? 0 : made.sizeInBytes();
    if (whole) {
        for (KeptColour& c : colours) {
            c.runs.shrink_to_fit();
            charge += static_cast<std::int64_t>((c.runs.size() + c.rowStart.size()) *
                                                sizeof(std::uint32_t));
        }
    }
    if (keptBytes.fetch_add(charge) + charge > kKeptImageBudget) {
        keptBytes -= charge;
        return false;
    }
    keptCharge_ = charge;
    if (whole)
        colours_ = std::move(colours);
    else
        kept_ = std::move(made);
    keptMade_ = true;
    keptArea_ = area;
    keptRevision_ = revision_;
    return true;
}

void CGraph::WriteRuns(QImage* target, QPoint offset, const QRect& clip) const {
    // The part of the kept area inside the clip, in page coordinates.
    const QRect inside = clip.translated(-offset) & keptArea_;
    if (inside.isEmpty()) return;
    const QRgb opaque = target->format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    const qsizetype stride = target->bytesPerLine();
    const int firstRow = inside.top() - keptArea_.top();
    const int lastRow = inside.bottom() - keptArea_.top();
    // Columns of the clip from the area's left edge; runs reaching beyond them are cut.
    const int from = inside.left() - keptArea_.left();
    const int to = inside.right() + 1 - keptArea_.left();
    const bool wholeRows = from == 0 && to == keptArea_.width();
    // The area's left edge in the image: inside it unless runs are cut.
    const int left = keptArea_.left() + offset.x();
    uchar* const firstBits = target->bits() + (inside.top() + offset.y()) * stride;
    for (const KeptColour& c : colours_) {
        const QRgb colour = c.colour | opaque;
        uchar* bits = firstBits;
        for (int y = firstRow; y <= lastRow; ++y, bits += stride) {
            auto* row = reinterpret_cast<QRgb*>(bits);
            const std::uint32_t* run = c.runs.data() + c.rowStart[y];
            const std::uint32_t* const end = c.runs.data() + c.rowStart[y + 1];
            if (wholeRows) {
                QRgb* const edge = row + left;
                for (; run != end; ++run)
                    FillPixels(edge + (*run & 0xFFFF), static_cast<int>(*run >> 16), colour);
                continue;
            }
            for (; run != end; ++run) {
                const int x = static_cast<int>(*run & 0xFFFF);
                const int x0 = std::max(x, from);
                const int x1 = std::min(x + static_cast<int>(*run >> 16), to);
                if (x0 < x1) FillPixels(row + left + x0, x1 - x0, colour);
            }
        }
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

QPen CGraph::MakePen() const {
    return MakeGdiPen(GetPenStyle(), GetPenWidth(), penColour_);
}

QBrush CGraph::MakeBrush() const {
    return MakeGdiBrush(GetBrushStyle(), fillColour_);
}

void CGraph::DrawHandle(QPainter* dc, int index) {
    if (!dc || index < 0 || index >= PointCount() || mode_ == DrawMode::kMakeOnly) return;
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
