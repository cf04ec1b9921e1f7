// The handler of the server's commands about the classroom: keeps the client's view of the
// classroom (my login data, my classroom, the member and classroom lists, the multicast sockets,
// the bandwidth, the course address and the class notice) up to date and hands events on to the
// windows that show them: the main frame (WM_USER+200 with the event code, +202 for file
// distribution, +203 for quiz traffic), the classroom selection dialog, and the discussion
// pane's class events.
//
// It registers each command it takes in the hub's router, to run on the user-interface thread;
// the connection's own commands (login reply, heartbeat answer, second link) stay with the hub,
// and the lost connection comes here after the hub has closed its links.
//
// Every message is read whole before anything is changed: a count or length larger than the
// message, a short record or an entry reply for a classroom that is not listed leaves the
// lists and the session as they were. The lists are changed on the user-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "net/CommandRouter.h"
#include "platform/WindowMessages.h"

class CNetHub;
struct ClassNetwork;
class CSysParam;
class ClassEventSink;
class QWidget;

class ServerMessageHandler : public QObject {
  public:
    // Messages to the windows that show server events.
    static constexpr UINT kServerEventMessage = WM_USER + 200;  // wParam: event code
    static constexpr UINT kFileMessage = WM_USER + 202;         // wParam: (length << 16) | sub-code
    static constexpr UINT kQuizMessage = WM_USER + 203;         // wParam: (length << 16) | sub-code

    // Event codes of kServerEventMessage.
    static constexpr WORD kEventMemberJoined = 3;       // lParam: the new USER_RECORD*
    static constexpr WORD kEventEntered = 4;            // lParam: the classroom id
    static constexpr WORD kEventMemberLeaving = 5;      // lParam: the USER_RECORD* about to go
    static constexpr WORD kEventClassroomList = 11;     // lParam: 0
    static constexpr WORD kEventMemberList = 13;        // lParam: 0
    static constexpr WORD kEventClassroomChanged = 15;  // lParam: the listed CLASSROOM_RECORD*
    static constexpr WORD kEventConnectionLost = 19;    // lParam: 0
    // Events 20 and 25: wParam = (body length << 16) | code; lParam: the body.
    static constexpr WORD kEventMemberFlags = 20;
    static constexpr WORD kEventScore = 25;
    static constexpr WORD kEventBandwidth = 32;  // high word sub-code; lParam: the body
    // high word sub-code; lParam: the body, whose name (at most kMaxCastComputerName bytes)
    // lies inside the message.
    static constexpr WORD kEventAssistantSearch = 34;
    static constexpr WORD kMaxCastComputerName = 256;
    static constexpr WORD kEventCastComputer = 36;  // high word sub-code; lParam: the body

    // The text shown to a member sent out of the classroom for waitSeconds.
    static QString KickedText(DWORD waitSeconds);
    // The same text for a wait given in minutes (shown with two decimals).
    static QString KickedMinutesText(double minutes);

    ServerMessageHandler(CNetHub& hub, CSysParam& param, QObject* parent = nullptr);
    ~ServerMessageHandler() override;
    ServerMessageHandler(const ServerMessageHandler&) = delete;
    ServerMessageHandler& operator=(const ServerMessageHandler&) = delete;

    // Registers the commands this handles in the hub's router.
    void Install();

    // The windows events go to; each may be null (nothing is sent to it then).
    void SetMainFrame(QObject* frame);
    void SetClassroomDialog(QObject* dialog);
    QObject* ClassroomDialog() const { return classroomDialog_.data(); }
    // The application's main window, which is told of an entry too.
    void SetMainWindow(QObject* window);
    // The discussion pane's class events; null until the pane exists.
    void SetClassEventSink(ClassEventSink* sink);

    // One server command (word, body after the word) into the router: handled at once on the
    // user-interface thread, as a copy carried there from any other.
    void OnServerCommand(DWORD word, const BYTE* body, int len);

  private:
    void Handle(DWORD word, const BYTE* body, int len);
    void OnMemberJoined(const BYTE* body, int len);
    void OnKicked(const BYTE* body, int len);
    void OnEntered(const BYTE* body, int len);
    void OnMemberLeft(const BYTE* body, int len);
    void OnClassroomList(const BYTE* body, int len);
    void OnMemberList(const BYTE* body, int len);
    void OnClassroomChanged(const BYTE* body, int len);
    void OnMemberUdpAddress(const BYTE* body, int len);
    void OnConnectionLost();
    void OnClassNotice(const BYTE* body, int len);
    void OnAssistantSearch(BYTE subCode, const BYTE* body, int len);
    void ShowNotice(const std::string& text);
    // A multicast socket of the class that did not open: said in the class events, translated,
    // once for that address.
    void ShowMulticastFailure(const ClassNetwork& network);
    // Removes the listed member (code 5 first, then the removal under the member lock).
    void RemoveMember(DWORD id);

    LRESULT SendToFrame(WPARAM wParam, LPARAM lParam);
    QWidget* MessageOwner() const;

    CNetHub& hub_;
    CSysParam& param_;
    std::vector<CommandRouter::Registration> registrations_;
    QPointer<QObject> frame_;
    QPointer<QObject> classroomDialog_;
    QPointer<QObject> mainWindow_;
    ClassEventSink* eventSink_ = nullptr;
    bool assistantSearchBusy_ = false;
    std::optional<std::uint64_t> multicastFailureTold_;
};
