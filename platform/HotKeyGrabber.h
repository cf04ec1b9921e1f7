// System-wide keys and the local input lock on X11. The main frame registers the keys it wants
// to hear about whichever window has the focus (F12, the hand-up key); a press of one is
// posted to it as (message, virtual-key code, 0). The same object locks the local keyboard
// and mouse while the teacher controls this computer.
//
// The grabber keeps its own connection to the X server, read on the thread it was made on.
// Without an X display (offscreen, another windowing system) it is unavailable and every
// operation does nothing: the program then works without the hot key and the input lock.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <span>
#include <vector>

#include "base/BaseTypes.h"

class QSocketNotifier;
struct _XDisplay;

// Virtual-key codes of the keys a caller may register.
inline constexpr int VK_F1 = 112;
inline constexpr int VK_F12 = 123;
inline constexpr int VK_F24 = 135;

// What became of registering the filter keys.
enum class HotKeyResult {
    kGrabbed,      // every key is caught system-wide
    kRefused,      // at least one key is held by another program; the others are caught
    kUnavailable,  // no X display, or a key with no place on this keyboard
};

class HotKeyGrabber : public QObject {
  public:
    // The grabber for the program's own display: the X server Qt talks to when Qt runs on
    // X11, otherwise none (unavailable).
    HotKeyGrabber();
    // The grabber for a named X display (":5"); unavailable when it cannot be opened.
    explicit HotKeyGrabber(const QString& displayName);
    ~HotKeyGrabber() override;
    HotKeyGrabber(const HotKeyGrabber&) = delete;
    HotKeyGrabber& operator=(const HotKeyGrabber&) = delete;

    bool IsAvailable() const { return display_ != nullptr; }

    // Replaces the keys listed so far: from now on a press of one of virtualKeys (F1 to F24)
    // posts message to target with the key's code in wParam. Keys another program already
    // holds cannot be had; that is reported here, once, and through KeyRefused().
    HotKeyResult SetFilterKey(QObject* target, UINT message, std::span<const int> virtualKeys);
    // True when the last SetFilterKey found a key held by another program.
    bool KeyRefused() const { return refused_; }

    // The watch over the keyboard and mouse that the input lock and program sharing rely on.
    // X11 delivers the listed keys and the lock without a separate watch, so these only
    // record the state; StopHook also releases a lock still held.
    void StartHook();
    void StopHook();
    bool IsHookStarted() const { return hookStarted_; }
    // Program sharing as the teacher. Input sent by the partner reaches the shared program
    // through the X server directly, so nothing else changes.
    void RunAsTeacher(BOOL teacher) { runAsTeacher_ = teacher != FALSE; }
    bool IsRunningAsTeacher() const { return runAsTeacher_; }

    // Locks (TRUE) or releases (FALSE) the local keyboard and mouse: while locked, every key
    // and button goes to this grabber and is dropped, except the filter keys, which are still
    // posted, and the pointer stays where it was. FALSE when the lock could not be taken
    // (another program holds the keyboard or the pointer) or there is no display.
    BOOL Lock(BOOL lock);
    bool IsLocked() const { return locked_; }

    // Holds (TRUE) or frees (FALSE) this computer's own keyboards and pointers while a remote
    // member drives it: each physical device is grabbed apart (X Input 2), so what it does goes
    // nowhere, while the input injected for the remote member (XTest) still reaches the
    // desktop. FALSE when no device could be held or there is no display.
    BOOL HoldLocalDevices(BOOL hold);
    bool HoldsLocalDevices() const { return !heldDevices_.empty(); }

  private:
    void Open(const char* displayName);
    void ReleaseKeys();
    void ReadEvents();
    void Unlock();

    struct GrabbedKey {
        int virtualKey;
        int keyCode;
    };

    _XDisplay* display_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    unsigned int numLockMask_ = 0;
    std::vector<GrabbedKey> keys_;
    QPointer<QObject> target_;
    UINT message_ = 0;
    bool refused_ = false;
    bool hookStarted_ = false;
    bool runAsTeacher_ = false;
    bool locked_ = false;
    std::vector<int> heldDevices_;  // X Input device ids held by HoldLocalDevices
    unsigned long pin_ = 0;         // the one-pixel window the locked pointer is confined to
};
