#include "screen/RemoteInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <mutex>

#include "screen/VirtualKeys.h"

using namespace screen;

bool RemoteInputApplier::Apply(std::span<const BYTE> body, const Context& context) {
    const std::optional<InputBody> in = ParseInputBody(body);
    if (!in) return false;
    // Input for a shared program counts only while that program is in front.
    if (!context.singleViewer && !context.windowInFront) return false;
    const WireMsg& m = in->msg;
    if (in->kind == kInputKey) {
        const BYTE vk = static_cast<BYTE>(m.wParam & 0xFF);
        if (vk == 0) return false;
        const bool down =
            m.message == kWmKeyDown || m.message == kWmSysKeyDown || m.message == kWmDeadChar;
        if (down)
            keys_.insert(vk);
        else
            keys_.erase(vk);
        injector_.Key(vk, down);
        return true;
    }
    if (in->kind != kInputMouse || !IsMouseMessage(m.message)) return false;
    int x = LParamX(m.lParam);
    int y = LParamY(m.lParam);
    if (!context.singleViewer) {
        x += context.window.left();
        y += context.window.top();
        const QRect inside =
            context.window.adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
        if (!inside.contains(x, y)) return false;
    }
    injector_.MoveTo(x, y);
    switch (m.message) {
        case kWmLButtonDown:
        case kWmLButtonDblClk:  // the second press of a double click
            Press(1, true);
            break;
        case kWmLButtonUp:
            Press(1, false);
            break;
        case kWmRButtonDown:
        case kWmRButtonDblClk:
            Press(3, true);
            break;
        case kWmRButtonUp:
            Press(3, false);
            break;
        case kWmMButtonDown:
        case kWmMButtonDblClk:
            Press(2, true);
            break;
        case kWmMButtonUp:
            Press(2, false);
            break;
        default:
            break;
    }
    return true;
}

void RemoteInputApplier::Press(int button, bool down) {
    // A press of a held button or a release of a free one would unbalance the caster's
    // buttons; each goes out once.
    if (buttons_[static_cast<std::size_t>(button)] == down) return;
    buttons_[static_cast<std::size_t>(button)] = down;
    injector_.Button(button, down);
}

void RemoteInputApplier::ReleaseAll() {
    for (BYTE vk : keys_)
        injector_.Key(vk, false);
    keys_.clear();
    for (int b = 1; b <= 3; ++b)
        if (buttons_[static_cast<std::size_t>(b)]) Press(b, false);
}

namespace screen {

unsigned long KeySymOfVirtualKey(BYTE vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);  // F1 to F24
    switch (vk) {
        case 0x08:
            return XK_BackSpace;
        case 0x09:
            return XK_Tab;
        case 0x0C:
            return XK_Clear;
        case 0x0D:
            return XK_Return;
        case 0x10:
        case 0xA0:
            return XK_Shift_L;
        case 0xA1:
            return XK_Shift_R;
        case 0x11:
        case 0xA2:
            return XK_Control_L;
        case 0xA3:
            return XK_Control_R;
        case 0x12:
        case 0xA4:
            return XK_Alt_L;
        case 0xA5:
            return XK_Alt_R;
        case 0x13:
            return XK_Pause;
        case 0x14:
            return XK_Caps_Lock;
        case 0x1B:
            return XK_Escape;
        case 0x20:
            return XK_space;
        case 0x21:
            return XK_Prior;
        case 0x22:
            return XK_Next;
        case 0x23:
            return XK_End;
        case 0x24:
            return XK_Home;
        case 0x25:
            return XK_Left;
        case 0x26:
            return XK_Up;
        case 0x27:
            return XK_Right;
        case 0x28:
            return XK_Down;
        case 0x2C:
            return XK_Print;
        case 0x2D:
            return XK_Insert;
        case 0x2E:
            return XK_Delete;
        case 0x5B:
            return XK_Super_L;
        case 0x5C:
            return XK_Super_R;
        case 0x5D:
            return XK_Menu;
        case 0x6A:
            return XK_KP_Multiply;
        case 0x6B:
            return XK_KP_Add;
        case 0x6C:
            return XK_KP_Separator;
        case 0x6D:
            return XK_KP_Subtract;
        case 0x6E:
            return XK_KP_Decimal;
        case 0x6F:
            return XK_KP_Divide;
        case 0x90:
            return XK_Num_Lock;
        case 0x91:
            return XK_Scroll_Lock;
        case 0xBA:
            return XK_semicolon;
        case 0xBB:
            return XK_equal;
        case 0xBC:
            return XK_comma;
        case 0xBD:
            return XK_minus;
        case 0xBE:
            return XK_period;
        case 0xBF:
            return XK_slash;
        case 0xC0:
            return XK_grave;
        case 0xDB:
            return XK_bracketleft;
        case 0xDC:
            return XK_backslash;
        case 0xDD:
            return XK_bracketright;
        case 0xDE:
            return XK_apostrophe;
        default:
            return NoSymbol;
    }
}

}  // namespace screen

namespace {

class XTestInjector : public InputInjector {
  public:
    explicit XTestInjector(Display* d) : display_(d) {}
    ~XTestInjector() override { XCloseDisplay(display_); }
    void MoveTo(int x, int y) override {
        std::lock_guard<std::mutex> guard(lock_);
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
    }
    void Button(int button, bool down) override {
        std::lock_guard<std::mutex> guard(lock_);
        XTestFakeButtonEvent(display_, static_cast<unsigned>(button), down ? True : False,
                             CurrentTime);
        XFlush(display_);
    }
    void Key(BYTE vk, bool down) override {
        const KeySym sym = KeySymOfVirtualKey(vk);
        if (sym == NoSymbol) return;
        std::lock_guard<std::mutex> guard(lock_);
        KeyCode code = XKeysymToKeycode(display_, sym);
        // A keyboard map without a right Alt has AltGr in its place.
        if (code == 0 && sym == XK_Alt_R) code = XKeysymToKeycode(display_, XK_ISO_Level3_Shift);
        if (code == 0) return;
        XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
        XFlush(display_);
    }

  private:
    Display* display_;
    std::mutex lock_;
};

}  // namespace

std::unique_ptr<InputInjector> OpenXTestInjector() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        return nullptr;
    }
    return std::make_unique<XTestInjector>(d);
}
