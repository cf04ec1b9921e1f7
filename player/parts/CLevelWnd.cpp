#include "player/parts/CLevelWnd.h"

#include <QMetaObject>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

CLevelWnd::CLevelWnd(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_ = new QTimer(this);
    timer_->setInterval(kTimerMs);
    connect(timer_, &QTimer::timeout, this, &CLevelWnd::MovePeak);
    timer_->start();
}

void CLevelWnd::SetLevel(int level) {
    level_.store(std::abs(level));
    // Drawn once on the interface thread, however many levels arrive meanwhile.
    if (pending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pending_.store(false);
            Draw();
        },
        Qt::QueuedConnection);
}

void CLevelWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    face_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    face_.fill(Qt::black);
    barTop_ = 0;
    peak_ = previousPeak_ = kNoPeak;
}

void CLevelWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (face_.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(0, 0, face_);
}

void CLevelWnd::Draw() {
    if (face_.isNull()) return;
    const int h = face_.height();
    const int w = face_.width();
    const int bottom = h;
    const int barHeight = level_.load() / kLevelPerPixel;
    const int top = std::max(0, bottom - barHeight);
    QPainter p(&face_);
    if (top < peak_) {
        peak_ = top;
        fallStep_ = kPeakStep;
        p.end();
        DrawPeak(false);
        p.begin(&face_);
    }
    if (barTop_ != 0 && top > barTop_) {
        // Lower than before: the space above the bar goes black.
        p.fillRect(QRect(0, 0, w, top), Qt::black);
    } else {
        for (int i = 0; i < bottom - top; ++i) {
            const int red = std::min(255, i * 510 / std::max(1, h));
            const int green = red < 255 ? 255 : std::max(0, 510 - i * 510 / std::max(1, h));
            p.setPen(QColor(red, green, 64));
            p.drawLine(0, bottom - 1 - i, w - 1, bottom - 1 - i);
        }
    }
    p.end();
    barTop_ = top == 0 ? 1 : top;
    level_.store(0);
    update();
}

void CLevelWnd::DrawPeak(bool eraseOld) {
    if (face_.isNull()) return;
    QPainter p(&face_);
    if (eraseOld && previousPeak_ != kNoPeak)
        p.fillRect(QRect(0, previousPeak_, face_.width(), kPeakBand), Qt::black);
    p.fillRect(QRect(0, peak_, face_.width(), kPeakBand), Qt::white);
    previousPeak_ = peak_;
    update();
}

void CLevelWnd::MovePeak() {
    if (face_.isNull() || peak_ >= face_.height()) return;
    DrawPeak(true);
    peak_ += fallStep_;
    fallStep_ += kPeakStep;
}
