#include "bars/internal/VideoPicture.h"

#include <QPainter>

#include "shell/QueuedRepaint.h"

namespace bars_internal {

VideoPicture::VideoPicture(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

void VideoPicture::SetFrame(const QImage& frame) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        frame_ = frame.copy();  // a deep copy: the caller's buffer may be reused at once
    }
    framesReceived_.fetch_add(1);
    QueueRepaint(this, repaintQueued_);
}

void VideoPicture::Clear() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        frame_ = QImage();
    }
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

QSize VideoPicture::FrameSize() const {
    std::lock_guard<std::mutex> guard(lock_);
    return frame_.size();
}

void VideoPicture::paintEvent(QPaintEvent*) {
    QImage frame;
    {
        std::lock_guard<std::mutex> guard(lock_);
        frame = frame_;  // shares the data; the painting needs no lock
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame.isNull()) return;
    const QSize scaled = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                       scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

}  // namespace bars_internal
