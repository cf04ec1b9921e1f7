// A client world for the server-message tests: a fresh application data object, the hub and
// the server handler, a main frame stand-in that records the events it is sent, a discussion
// pane stand-in that records class events, and scripted message boxes.
#pragma once

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "net/ClassEventSink.h"
#include "net/ServerMessageHandler.h"
#include "platform/ScriptedDialogService.h"
#include "platform/WindowMessages.h"
#include "protocol/ClassroomRecord.h"
#include "protocol/UserRecord.h"

namespace srvmsgtest {

using Bytes = std::vector<BYTE>;

// One event as the main frame saw it, with the record it pointed at copied at that moment.
struct FrameEvent {
    UINT message = 0;
    WPARAM wParam = 0;
    DWORD memberId = 0;  // for member events
    DWORD role = 0;
    DWORD flags = 0;
};

class FakeFrame : public QObject, public MessageTarget {
  public:
    FakeFrame() : MessageTarget(this) {}
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::vector<FrameEvent> events;
};

class FakeForum : public ClassEventSink {
  public:
    void ShowClassEvent(int code, const BYTE* event, int len) override;
    struct Seen {
        int code;
        DWORD memberId;
        std::string text;
    };
    std::vector<Seen> seen;
};

class ClientWorld {
  public:
    ClientWorld();
    ~ClientWorld();
    void Send(BYTE command, BYTE subCode, const Bytes& body);

    // A fresh application data object for each world, replaced again when the world ends
    // (after everything below that refers to it).
    struct FreshSysParam {
        FreshSysParam();
        ~FreshSysParam();
    } fresh;
    CNetHub hub{SysParam()};
    ServerMessageHandler handler{hub, SysParam()};
    FakeFrame frame;
    FakeForum forum;
    ScriptedDialogService dialogs;

  private:
    ScopedDialogService scopedDialogs_{&dialogs};
};

// Wire forms, written field by field.
Bytes MemberRecordBytes(DWORD id, const std::string& login, DWORD role, DWORD flags);
Bytes ClassroomRecordBytes(DWORD id, const std::string& name, DWORD teacherId, BYTE teacherOnline,
                           DWORD online, DWORD capacity);
Bytes MemberListBody(const std::vector<Bytes>& records, DWORD count);
Bytes ClassroomListBody(const std::vector<Bytes>& records, DWORD count);
struct EnterReplyFields {
    DWORD classroomId = 1;
    DWORD groupNet = 0;  // network byte order
    WORD portNet = 0;
    std::string classParams;  // sent when withParams
    bool withParams = false;
    int bandwidth = 0;
    std::string course;
    std::string notice;
};
Bytes EnterReplyBody(const EnterReplyFields& f);
Bytes NoticeBody(const std::string& text);

// Gives the hub the session and opens its links as a logged-in client does: the UDP socket on
// loopback and the main link to the session's server address and TCP port. False when
// either cannot be made.
bool OpenHubLinks(CNetHub& hub, const HubSession& session);

}  // namespace srvmsgtest
