#include "shell/CScrollWnd.h"

#include "shell/ScrollGeometry.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

#include "shell/ScrollCodes.h"
#include "shell/WindowStyles.h"

namespace {

// The border width taken off the client width for the view size.
constexpr int kBorderWidth = 1;
constexpr int kMaxResizePasses = 4;

}  // namespace

CScrollWnd::CScrollWnd(QWidget* parent) : QAbstractScrollArea(parent) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnBarAction(Qt::Horizontal, action); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnBarAction(Qt::Vertical, action); });
    ApplyBarPolicies();
}

CScrollWnd::~CScrollWnd() = default;

BOOL CScrollWnd::Create(QWidget* parent, const QRect& rect, DWORD style) {
    if (parent != parentWidget()) setParent(parent);
    hasHScroll_ = (style & WS_HSCROLL) != 0;
    hasVScroll_ = (style & WS_VSCROLL) != 0;
    setFrameStyle((style & WS_BORDER) ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    ApplyBarPolicies();
    setGeometry(rect);
    created_ = true;
    if (style & WS_VISIBLE) show();
    return TRUE;
}

void CScrollWnd::ApplyBarPolicies() {
    // A bar of the style shows while its range is not empty.
    setHorizontalScrollBarPolicy(hasHScroll_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(hasVScroll_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QSize CScrollWnd::ClientSize() const {
    return viewport()->size();
}

QPoint CScrollWnd::GetScrollLimit() const {
    return QPoint(horizontalScrollBar()->maximum(), verticalScrollBar()->maximum());
}

void CScrollWnd::ResetScrollSizes(int cx, int cy) {
    inReset_ = true;
    // A resize caused by the bars coming or going while sizes are set runs the reset again.
    for (int pass = 0; pass < kMaxResizePasses; ++pass) {
        resizePending_ = false;
        const QSize client = ClientSize();
        viewSize_ = QSize(client.width() - kBorderWidth, client.height() - 1);
        SetScrollSizes(MM_TEXT, QSize(cx, cy));
        ScrollToPosition(QPoint(0, 0));
        if (!resizePending_) break;
    }
    inReset_ = false;
}

void CScrollWnd::SetScrollSizes(int mapMode, QSize total, QSize page, QSize line) {
    const int oldMode = mapMode_;
    mapMode_ = mapMode;
    totalLog_ = total;
    const double dpiX = logicalDpiX(), dpiY = logicalDpiY();
    totalDev_ = LogicalToDeviceSize(mapMode, total, dpiX, dpiY);
    page_ = LogicalToDeviceSize(mapMode, page, dpiX, dpiY);
    line_ = LogicalToDeviceSize(mapMode, line, dpiX, dpiY);
    for (QSize* s : {&totalDev_, &page_, &line_})
        s->setHeight(std::abs(s->height()));
    if (page_.width() == 0) page_.setWidth(totalDev_.width() / 10);
    if (page_.height() == 0) page_.setHeight(totalDev_.height() / 10);
    if (line_.width() == 0) line_.setWidth(page_.width() / 10);
    if (line_.height() == 0) line_.setHeight(page_.height() / 10);
    if (created_ && mapMode_ != oldMode) viewport()->update();
    horizontalScrollBar()->setSingleStep(std::max(1, line_.width()));
    verticalScrollBar()->setSingleStep(std::max(1, line_.height()));
    horizontalScrollBar()->setPageStep(std::max(1, page_.width()));
    verticalScrollBar()->setPageStep(std::max(1, page_.height()));
    horizontalScrollBar()->setRange(0, std::max(0, totalLog_.width() - viewSize_.width()));
    verticalScrollBar()->setRange(0, std::max(0, totalLog_.height() - viewSize_.height()));
}

void CScrollWnd::ScrollToPosition(QPoint logical) {
    const QPoint target = ScrollTargetFor(Geometry(), logical, GetScrollLimit());
    ScrollToDevicePosition(target.x(), target.y());
}

void CScrollWnd::ScrollToDevicePosition(int x, int y) {
    // Setting a position repaints the moved contents.
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

QPoint CScrollWnd::GetScrollPosition() const {
    return CentredScrollPosition(
        QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), ClientSize(),
        totalDev_, centre_);
}

ScrollGeometry CScrollWnd::Geometry() const {
    return ScrollGeometry{mapMode_, totalLog_, totalDev_, logicalDpiX(), logicalDpiY()};
}

QTransform CScrollWnd::PrepareTransform(bool printing) const {
    return ScrollTransform(Geometry(), GetScrollPosition(), printing);
}

void CScrollWnd::OnPrepareDC(QPainter* dc, bool printing) {
    if (dc) dc->setTransform(PrepareTransform(printing));
}

QPoint CScrollWnd::DPtoLP(QPoint client) const {
    return ClientToPage(PrepareTransform(), client);
}

BOOL CScrollWnd::OnScroll(UINT code, UINT pos, BOOL doScroll) {
    const int oldX = horizontalScrollBar()->value(), oldY = verticalScrollBar()->value();
    const int x = ScrollStep(code & 0xFF, oldX, line_.width(), page_.width(), pos);
    const int y = ScrollStep((code >> 8) & 0xFF, oldY, line_.height(), page_.height(), pos);
    const long long dx = static_cast<long long>(x) - oldX, dy = static_cast<long long>(y) - oldY;
    const BOOL result =
        OnScrollBy(QSize(static_cast<int>(std::clamp<long long>(dx, -kScrollToEnd, kScrollToEnd)),
                         static_cast<int>(std::clamp<long long>(dy, -kScrollToEnd, kScrollToEnd))),
                   doScroll);
    if (result && doScroll) viewport()->update();
    return result;
}

BOOL CScrollWnd::OnScrollBy(QSize delta, BOOL doScroll) {
    int dx = delta.width(), dy = delta.height();
    if (!hasVScroll_ || !verticalScrollBar()->isEnabled()) dy = 0;
    if (!hasHScroll_ || !horizontalScrollBar()->isEnabled()) dx = 0;
    const int oldX = horizontalScrollBar()->value(), oldY = verticalScrollBar()->value();
    const QPoint limit = GetScrollLimit();
    const int x = ClampScrollPosition(oldX, dx, limit.x());
    const int y = ClampScrollPosition(oldY, dy, limit.y());
    if (x == oldX && y == oldY) return FALSE;
    if (doScroll) ScrollToDevicePosition(x, y);
    return TRUE;
}

void CScrollWnd::OnHScroll(UINT code, UINT pos) {
    OnScroll((code & 0xFF) | 0xFF00, pos, TRUE);
}

void CScrollWnd::OnVScroll(UINT code, UINT pos) {
    OnScroll(0xFF | ((code & 0xFF) << 8), pos, TRUE);
}

void CScrollWnd::OnBarAction(Qt::Orientation orientation, int action) {
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    const UINT code = ScrollCodeOfAction(action);
    const int wanted = bar->sliderPosition();
    // The request decides the position, not the bar's own step.
    bar->setSliderPosition(bar->value());
    if (code == SB_NONE) return;
    if (orientation == Qt::Horizontal) {
        OnHScroll(code, static_cast<UINT>(wanted));
    } else {
        OnVScroll(code, static_cast<UINT>(wanted));
    }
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
