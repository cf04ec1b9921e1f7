// What a student's computer does with the teacher's peer command 27: lock (action 0, with the
// black cover when the second byte is 1), unlock (1), restart (2) and shut down (3). Other
// actions do nothing. The dispatcher has already made sure the command came from the teacher
// side.
//
// While locked, an input lock that could not be taken (another program held the keyboard or
// the pointer) is tried again every second until it holds or the computer is unlocked.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>

#include "base/BaseTypes.h"

class CScreenLockDlg;

class ScreenLockControl : public QObject {
  public:
    static constexpr BYTE kPeerCommand = 27;
    static constexpr BYTE kActionLock = 0;
    static constexpr BYTE kActionUnlock = 1;
    static constexpr BYTE kActionRestart = 2;
    static constexpr BYTE kActionShutDown = 3;
    static constexpr int kRetryIntervalMs = 1000;

    struct Hooks {
        // Locks (true) or releases (false) local keyboard and mouse; whether the lock holds.
        std::function<bool(bool lock)> lockInput;
        // Class event 10 for the local member: true locked, false unlocked.
        std::function<void(bool locked)> lockEvent;
        // Restart (2) or shut down (3) the computer.
        std::function<void(int action)> power;
        // Where the cover goes; the primary screen when empty.
        std::function<QRect()> screenGeometry;
    };

    explicit ScreenLockControl(Hooks hooks, QObject* parent = nullptr);
    ~ScreenLockControl() override;

    void OnCommand(const BYTE* body, int length);
    void Lock(bool black);
    // Removes the cover and releases the input; announce: the class event (the callers that
    // show their own event pass false).
    void Unlock(bool announce = true);

    bool IsLocked() const { return locked_; }
    bool InputHeld() const { return inputHeld_; }
    CScreenLockDlg* Cover() const;
    const Hooks& GetHooks() const { return hooks_; }

  private:
    void TryInputLock();
    void CloseCover();

    Hooks hooks_;
    QTimer retry_;
    QPointer<CScreenLockDlg> cover_;
    bool locked_ = false;
    bool inputHeld_ = false;
};
