#include "shell/ScrollWindowBase.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

#include "shell/internal/WindowStyles.h"

namespace {

// The border width taken off the client width for the view size.
constexpr int kBorderWidth = 1;

}  // namespace

ScrollWindowBase::ScrollWindowBase(QWidget* parent) : QAbstractScrollArea(parent) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnBarAction(Qt::Horizontal, action); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnBarAction(Qt::Vertical, action); });
}

ScrollWindowBase::~ScrollWindowBase() = default;

void ScrollWindowBase::AttachTo(QWidget* parent) {
    if (parent != parentWidget()) setParent(parent);
}

BOOL ScrollWindowBase::FinishCreate(const QRect& rect, DWORD style) {
    setGeometry(rect);
    created_ = true;
    if (style & WS_VISIBLE) show();
    return TRUE;
}

void ScrollWindowBase::SetScrollSizes(int mapMode, QSize total, QSize page, QSize line) {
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
    horizontalScrollBar()->setSingleStep(std::max(1, line_.width()));
    verticalScrollBar()->setSingleStep(std::max(1, line_.height()));
    ApplyScrollSizes(oldMode);
}

void ScrollWindowBase::ResetScrollSizesOnce(int cx, int cy) {
    const QSize client = ClientSize();
    viewSize_ = QSize(client.width() - kBorderWidth, client.height() - 1);
    SetScrollSizes(MM_TEXT, QSize(cx, cy));
    ScrollToPosition(QPoint(0, 0));
}

QPoint ScrollWindowBase::GetScrollLimit() const {
    return QPoint(horizontalScrollBar()->maximum(), verticalScrollBar()->maximum());
}

void ScrollWindowBase::ScrollToPosition(QPoint logical) {
    const QPoint target = ScrollTargetFor(Geometry(), logical, GetScrollLimit());
    ScrollToDevicePosition(target.x(), target.y());
}

void ScrollWindowBase::ScrollToDevicePosition(int x, int y) {
    // Setting a position repaints the moved contents.
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

QPoint ScrollWindowBase::GetScrollPosition() const {
    return CentredScrollPosition(
        QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), ClientSize(),
        totalDev_, centre_);
}

ScrollGeometry ScrollWindowBase::Geometry() const {
    return ScrollGeometry{mapMode_, totalLog_, totalDev_, logicalDpiX(), logicalDpiY()};
}

QTransform ScrollWindowBase::PrepareTransform(bool printing) const {
    return ScrollTransform(Geometry(), GetScrollPosition(), printing);
}

void ScrollWindowBase::OnPrepareDC(QPainter* dc, bool printing) {
    if (dc) dc->setTransform(PrepareTransform(printing));
}

QPoint ScrollWindowBase::DPtoLP(QPoint client) const {
    return ClientToPage(PrepareTransform(), client);
}

BOOL ScrollWindowBase::OnScroll(UINT code, UINT pos, BOOL doScroll) {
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

BOOL ScrollWindowBase::OnScrollBy(QSize delta, BOOL doScroll) {
    int dx = delta.width(), dy = delta.height();
    // An axis that cannot scroll, or whose bar is disabled, does not move.
    if (!CanScroll(Qt::Vertical) || !verticalScrollBar()->isEnabled()) dy = 0;
    if (!CanScroll(Qt::Horizontal) || !horizontalScrollBar()->isEnabled()) dx = 0;
    const int oldX = horizontalScrollBar()->value(), oldY = verticalScrollBar()->value();
    const QPoint limit = GetScrollLimit();
    const int x = ClampScrollPosition(oldX, dx, limit.x());
    const int y = ClampScrollPosition(oldY, dy, limit.y());
    if (x == oldX && y == oldY) return FALSE;
    if (doScroll) ScrollToDevicePosition(x, y);
    return TRUE;
}

void ScrollWindowBase::OnHScroll(UINT code, UINT pos) {
    OnScroll((code & 0xFF) | 0xFF00, pos, TRUE);
}

void ScrollWindowBase::OnVScroll(UINT code, UINT pos) {
    OnScroll(0xFF | ((code & 0xFF) << 8), pos, TRUE);
}

void ScrollWindowBase::OnBarAction(Qt::Orientation orientation, int action) {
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
