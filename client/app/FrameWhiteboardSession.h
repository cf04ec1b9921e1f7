// What the whiteboard's share of the frame needs of the session, in plain values: the board's
// settings from the configuration, a copy of the member's drawing rights that any thread may
// read, and the sends of whiteboard records and package names. Kept apart from the whiteboard's
// own headers, so that the protocol's and the board's names never meet in one file.
//
// Threads: Refresh and the settings run on the interface thread; Rights, Send and the sender
// checks on any thread (they read the copy, the hub's locked session and the member list
// under its lock, never the data object).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "app/ClientContext.h"
#include "base/BaseTypes.h"
#include "platform/WindowMessages.h"

// The whiteboard's settings as the configuration holds them.
struct BoardConfig {
    std::string receiveDir;
    int imageQuality = 50;
    COLORREF wbColor = 0xFFFFFF;
    DWORD ownUserId = 0;
    bool pasteBmpLimit = true;
    bool pasteBmpScale = false;
    int pasteWidth = 320;
    int pasteHeight = 240;
    DWORD printRate = 0;
    bool autoHideTools = false;
};

// The member's state that decides whether it may draw.
struct BoardRights {
    bool inClassroom = false;
    bool inCharge = false;
    DWORD memberFlags = 0;
    bool adminMode = false;
    int role = 0;
};

class FrameWhiteboardSession {
  public:
    // JPEG quality when the configuration holds none in range.
    static constexpr int kDefaultImageQuality = 50;

    explicit FrameWhiteboardSession(ClientContext& context);

    BoardConfig ReadConfig() const;
    // Takes a fresh copy of the member's state (interface thread).
    void Refresh();
    // The copy; on the interface thread it is refreshed first.
    BoardRights Rights();
    bool IsTeacher();
    // A record of this member to the class as peer command 1: by UDP to the server, or over
    // the second link when the member sends by TCP and that link is up; also on the
    // classroom's multicast group while this member relays class data. Any thread.
    void SendToClass(const BYTE* record, int length);
    // The printed-page package name to one member, relayed over the main link.
    void SendPackageName(DWORD userId, const std::vector<BYTE>& body);
    // The id of the member a server event names as just joined, 0 for any other event.
    static DWORD JoinedMember(WPARAM wParam, LPARAM lParam);

  private:
    struct Copy {
        BoardRights rights;
        DWORD myId = 0;
        DWORD sendProtocol = 0;
        UINT multicastPort = 0;
    };
    Copy Snapshot();

    ClientContext& context_;
    mutable std::mutex lock_;
    Copy copy_;
};
