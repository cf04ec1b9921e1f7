// Acting on widgets in the Qt tests as a user would: a click, and the answer to a modal dialog
// (the code under test opens it and waits in its own event loop, so the answer comes from a
// timer).
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace qttest {

// A left click (press and release) at a point of the widget.
inline void ClickAt(QWidget* w, QPoint at) {
    const QPointF local(at);
    const QPointF global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The pointer moved onto a point of the widget, no button held (widgets that act only on what
// the pointer is over).
inline void MoveTo(QWidget* w, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Runs f on the next modal dialog of type T as soon as it is shown, within giveUpMs; a dialog
// that never shows leaves nothing behind to answer a later test's dialog.
template <typename T>
void WhenModal(std::function<void(T*)> f, int giveUpMs = 20000) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(giveUpMs);
    QObject::connect(timer, &QTimer::timeout, [timer, f, until] {
        auto* d = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!d && std::chrono::steady_clock::now() < until) return;
        timer->stop();
        timer->deleteLater();
        if (d) f(d);
    });
    timer->start();
}

// Runs f on every modal dialog of type T that shows while the returned object lives (each
// dialog once).
template <typename T>
std::unique_ptr<QObject> EveryModal(std::function<void(T*)> f) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QTimer* t = timer.get();
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(t, &QTimer::timeout, [f, last] {
        auto* d = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!d || *last == d) return;
        *last = d;
        f(d);
    });
    t->start();
    return timer;
}

}  // namespace qttest
