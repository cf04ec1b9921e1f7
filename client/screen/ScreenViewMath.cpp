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

namespace {

// X key symbols of the right-hand modifier keys.
constexpr unsigned long kXkShiftR = 0xFFE2;
constexpr unsigned long kXkControlR = 0xFFE4;
constexpr unsigned long kXkMetaR = 0xFFE8;
constexpr unsigned long kXkAltR = 0xFFEA;
constexpr unsigned long kXkSuperR = 0xFFEC;

// Keys of the numeric keypad while Num Lock is on.
BYTE KeypadKey(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<BYTE>(0x60 + (key - Qt::Key_0));
    switch (key) {
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return 0x6B;
        case Qt::Key_Minus:
            return 0x6D;
        case Qt::Key_Period:
        case Qt::Key_Comma:  // the decimal key of layouts with a decimal comma
            return 0x6E;
        case Qt::Key_Slash:
            return 0x6F;
        default:
            return 0;  // Enter and, with Num Lock off, the arrows and the like: as elsewhere
    }
}

// The characters typed with Shift, as the key they are typed with.
BYTE ShiftedKey(int key) {
    switch (key) {
        case Qt::Key_Exclam:
            return '1';
        case Qt::Key_At:
            return '2';
        case Qt::Key_NumberSign:
            return '3';
        case Qt::Key_Dollar:
            return '4';
        case Qt::Key_Percent:
            return '5';
        case Qt::Key_AsciiCircum:
            return '6';
        case Qt::Key_Ampersand:
            return '7';
        case Qt::Key_Asterisk:
            return '8';
        case Qt::Key_ParenLeft:
            return '9';
        case Qt::Key_ParenRight:
            return '0';
        case Qt::Key_Colon:
            return 0xBA;
        case Qt::Key_Plus:
            return 0xBB;
        case Qt::Key_Less:
            return 0xBC;
        case Qt::Key_Underscore:
            return 0xBD;
        case Qt::Key_Greater:
            return 0xBE;
        case Qt::Key_Question:
            return 0xBF;
        case Qt::Key_AsciiTilde:
            return 0xC0;
        case Qt::Key_BraceLeft:
            return 0xDB;
        case Qt::Key_Bar:
            return 0xDC;
        case Qt::Key_BraceRight:
            return 0xDD;
        case Qt::Key_QuoteDbl:
            return 0xDE;
        default:
            return 0;
    }
}

}  // namespace

BYTE VirtualKeyOf(int key, bool keypad, unsigned long keySym) {
    if (keypad) {
        if (const BYTE vk = KeypadKey(key)) return vk;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<BYTE>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<BYTE>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<BYTE>(0x70 + (key - Qt::Key_F1));
    if (const BYTE vk = ShiftedKey(key)) return vk;
    switch (key) {
        case Qt::Key_Backspace:
            return 0x08;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:  // Shift+Tab
            return 0x09;
        case Qt::Key_Clear:  // keypad 5 with Num Lock off
            return 0x0C;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0x0D;
        case Qt::Key_Shift:
            return keySym == kXkShiftR ? 0xA1 : 0x10;
        case Qt::Key_Control:
            return keySym == kXkControlR ? 0xA3 : 0x11;
        case Qt::Key_Alt:
            return keySym == kXkAltR ? 0xA5 : 0x12;
        case Qt::Key_AltGr:
            return 0xA5;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return key == Qt::Key_Super_R || keySym == kXkSuperR || keySym == kXkMetaR ? 0x5C
                                                                                       : 0x5B;
        case Qt::Key_Menu:
            return 0x5D;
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
        case Qt::Key_Print:
            return 0x2C;
        case Qt::Key_Insert:
            return 0x2D;
        case Qt::Key_Delete:
            return 0x2E;
        case Qt::Key_NumLock:
            return 0x90;
        case Qt::Key_ScrollLock:
            return 0x91;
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
