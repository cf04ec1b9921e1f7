#include "platform/HotKeyGrabber.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <mutex>

#include "platform/WindowMessages.h"

// Xlib last: its macros (None, Bool, KeyPress, ...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cstring>

#include "platform/XErrorTrap.h"

namespace {

// The modifier bit that Num Lock sets on this server, 0 when no key is Num Lock.
unsigned int FindNumLockMask(Display* display) {
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    if (numLock == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            if (map->modifiermap[modifier * map->max_keypermod + i] == numLock) {
                mask = 1u << modifier;
                break;
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

// A key counts as pressed whatever Caps Lock and Num Lock say, as it does for the user; the
// other modifiers stay free for the programs that bind them.
std::vector<unsigned int> LockVariants(unsigned int numLockMask) {
    std::vector<unsigned int> variants{0, LockMask};
    if (numLockMask != 0) {
        variants.push_back(numLockMask);
        variants.push_back(numLockMask | LockMask);
    }
    return variants;
}

KeySym KeySymOf(int virtualKey) {
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24)
        return static_cast<KeySym>(XK_F1 + (virtualKey - VK_F1));
    return NoSymbol;
}

}  // namespace

HotKeyGrabber::HotKeyGrabber() {
    // Only a program drawn by an X server has one to take keys from.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) Open(nullptr);
}

HotKeyGrabber::HotKeyGrabber(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    Open(name.constData());
}

HotKeyGrabber::~HotKeyGrabber() {
    if (!display_) return;
    HoldLocalDevices(FALSE);
    Unlock();
    ReleaseKeys();
    notifier_.reset();
    XCloseDisplay(display_);
}

void HotKeyGrabber::Open(const char* displayName) {
    display_ = XOpenDisplay(displayName);
    if (!display_) return;
    numLockMask_ = FindNumLockMask(display_);
    notifier_ =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &HotKeyGrabber::ReadEvents);
}

HotKeyResult HotKeyGrabber::SetFilterKey(QObject* target, UINT message,
                                         std::span<const int> virtualKeys) {
    refused_ = false;
    if (!display_) return HotKeyResult::kUnavailable;
    ReleaseKeys();
    target_ = target;
    message_ = message;

    const Window root = DefaultRootWindow(display_);
    const std::vector<unsigned int> variants = LockVariants(numLockMask_);
    bool unplaced = false;
    {
        XErrorTrap trap(display_);
        for (const int virtualKey : virtualKeys) {
            const KeySym sym = KeySymOf(virtualKey);
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
            if (code == 0) {
                unplaced = true;
                continue;
            }
            for (const unsigned int modifiers : variants)
                XGrabKey(display_, code, modifiers, root, False, GrabModeAsync, GrabModeAsync);
            // BadAccess: another client grabbed the key first. Half a key is no use, so
            // whatever variants were had are given back.
            if (trap.Sync() != 0) {
                for (const unsigned int modifiers : variants)
                    XUngrabKey(display_, code, modifiers, root);
                trap.Sync();
                refused_ = true;
                continue;
            }
            keys_.push_back({virtualKey, code});
        }
    }
    ReadEvents();  // the syncs may have queued events that the socket will not announce
    if (refused_) return HotKeyResult::kRefused;
    return unplaced ? HotKeyResult::kUnavailable : HotKeyResult::kGrabbed;
}

void HotKeyGrabber::ReleaseKeys() {
    if (!display_ || keys_.empty()) return;
    const Window root = DefaultRootWindow(display_);
    for (const GrabbedKey& key : keys_) {
        for (const unsigned int modifiers : LockVariants(numLockMask_))
            XUngrabKey(display_, key.keyCode, modifiers, root);
    }
    keys_.clear();
    XSync(display_, False);
    ReadEvents();
}

void HotKeyGrabber::StartHook() {
    hookStarted_ = true;
}

void HotKeyGrabber::StopHook() {
    hookStarted_ = false;
    Unlock();
}

BOOL HotKeyGrabber::Lock(BOOL lock) {
    if (!display_) return FALSE;
    if (!lock) {
        Unlock();
        return TRUE;
    }
    if (locked_) return TRUE;
    const Window root = DefaultRootWindow(display_);
    if (XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
        GrabSuccess)
        return FALSE;
    // The pointer is pinned where it is: confined to a window of one pixel there.
    Window rootBack = 0, child = 0;
    int x = 0, y = 0, inX = 0, inY = 0;
    unsigned int buttons = 0;
    XQueryPointer(display_, root, &rootBack, &child, &x, &y, &inX, &inY, &buttons);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    pin_ = XCreateWindow(display_, root, x, y, 1, 1, 0, 0, InputOnly, CopyFromParent,
                         CWOverrideRedirect, &attributes);
    XMapWindow(display_, pin_);
    XSync(display_, False);
    constexpr unsigned int kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    if (XGrabPointer(display_, root, False, kPointerEvents, GrabModeAsync, GrabModeAsync, pin_,
                     None, CurrentTime) != GrabSuccess) {
        XUngrabKeyboard(display_, CurrentTime);
        XDestroyWindow(display_, pin_);
        pin_ = 0;
        XFlush(display_);
        return FALSE;
    }
    XFlush(display_);
    locked_ = true;
    ReadEvents();
    return TRUE;
}

BOOL HotKeyGrabber::HoldLocalDevices(BOOL hold) {
    if (!display_) return FALSE;
    if (!hold) {
        if (heldDevices_.empty()) return TRUE;
        for (const int device : heldDevices_)
            XIUngrabDevice(display_, device, CurrentTime);
        heldDevices_.clear();
        // Waited for, so that the devices drive the desktop again once this returns.
        XSync(display_, False);
        ReadEvents();
        return TRUE;
    }
    if (!heldDevices_.empty()) return TRUE;
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display_, "XInputExtension", &opcode, &event, &error)) return FALSE;
    int major = 2, minor = 0;
    if (XIQueryVersion(display_, &major, &minor) != Success) return FALSE;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    if (!devices) return FALSE;
    // No events are asked for: what the held devices do ends at the grab.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    const Window root = DefaultRootWindow(display_);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        // The keyboards and pointers at this computer: attached slaves. The XTest devices
        // carry what is injected (the controller's input) and stay free.
        if (d.use != XISlaveKeyboard && d.use != XISlavePointer) continue;
        if (d.name && std::strstr(d.name, "XTEST")) continue;
        mask.deviceid = d.deviceid;
        // A grabbed slave is taken off its master: the desktop no longer sees it.
        if (XIGrabDevice(display_, d.deviceid, root, CurrentTime, None, XIGrabModeAsync,
                         XIGrabModeAsync, False, &mask) == GrabSuccess)
            heldDevices_.push_back(d.deviceid);
    }
    XIFreeDeviceInfo(devices);
    XSync(display_, False);
    ReadEvents();
    return heldDevices_.empty() ? FALSE : TRUE;
}

void HotKeyGrabber::Unlock() {
    if (!display_ || !locked_) return;
    XUngrabPointer(display_, CurrentTime);
    XUngrabKeyboard(display_, CurrentTime);
    if (pin_) XDestroyWindow(display_, pin_);
    pin_ = 0;
    // Waited for, so that the keyboard is free for others once this returns.
    XSync(display_, False);
    locked_ = false;
    ReadEvents();
}

void HotKeyGrabber::ReadEvents() {
    if (!display_) return;
    // Everything the grabs bring is taken off the connection; only presses of the listed
    // keys go further. Keys and buttons swallowed by the lock end here.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != KeyPress) continue;
        const auto found = std::find_if(keys_.begin(), keys_.end(), [&](const GrabbedKey& key) {
            return static_cast<unsigned int>(key.keyCode) == event.xkey.keycode;
        });
        if (found != keys_.end() && target_)
            PostMessage(target_.data(), message_, static_cast<WPARAM>(found->virtualKey), 0);
    }
}
