#include "whiteboard/CTextBoxGraph.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "whiteboard/internal/GdiStyle.h"

namespace {

constexpr int kFrameMargin = 4;

QString DisplayText(const std::string& text) {
    QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

}  // namespace

void CTextBoxGraph::Init(QWidget* owner, DWORD id1, DWORD id2, DWORD flags, COLORREF penColour,
                         COLORREF fillColour, int penStyle, int penWidth, int brushStyle,
                         const LOGFONTA& font, DWORD page, int reserved) {
    CGraph::Init(owner, id1, id2, flags, penColour, fillColour, penStyle, penWidth, brushStyle,
                 font, page, reserved);
    font_ = font;
    qfont_ = FontFromLogFont(font);
}

void CTextBoxGraph::SetStyle(COLORREF penColour, COLORREF fillColour, int penStyle, int penWidth,
                             int brushStyle, const LOGFONTA& font) {
    CGraph::SetStyle(penColour, fillColour, penStyle, penWidth, brushStyle, font);
    font_ = font;
    qfont_ = FontFromLogFont(font);
}

GraphRect CTextBoxGraph::BoxRect(QPainter* dc) const {
    if (PointCount() < 2) return {};
    const GraphPoint a = PointAt(0);
    const GraphPoint b = PointAt(1);
    GraphRect r{a.x, a.y, b.x, b.y};
    if (dc) {
        const QPoint ta = dc->transform().map(QPoint(a.x, a.y));
        const QPoint tb = dc->transform().map(QPoint(b.x, b.y));
        r = {ta.x(), ta.y(), tb.x(), tb.y()};
    }
    return r;
}

void CTextBoxGraph::OpenEdit(QPainter* dc) {
    edit_.Create(GetOwner(), BoxRect(dc), qfont_, 1);
    edit_.SetFocus();
}

BOOL CTextBoxGraph::OnLButtonDown(QPainter*, UINT, int x, int y) {
    if (Has(kFlagCreating)) {
        const int height = static_cast<int>(
            std::min<long long>(std::llabs(static_cast<long long>(font_.lfHeight)), 0x7FFF));
        AppendPoint(x, y);
        AppendPoint(x + kNewBoxExtraWidth + height, y + height);
    } else if (Has(kFlagMoving) && !Has(kFlagEditing)) {
        SetLastMouse(x, y);
        SetGrabbedHandle(HitHandle(x, y));
    }
    return TRUE;
}

BOOL CTextBoxGraph::OnLButtonUp(QPainter* dc, UINT, int, int) {
    if (Has(kFlagCreating)) {
        Clear(kFlagCreating);
        SetFlags(GetFlags() | kFlagEditing);
        if (QWidget* owner = GetOwner(); owner && QWidget::mouseGrabber() == owner)
            owner->releaseMouse();
        OpenEdit(dc);
    }
    if (Has(kFlagMoving)) {
        Clear(kFlagMoving);
        return FALSE;
    }
    return TRUE;
}

BOOL CTextBoxGraph::OnMouseMove(QPainter*, UINT, int x, int y) {
    if (Has(kFlagCreating) || !Has(kFlagMoving)) return TRUE;
    MoveTo(x, y);
    return TRUE;
}

BOOL CTextBoxGraph::OnLButtonDblClk(QPainter* dc, UINT, int, int) {
    if (Has(kFlagEditing)) return TRUE;
    OpenEdit(dc);
    SetFlags(GetFlags() | kFlagEditing);
    return TRUE;
}

GraphRect* CTextBoxGraph::GetBoundRect(GraphRect* rect) {
    *rect = TwoPointBounds();
    return rect;
}

BOOL CTextBoxGraph::EndEdit() {
    if (Has(kFlagEditing)) {
        edit_.DestroyWindow();
        if (PointCount() >= 2) {
            const GraphPoint a = PointAt(0);
            SetPoint(1, a.x + edit_.windowRect.Width(), a.y + edit_.windowRect.Height());
        }
        Clear(kFlagMoving | kFlagSelected);
        return FALSE;
    }
    edit_.DestroyWindow();
    return TRUE;
}

void CTextBoxGraph::UpdateFont() {
    if (Has(kFlagEditing)) {
        edit_.ApplyFont(qfont_);
        edit_.SetFocus();
        return;
    }
    OnLButtonDblClk(nullptr, 0, 0, 0);
    EndEdit();
    SetFlags(0);
}

void CTextBoxGraph::SetText(QPainter* dc, std::string_view text, int x, int y) {
    std::string kept;
    kept.reserve(std::min<std::size_t>(text.size(), 4 * kMaxPastedCharacters));
    int characters = 0;
    for (std::size_t i = 0; i < text.size() && characters < kMaxPastedCharacters;) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = 1;
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        n = std::min(n, text.size() - i);
        if (c == '\t')
            kept.append(kTabSpaces, ' ');
        else
            kept.append(text.substr(i, n));
        i += n;
        ++characters;
    }
    edit_.text = std::move(kept);
    ClearPoints();
    AppendPoint(x, y);
    AppendPoint(x + kPastedBoxWidth, y + kPastedBoxHeight);
    OnLButtonDblClk(dc, 0, x + kPastedBoxWidth, y + kPastedBoxHeight);
    EndEdit();
}

