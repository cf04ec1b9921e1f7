#include "shell/CScrollWndEx.h"

#include "shell/ScrollGeometry.h"

#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

#include "shell/WindowStyles.h"

namespace {

// The border width taken off the client width for the view size.
constexpr int kBorderWidth = 1;

}  // namespace

CScrollWndEx::CScrollWndEx(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    horizontalScrollBar()->setEnabled(false);
    verticalScrollBar()->setEnabled(false);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnBarAction(Qt::Horizontal, action); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnBarAction(Qt::Vertical, action); });
}

CScrollWndEx::~CScrollWndEx() = default;

BOOL CScrollWndEx::Create(QWidget* parent, const QRect& rect, DWORD style) {
    if (parent != parentWidget()) setParent(parent);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setWindowTitle(QString());
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::ArrowCursor);
    setGeometry(rect);
    created_ = true;
    if (style & WS_VISIBLE) show();
    return TRUE;
}

bool CScrollWndEx::IsBarShown(Qt::Orientation orientation) const {
    return (orientation == Qt::Horizontal ? horizontalScrollBarPolicy()
                                          : verticalScrollBarPolicy()) == Qt::ScrollBarAlwaysOn;
}

void CScrollWndEx::ShowBar(Qt::Orientation orientation, bool shown) {
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    bar->setEnabled(shown);
    if (IsBarShown(orientation) == shown) return;
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (orientation == Qt::Horizontal) {
        setHorizontalScrollBarPolicy(policy);
    } else {
        setVerticalScrollBarPolicy(policy);
    }
}

void CScrollWndEx::GetScrollBarSizes(QSize* sizes) const {
    if (!sizes) return;
    *sizes =
        QSize(verticalScrollBar()->sizeHint().width(), horizontalScrollBar()->sizeHint().height());
}

QSize CScrollWndEx::ClientSize() const {
    QSize bars;
    GetScrollBarSizes(&bars);
    QSize client = contentsRect().size();
    if (IsBarShown(Qt::Vertical)) client.rwidth() -= bars.width();
    if (IsBarShown(Qt::Horizontal)) client.rheight() -= bars.height();
    return client.expandedTo(QSize(0, 0));
}

BOOL CScrollWndEx::GetTrueClientSize(QSize* client, QSize* barSizes) const {
    QSize bars;
    GetScrollBarSizes(&bars);
    QSize c = ClientSize();
    if (IsBarShown(Qt::Vertical)) c.rwidth() += bars.width();
    if (IsBarShown(Qt::Horizontal)) c.rheight() += bars.height();
    if (client) *client = c;
    if (barSizes) *barSizes = bars;
    return c.width() > bars.width() && c.height() > bars.height();
}

void CScrollWndEx::GetScrollBarState(QSize client, bool* needH, bool* needV, QSize* range,
                                     QPoint* move, BOOL insideClient) const {
    QSize bars;
    GetScrollBarSizes(&bars);
    QSize r = totalDev_ - client;
    QPoint m = GetScrollPosition();
    bool h = r.width() > 0;
    if (!h) {
        m.setX(0);
    } else if (insideClient) {
        r.rheight() += bars.height();
    }
    bool v = r.height() > 0;
    if (!v) {
        m.setY(0);
    } else if (insideClient) {
        r.rwidth() += bars.width();
    }
    if (v && !h && r.width() > 0) {
        h = true;
        r.rheight() += bars.height();
    }
    if (r.width() > 0 && m.x() >= r.width()) m.setX(r.width());
    if (r.height() > 0 && m.y() >= r.height()) m.setY(r.height());
    if (needH) *needH = h;
    if (needV) *needV = v;
    if (range) *range = r;
    if (move) *move = m;
}

void CScrollWndEx::UpdateBars() {
    // Showing or hiding a bar resizes the window, which comes back here.
    if (inUpdateBars_) {
        ++blockedUpdates_;
        return;
    }
    inUpdateBars_ = true;
    QSize client, bars;
    if (!GetTrueClientSize(&client, &bars)) {
        if (contentsRect().width() > 0 && contentsRect().height() > 0) {
            ShowBar(Qt::Horizontal, false);
            ShowBar(Qt::Vertical, false);
        }
        inUpdateBars_ = false;
        return;
    }
    bool needH = false, needV = false;
    QSize range;
    QPoint move;
    GetScrollBarState(client, &needH, &needV, &range, &move, TRUE);
    if (needH) client.rheight() -= bars.height();
    if (needV) client.rwidth() -= bars.width();
    // Highest position = total - page, as the bar's range and page say.
    horizontalScrollBar()->setRange(0, needH ? std::max(0, totalDev_.width() - client.width()) : 0);
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    verticalScrollBar()->setRange(0, needV ? std::max(0, totalDev_.height() - client.height()) : 0);
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    ShowBar(Qt::Horizontal, needH);
    ShowBar(Qt::Vertical, needV);
    ScrollToDevicePosition(move.x(), move.y());
    inUpdateBars_ = false;
}

