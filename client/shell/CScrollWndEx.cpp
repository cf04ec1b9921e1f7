#include "shell/CScrollWndEx.h"

#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "shell/internal/WindowStyles.h"

CScrollWndEx::CScrollWndEx(QWidget* parent) : ScrollWindowBase(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setEnabled(false);
    verticalScrollBar()->setEnabled(false);
}

CScrollWndEx::~CScrollWndEx() = default;

BOOL CScrollWndEx::Create(QWidget* parent, const QRect& rect, DWORD style) {
    AttachTo(parent);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setWindowTitle(QString());
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::ArrowCursor);
    return FinishCreate(rect, style);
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
    ResetScrollSizesOnce(cx, cy);
}

void CScrollWndEx::ApplyScrollSizes(int oldMapMode) {
    if (created_) {
        UpdateBars();
        if (mapMode_ != oldMapMode) viewport()->update();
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

void CScrollWndEx::OnDraw(QPainter*) {}

bool CScrollWndEx::CanScroll(Qt::Orientation orientation) const {
    return IsBarShown(orientation);
}

void CScrollWndEx::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void CScrollWndEx::OnUpdate(QObject*, qintptr, QObject*) {
    viewport()->update();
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
