#include "bars/internal/BarWidgets.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "bars/CZControlBar.h"

namespace bars_internal {

void PaintBarPart(CZControlBar* bar, QWidget* part, QPaintEvent* event) {
    QPainter painter(part);
    painter.setClipRegion(event->region());
    const QPoint offset = part->mapTo(bar, QPoint(0, 0));
    painter.translate(-offset);
    bar->NcPaintGripper(painter, bar->rect());
}

BarTitle::BarTitle(CZControlBar* bar) : QWidget(bar), bar_(bar) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize BarTitle::sizeHint() const {
    return {0, bar_->CaptionHeight()};
}

QSize BarTitle::minimumSizeHint() const {
    return sizeHint();
}

void BarTitle::paintEvent(QPaintEvent* event) {
    PaintBarPart(bar_, this, event);
}

void BarTitle::mousePressEvent(QMouseEvent* event) {
    const QPoint inBar = mapTo(bar_, event->position().toPoint());
    if (event->button() == Qt::LeftButton && bar_->CloseButtonRect().contains(inBar)) {
        pressedClose_ = true;
        event->accept();
        return;
    }
    // Left to the dock widget, which starts the drag; a bar that may not be dragged keeps it.
    if (bar_->DragAllowed()) {
        event->ignore();
    } else {
        event->accept();
    }
}

void BarTitle::mouseMoveEvent(QMouseEvent* event) {
    if (pressedClose_) {
        event->accept();
        return;
    }
    event->ignore();
}

void BarTitle::mouseReleaseEvent(QMouseEvent* event) {
    if (pressedClose_) {
        pressedClose_ = false;
        event->accept();
        if (bar_->CloseButtonRect().contains(mapTo(bar_, event->position().toPoint())))
            bar_->OnCloseButton();
        return;
    }
    event->ignore();
}

BarBody::BarBody(CZControlBar* bar) : QWidget(bar), bar_(bar) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

QSize BarBody::sizeHint() const {
    const QSize state = bar_->StateSize();
    return {state.width(), std::max(0, state.height() - bar_->CaptionHeight())};
}

void BarBody::SetHosted(QWidget* child) {
    auto* box = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = box->takeAt(0))
        delete item;
    if (child != nullptr) box->addWidget(child);
}

void BarBody::paintEvent(QPaintEvent* event) {
    PaintBarPart(bar_, this, event);
}

}  // namespace bars_internal
