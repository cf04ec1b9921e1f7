#include "whiteboard/CGraphGroup.h"

#include <cmath>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "whiteboard/GraphFactory.h"

namespace {

// Rounds as the layout always has: up only when the fraction exceeds one half (10.5 → 10,
// 10.6 → 11, −10.6 → −10).
int RoundLayout(double value) {
    const double t = std::trunc(value);
    if (value - t > 0.5) return static_cast<int>(std::trunc(value + 1));
    return static_cast<int>(t);
}

// Bytes of a child entry's head: u32 type, u32 length.
constexpr std::size_t kEntryHeadBytes = 8;

}  // namespace

BOOL CGraphGroup::OnLButtonDown(QPainter*, UINT, int x, int y) {
    if (Has(kFlagMoving)) {
        SetLastMouse(x, y);
        for (auto& child : children_)
            child->SetLastMouse(x, y);
        SetGrabbedHandle(HitHandle(x, y));
    }
    return TRUE;
}

BOOL CGraphGroup::OnLButtonUp(QPainter*, UINT, int, int) {
    if (Has(kFlagMoving)) {
        Clear(kFlagMoving);
        return FALSE;
    }
    return TRUE;
}

BOOL CGraphGroup::OnMouseMove(QPainter*, UINT keyFlags, int x, int y) {
    if (!Has(kFlagMoving)) return TRUE;
    const int grabbed = GetGrabbedHandle();
    if (grabbed < 0) {
        MoveTo(x, y);
        for (auto& child : children_)
            child->MoveTo(x, y);
        return TRUE;
    }
    MovePointTo(grabbed, x, y);
    if ((keyFlags & MK_SHIFT) && grabbed <= 1 && PointCount() >= 2 && aspect_ != 0 &&
        std::isfinite(aspect_)) {
        const GraphPoint g = PointAt(grabbed);
        const GraphPoint other = PointAt(1 - grabbed);
        SetPoint(grabbed, g.x, static_cast<int>(other.y + (g.x - other.x) / aspect_));
    }
    ScaleChildren();
    return TRUE;
}

int CGraphGroup::HitHandle(int x, int y) {
    return PointHandleTest(x, y);
}

GraphRect* CGraphGroup::GetBoundRect(GraphRect* rect) {
    *rect = TwoPointBounds();
    return rect;
}

int CGraphGroup::Save(ByteWriter& out) {
    const std::size_t start = out.Size();
    SaveShapeRecord(out);
    out.WriteU32(static_cast<DWORD>(children_.size()));
    for (auto& child : children_) {
        out.WriteU32(child->GetType());
        const std::size_t lengthAt = out.Size();
        out.WriteU32(0);
        const int length = child->Save(out);
        out.PatchU32(lengthAt, static_cast<DWORD>(length));
    }
    return static_cast<int>(out.Size() - start);
}

BOOL CGraphGroup::Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                       int length) {
    if (!data || length < 0) return FALSE;
    ByteReader in(data, static_cast<std::size_t>(length));
    const StyleHead s = ReadStyleHead(in);
    std::vector<DWORD> points;
    if (!ReadPoints(in, &points) || points.size() < 2) return FALSE;
    const auto count = in.ReadCount32(kEntryHeadBytes);
    if (!count) return FALSE;
    // Children are built apart and replace the old ones only when the whole record is sound.
    std::vector<std::unique_ptr<CGraph>> children;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const DWORD type = in.ReadU32();
        const DWORD entryLength = in.ReadU32();
        if (!in.Ok() || entryLength > in.Remaining()) return FALSE;
        const std::span<const BYTE> entry = in.ReadSpan(entryLength);
        auto child = CreateGroupChild(type);
        if (!child) continue;  // a type a group cannot hold is skipped
        const DWORD index = static_cast<DWORD>(children.size());
        if (!child->Load(page, owner, index, index, entry.data(), static_cast<int>(entry.size())))
            return FALSE;
        children.push_back(std::move(child));
    }
    if (!in.Ok()) return FALSE;
    Init(owner, id1, id2, 0, s.penColour, s.fillColour, s.penStyle, s.penWidth, s.brushStyle,
         LOGFONTA{}, page, 0);
    SetPoints(std::move(points));
    children_ = std::move(children);
    Prepare();
    return TRUE;
}

void CGraphGroup::Draw(QPainter* dc) {
    if (!dc || PointCount() == 0) return;
    for (auto& child : children_)
        child->Draw(dc);
    if (Has(kFlagSelected)) {
        DrawHandle(dc, 0);
        DrawHandle(dc, PointCount() - 1);
    }
}

void CGraphGroup::SetChildrenStyle(COLORREF penColour, COLORREF fillColour, int penStyle,
                                   int penWidth, int brushStyle, const LOGFONTA& font) {
    for (auto& child : children_)
        child->SetStyle(penColour, fillColour, penStyle, penWidth, brushStyle, font);
}

int CGraphGroup::ReferencePointCount() const {
    int n = 0;
    for (const auto& child : children_)
        n += child->PointCount();
    return n;
}

void CGraphGroup::Prepare() {
    if (PointCount() < 2) return;
    if (prepared_ && static_cast<int>(refPoints_.size()) == ReferencePointCount()) return;
    // The reference is taken relative to the group's first corner, so a group prepared away
    // from the page origin scales about its own corner.
    const GraphPoint p0 = PointAt(0);
    const GraphPoint p1 = PointAt(1);
    refOrigin_ = p0;
    refWidth_ = p1.x - p0.x;
    refHeight_ = p1.y - p0.y;
    aspect_ = refHeight_ != 0 ? static_cast<double>(refWidth_) / refHeight_ : 0.0;
    refPoints_.clear();
    for (const auto& child : children_)
        refPoints_.insert(refPoints_.end(), child->Points().begin(), child->Points().end());
    prepared_ = 1;
}

void CGraphGroup::ScaleChildren() {
    if (PointCount() < 2 || static_cast<long long>(refWidth_) * refHeight_ == 0) return;
    const GraphPoint p0 = PointAt(0);
    const GraphPoint p1 = PointAt(1);
    const double sx = static_cast<double>(p1.x - p0.x) / refWidth_;
    const double sy = static_cast<double>(p1.y - p0.y) / refHeight_;
    std::size_t k = 0;
    for (auto& child : children_)
        for (int i = 0; i < child->PointCount() && k < refPoints_.size(); ++i, ++k) {
            const GraphPoint r = UnpackPoint(refPoints_[k]);
            child->SetPoint(i, RoundLayout(p0.x + (r.x - refOrigin_.x) * sx),
                            RoundLayout(p0.y + (r.y - refOrigin_.y) * sy));
        }
}