void CScrollWndEx::ResetScrollSizes(int cx, int cy) {
    const QSize client = ClientSize();
    viewSize_ = QSize(client.width() - kBorderWidth, client.height() - 1);
    SetScrollSizes(MM_TEXT, QSize(cx, cy));
    ScrollToPosition(QPoint(0, 0));
}

void CScrollWndEx::SetScrollSizes(int mapMode, QSize total, QSize page, QSize line) {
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
    if (created_) {
        UpdateBars();
        if (mapMode_ != oldMode) viewport()->update();
    }
}

void CScrollWndEx::SetScaleToFitSize(int cx, int cy) {
    mapMode_ = MM_SCALETOFIT;
    totalLog_ = QSize(cx, cy);
    if (created_ && (IsBarShown(Qt::Horizontal) || IsBarShown(Qt::Vertical))) {
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        ShowBar(Qt::Horizontal, false);
        ShowBar(Qt::Vertical, false);
    }
    totalDev_ = ClientSize();
    if (created_) {
        UpdateBars();
        viewport()->update();
    }
}

QPoint CScrollWndEx::GetScrollLimit() const {
    return QPoint(horizontalScrollBar()->maximum(), verticalScrollBar()->maximum());
}

void CScrollWndEx::ScrollToPosition(QPoint logical) {
    const QPoint target = ScrollTargetFor(Geometry(), logical, GetScrollLimit());
    ScrollToDevicePosition(target.x(), target.y());
}

void CScrollWndEx::ScrollToDevicePosition(int x, int y) {
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

QPoint CScrollWndEx::GetScrollPosition() const {
    return CentredScrollPosition(
        QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), ClientSize(),
        totalDev_, centre_);
}

ScrollGeometry CScrollWndEx::Geometry() const {
    return ScrollGeometry{mapMode_, totalLog_, totalDev_, logicalDpiX(), logicalDpiY()};
}

QTransform CScrollWndEx::PrepareTransform(bool printing) const {
    return ScrollTransform(Geometry(), GetScrollPosition(), printing);
}

void CScrollWndEx::OnPrepareDC(QPainter* dc, bool printing) {
    if (dc) dc->setTransform(PrepareTransform(printing));
}

QPoint CScrollWndEx::DPtoLP(QPoint client) const {
    return ClientToPage(PrepareTransform(), client);
}

void CScrollWndEx::OnDraw(QPainter*) {}

BOOL CScrollWndEx::OnScroll(UINT code, UINT pos, BOOL doScroll) {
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

BOOL CScrollWndEx::OnScrollBy(QSize delta, BOOL doScroll) {
    int dx = delta.width(), dy = delta.height();
    // An axis whose bar is hidden or disabled does not move.
    if (!IsBarShown(Qt::Vertical) || !verticalScrollBar()->isEnabled()) dy = 0;
    if (!IsBarShown(Qt::Horizontal) || !horizontalScrollBar()->isEnabled()) dx = 0;
    const int oldX = horizontalScrollBar()->value(), oldY = verticalScrollBar()->value();
    const QPoint limit = GetScrollLimit();
    const int x = ClampScrollPosition(oldX, dx, limit.x());
    const int y = ClampScrollPosition(oldY, dy, limit.y());
    if (x == oldX && y == oldY) return FALSE;
    if (doScroll) ScrollToDevicePosition(x, y);
    return TRUE;
}

void CScrollWndEx::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void CScrollWndEx::OnUpdate(QObject*, qintptr, QObject*) {
    viewport()->update();
}

void CScrollWndEx::OnHScroll(UINT code, UINT pos) {
    OnScroll((code & 0xFF) | 0xFF00, pos, TRUE);
}

void CScrollWndEx::OnVScroll(UINT code, UINT pos) {
    OnScroll(0xFF | ((code & 0xFF) << 8), pos, TRUE);
}

void CScrollWndEx::OnBarAction(Qt::Orientation orientation, int action) {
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

void CScrollWndEx::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    OnPrepareDC(&p);
    OnDraw(&p);
}

void CScrollWndEx::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!created_) return;
    if (mapMode_ == MM_SCALETOFIT) {
        SetScaleToFitSize(totalLog_.width(), totalLog_.height());
    } else {
        UpdateBars();
    }
}