int CTextBoxGraph::Save(ByteWriter& out) {
    const std::size_t start = out.Size();
    WriteStyleHead(out);
    WriteLogFont(out, font_);
    WritePoints(out);
    out.WriteText(edit_.text);
    out.WriteU8(0);
    return static_cast<int>(out.Size() - start);
}

BOOL CTextBoxGraph::Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                         int length) {
    if (!data || length < 0) return FALSE;
    ByteReader in(data, static_cast<std::size_t>(length));
    const StyleHead s = ReadStyleHead(in);
    LOGFONTA font;
    if (!in.Ok() || !ReadLogFont(in, &font)) return FALSE;
    std::vector<DWORD> points;
    if (!ReadPoints(in, &points) || points.size() < 2) return FALSE;
    // The text runs to its NUL, or to the record's end when it has none.
    const std::span<const BYTE> rest = in.Rest();
    const void* nul = rest.empty() ? nullptr : std::memchr(rest.data(), 0, rest.size());
    const std::size_t textLength =
        nul ? static_cast<std::size_t>(static_cast<const BYTE*>(nul) - rest.data()) : rest.size();
    Init(owner, id1, id2, 0, s.penColour, s.fillColour, s.penStyle, s.penWidth, s.brushStyle, font,
         page, 0);
    SetPoints(std::move(points));
    edit_.text.assign(reinterpret_cast<const char*>(rest.data()), textLength);
    return TRUE;
}

void CTextBoxGraph::Draw(QPainter* dc) {
    const DrawMode mode = CurrentDrawMode();
    if (!dc || PointCount() < 2 || mode == DrawMode::kMakeOnly) return;  // nothing kept
    const GraphPoint a = PointAt(0);
    const GraphPoint b = PointAt(1);
    const QRect box = GraphRect{a.x, a.y, b.x, b.y}.Normalized().ToQRect();
    dc->save();
    PrepareGdiPainter(dc);
    // A font of its own where other threads may draw the box at the same time: copies of one
    // font share the engine data it looks up on use.
    dc->setFont(mode == DrawMode::kUseOnly ? FontFromLogFont(font_) : qfont_);
    dc->setPen(ColorFromRef(GetPenColour()));
    // Word-wrapped from the top-left: vertical centring applies to single lines only, and
    // the text is clipped to its box.
    dc->setClipRect(box, Qt::IntersectClip);
    dc->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, DisplayText(edit_.text));
    dc->restore();
    if (Has(kFlagSelected) && !Has(kFlagCreating) && !Has(kFlagEditing)) {
        dc->save();
        PrepareGdiPainter(dc);
        dc->setPen(MakeGdiPen(PS_DOT, 1, 0));
        dc->setBrush(Qt::NoBrush);
        const QRect frame = box.adjusted(-kFrameMargin, -kFrameMargin, kFrameMargin, kFrameMargin);
        dc->drawRect(frame.adjusted(0, 0, -1, -1));
        dc->restore();
    }
}
