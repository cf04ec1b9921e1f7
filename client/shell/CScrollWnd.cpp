#include "shell/CScrollWnd.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "shell/internal/WindowStyles.h"

namespace {

constexpr int kMaxResizePasses = 4;

}  // namespace

CScrollWnd::CScrollWnd(QWidget* parent) : ScrollWindowBase(parent) {
    ApplyBarPolicies();
}

CScrollWnd::~CScrollWnd() = default;

BOOL CScrollWnd::Create(QWidget* parent, const QRect& rect, DWORD style) {
    AttachTo(parent);
    hasHScroll_ = (style & WS_HSCROLL) != 0;
    hasVScroll_ = (style & WS_VSCROLL) != 0;
    setFrameStyle((style & WS_BORDER) ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    ApplyBarPolicies();
    return FinishCreate(rect, style);
}

void CScrollWnd::ApplyBarPolicies() {
    // A bar of the style shows while its range is not empty.
    setHorizontalScrollBarPolicy(hasHScroll_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(hasVScroll_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QSize CScrollWnd::ClientSize() const {
    return viewport()->size();
}

bool CScrollWnd::CanScroll(Qt::Orientation orientation) const {
    return orientation == Qt::Horizontal ? hasHScroll_ : hasVScroll_;
}

void CScrollWnd::ResetScrollSizes(int cx, int cy) {
    inReset_ = true;
    // A resize caused by the bars coming or going while sizes are set runs the reset again.
    for (int pass = 0; pass < kMaxResizePasses; ++pass) {
        resizePending_ = false;
        ResetScrollSizesOnce(cx, cy);
        if (!resizePending_) break;
    }
    inReset_ = false;
}

void CScrollWnd::ApplyScrollSizes(int oldMapMode) {
    if (created_ && mapMode_ != oldMapMode) viewport()->update();
    horizontalScrollBar()->setPageStep(std::max(1, page_.width()));
    verticalScrollBar()->setPageStep(std::max(1, page_.height()));
    horizontalScrollBar()->setRange(0, std::max(0, totalLog_.width() - viewSize_.width()));
    verticalScrollBar()->setRange(0, std::max(0, totalLog_.height() - viewSize_.height()));
}

void CScrollWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!created_) return;
    if (inReset_) {
        resizePending_ = true;
        return;
    }
    ResetScrollSizes(totalLog_.width(), totalLog_.height());
    viewport()->update();
}
