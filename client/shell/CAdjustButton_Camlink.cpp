#include "shell/CAdjustButton_Camlink.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "shell/DrawingUtilities.h"

CAdjustButton_Camlink::CAdjustButton_Camlink(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

CAdjustButton_Camlink::~CAdjustButton_Camlink() = default;

BOOL CAdjustButton_Camlink::Create(QWidget* parent, const QImage& background, int x, int y,
                                   int length, WORD position, UINT id, const QString& thumbPath,
                                   BOOL horizontal, const QString& tip, int backgroundX,
                                   int backgroundY) {
    if (!thumb_.Load(thumbPath, &palette_, 0)) return FALSE;
    owner_ = parent;
    id_ = id;
    horizontal_ = horizontal;
    length = std::max(length, 0);
    track_ = horizontal_ ? QRect(x, y, length, thumb_.GetHeight())
                         : QRect(x, y, thumb_.GetWidth(), length);
    PlaceThumb(position);
    dragging_ = false;
    CaptureBackground(background, track_.translated(backgroundX, backgroundY), &background_);
    if (parent != parentWidget()) setParent(parent);
    setGeometry(track_);
    setCursor(Qt::ArrowCursor);
    setToolTip(tip);
    show();
    return TRUE;
}

int CAdjustButton_Camlink::TrackLength() const {
    return horizontal_ ? track_.width() : track_.height();
}

int CAdjustButton_Camlink::ThumbLength() const {
    return horizontal_ ? thumb_.GetWidth() : thumb_.GetHeight();
}

int CAdjustButton_Camlink::FreeLength() const {
    return std::max(0, TrackLength() - ThumbLength());
}

void CAdjustButton_Camlink::PlaceThumb(WORD position) {
    const int w = track_.width(), h = track_.height();
    if (horizontal_) {
        int x = (w * position) / kMaxPosition - thumb_.GetWidth() / 2;
        x = std::min(x, w - thumb_.GetWidth());
        thumbX_ = std::max(x, 0);
        thumbY_ = 0;
    } else {
        int y = (h - thumb_.GetHeight()) - (h * position) / kMaxPosition;
        y = std::max(y, 0);
        // A track shorter than the thumb keeps it at the top instead of above the window.
        thumbY_ = std::max(0, std::min(y, h - thumb_.GetHeight()));
        thumbX_ = 0;
    }
}

void CAdjustButton_Camlink::SetPos(WORD position) {
    PlaceThumb(position);
    update();
}

WORD CAdjustButton_Camlink::GetPos() const {
    // A track no longer than its thumb has no room to move: it reads 0.
    if (FreeLength() <= 0) return 0;
    if (horizontal_) {
        return static_cast<WORD>(static_cast<int>(thumbX_ * 65535.0 / FreeLength()));
    }
    const int h = track_.height();
    return static_cast<WORD>(static_cast<int>((h - thumb_.GetHeight() - thumbY_) * 65535.0 / h));
}

void CAdjustButton_Camlink::Draw(QPainter* dc) {
    if (!dc) return;
    const QSize size = track_.size();
    if (size.isEmpty()) return;
    QImage buffer(size, QImage::Format_RGB32);
    buffer.fill(Qt::black);
    {
        QPainter p(&buffer);
        BlitBitmap(&p, QRect(QPoint(0, 0), size), background_, 0, 0);
        thumb_.DrawTransparent(&p, QRect(thumbX_, thumbY_, thumb_.GetWidth(), thumb_.GetHeight()),
                               &palette_, QRect());
    }
    dc->drawImage(QPoint(0, 0), buffer);
}

void CAdjustButton_Camlink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Draw(&p);
}

void CAdjustButton_Camlink::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    const QRect thumb(thumbX_, thumbY_, thumb_.GetWidth(), thumb_.GetHeight());
    if (!thumb.contains(p)) return;
    dragging_ = true;
    grabOffset_ = horizontal_ ? thumbX_ - p.x() : thumbY_ - p.y();
}

void CAdjustButton_Camlink::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPoint p = event->position().toPoint();
    const int at = std::min(std::max((horizontal_ ? p.x() : p.y()) + grabOffset_, 0), FreeLength());
    if (horizontal_) {
        thumbX_ = at;
        thumbY_ = 0;
    } else {
        thumbY_ = at;
        thumbX_ = 0;
    }
    update();
    Notify(SB_THUMBTRACK);
}

void CAdjustButton_Camlink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    Notify(SB_ENDSCROLL);
}

void CAdjustButton_Camlink::Notify(UINT code) {
    // Dropped when the owner is gone or takes no messages.
    PostMessage(owner_.data(), WM_SLIDER_POSITION, MakeWParam(static_cast<WORD>(code), GetPos()),
                HandleParam(this));
}

void CAdjustButton_Camlink::closeEvent(QCloseEvent* event) {
    thumb_.Free();
    background_ = QImage();
    QWidget::closeEvent(event);
}
