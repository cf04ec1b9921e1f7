#include "screen/ScreenViewMath.h"

namespace screen {

QRect FitRectToAspect(int w, int h, const QRect& area) {
    if (w <= 0 || h <= 0 || area.isEmpty()) return area;
    const int aw = area.width();
    const int ah = area.height();
    if (w <= aw && h <= ah)
        return QRect(area.left() + (aw - w) / 2, area.top() + (ah - h) / 2, w, h);
    if (static_cast<double>(aw) / ah >= static_cast<double>(w) / h) {
        const int fw = static_cast<int>(static_cast<double>(ah) / h * w);
        return QRect(area.left() + (aw - fw) / 2, area.top(), fw, ah);
    }
    const int fh = static_cast<int>(static_cast<double>(aw) / w * h);
    return QRect(area.left(), area.top() + (ah - fh) / 2, aw, fh);
}

QPoint FittedToRemote(const QPoint& client, const QRect& fitted, const QSize& remote) {
    if (fitted.isEmpty()) return client;
    const double sx = static_cast<double>(fitted.width()) / remote.width();
    const double sy = static_cast<double>(fitted.height()) / remote.height();
    return QPoint(static_cast<int>((client.x() - fitted.left()) / sx),
                  static_cast<int>((client.y() - fitted.top()) / sy));
}

QPoint RemoteToFitted(const QPoint& remote, const QRect& fitted, const QSize& remote_size) {
    if (remote_size.isEmpty()) return remote;
    const double sx = static_cast<double>(fitted.width()) / remote_size.width();
    const double sy = static_cast<double>(fitted.height()) / remote_size.height();
    return QPoint(fitted.left() + static_cast<int>(remote.x() * sx),
                  fitted.top() + static_cast<int>(remote.y() * sy));
}

}  // namespace screen

#include <Qt>

#include "screen/VirtualKeys.h"

namespace screen {

BYTE QtKeyToVirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<BYTE>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<BYTE>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<BYTE>(0x70 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Backspace:
            return 0x08;
        case Qt::Key_Tab:
            return 0x09;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0x0D;
        case Qt::Key_Shift:
            return 0x10;
        case Qt::Key_Control:
            return 0x11;
        case Qt::Key_Alt:
            return 0x12;
        case Qt::Key_Pause:
            return 0x13;
        case Qt::Key_CapsLock:
            return 0x14;
        case Qt::Key_Escape:
            return 0x1B;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_PageUp:
            return 0x21;
        case Qt::Key_PageDown:
            return 0x22;
        case Qt::Key_End:
            return 0x23;
        case Qt::Key_Home:
            return 0x24;
        case Qt::Key_Left:
            return 0x25;
        case Qt::Key_Up:
            return 0x26;
        case Qt::Key_Right:
            return 0x27;
        case Qt::Key_Down:
            return 0x28;
        case Qt::Key_Insert:
            return 0x2D;
        case Qt::Key_Delete:
            return 0x2E;
        case Qt::Key_Meta:
            return 0x5B;
        case Qt::Key_Semicolon:
            return 0xBA;
        case Qt::Key_Equal:
            return 0xBB;
        case Qt::Key_Comma:
            return 0xBC;
        case Qt::Key_Minus:
            return 0xBD;
        case Qt::Key_Period:
            return 0xBE;
        case Qt::Key_Slash:
            return 0xBF;
        case Qt::Key_QuoteLeft:
            return 0xC0;
        case Qt::Key_BracketLeft:
            return 0xDB;
        case Qt::Key_Backslash:
            return 0xDC;
        case Qt::Key_BracketRight:
            return 0xDD;
        case Qt::Key_Apostrophe:
            return 0xDE;
        default:
            return 0;
    }
}

}  // namespace screen
