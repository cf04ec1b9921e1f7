// What the discussion tools need of the session: the classroom's members, my own record, my
// assistant powers, the settings they read, event sounds and the clock. The frame fills it from
// the application data object (FromSysParam); tests fill it by hand.
//
// The member list is shared with the network threads and has its own lock; the functions
// here are called on the user-interface thread only.
#pragma once

#include <QDateTime>

#include <functional>
#include <optional>
#include <string>

#include "base/BaseTypes.h"
#include "protocol/CUserList.h"
#include "protocol/UserRecord.h"

class CSysParam;

struct DiscussionEnvironment {
    CUserList* members = nullptr;
    // A copy of my member record.
    std::function<USER_RECORD()> me;
    // My assistant powers mask.
    std::function<DWORD()> powers;
    // [Option] ShowInfo.
    std::function<bool()> showInfo;
    // Plays event sound 0..5 once or repeatedly; stopSound ends a repeating one.
    std::function<void(UINT sound, bool repeat)> playSound;
    std::function<void()> stopSound;
    // The local time of a line; the real clock unless a test sets it.
    std::function<QDateTime()> now;

    // The whole environment from the application data object (which must outlive it).
    static DiscussionEnvironment FromSysParam(CSysParam& param);

    // Helpers with safe answers when a function is not set.
    USER_RECORD Me() const;
    DWORD MyId() const { return Me().id; }
    DWORD Powers() const { return powers ? powers() : 0; }
    bool ShowInfo() const { return showInfo ? showInfo() : true; }
    void PlaySound(UINT sound, bool repeat) const {
        if (playSound) playSound(sound, repeat);
    }
    void StopSound() const {
        if (stopSound) stopSound();
    }
    QDateTime Now() const { return now ? now() : QDateTime::currentDateTime(); }
    // A copy of a member's record (me included), taken under the member lock.
    std::optional<USER_RECORD> FindMember(DWORD id) const;
    // The member's display name, or empty when he is not known.
    std::string DisplayName(DWORD id) const;
};
