#include "shell/CSplashWnd.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "shell/LangString.h"

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    // The login dialog keeps the focus; the splash only sits behind it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(LangQString("Ready to connect the server"));
}

CSplashWnd::~CSplashWnd() = default;

BOOL CSplashWnd::Create(const QImage& picture) {
    if (picture.isNull()) return FALSE;
    image_ = picture;
    return ShowCentred(picture.size());
}

bool CSplashWnd::IsOpen() const {
    return !image_.isNull();
}

QRect CSplashWnd::ScreenRect() const {
    if (screen_) return *screen_;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry();
    return QRect();
}

BOOL CSplashWnd::ShowCentred(QSize size) {
    const QRect screen = ScreenRect();
    setFixedSize(size);
    move(screen.x() + (screen.width() - size.width()) / 2,
         screen.y() + (screen.height() - size.height()) / 2);
    show();
    return TRUE;
}

bool CSplashWnd::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && onActivate_) onActivate_();
    return handled;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!image_.isNull()) painter.drawImage(QPoint(0, 0), image_);
}
