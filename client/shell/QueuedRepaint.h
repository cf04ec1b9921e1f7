// Repainting a widget for the threads that hand it pictures: one repaint is asked at a time,
// on the widget's thread; pictures that come while it waits are shown by it.
#pragma once

#include <QMetaObject>
#include <QWidget>

#include <atomic>

// queued belongs to the widget (it is set while a repaint waits).
inline void QueueRepaint(QWidget* widget, std::atomic<bool>& queued) {
    if (queued.exchange(true)) return;
    QMetaObject::invokeMethod(
        widget,
        [widget, &queued] {
            queued.store(false);
            widget->update();
        },
        Qt::QueuedConnection);
}
