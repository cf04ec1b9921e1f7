#include "net/ServerMessageHandler.h"

#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <span>

#include "base/Clock.h"
#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "net/ClassEventSink.h"
#include "net/ShellServices.h"
#include "platform/DialogService.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/ServerCommands.h"
#include "protocol/ServerMessages.h"
#include "transport/CUDPSocket.h"

namespace {

std::atomic<ServerMessageHandler*> g_handler{nullptr};

// The text as the program has always had it (the translation key) and the format actually
// used: the key's "%.2 " conversion lacks its type, which printed no number.
constexpr char kKickedKey[] =
    "You have been kickouted by the teacher,you can login the classroom after %.2 minute!";
constexpr char kKickedFormat[] =
    "You have been kickouted by the teacher,you can login the classroom after %.2f minute!";
constexpr double kSecondsPerMinute = 60.0;

// True when the format's only conversion is "%.2f" ("%%" aside).
bool TakesOneTwoDecimalNumber(const std::string& format) {
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        if (format.compare(i, 4, "%.2f") != 0) return false;
        ++conversions;
        i += 3;
    }
    return conversions == 1;
}

std::string MendedKickFormat() {
    std::string translated = ShellServices::Current().Text(kKickedKey).toStdString();
    for (std::size_t at = translated.find("%.2 "); at != std::string::npos;
         at = translated.find("%.2 ", at + 4))
        translated.replace(at, 4, "%.2f ");
    return TakesOneTwoDecimalNumber(translated) ? translated : std::string(kKickedFormat);
}

LPARAM BodyParam(const BYTE* body) {
    return reinterpret_cast<LPARAM>(body);
}

}  // namespace

ServerMessageHandler::ServerMessageHandler(CNetHub& hub, QObject* parent)
    : QObject(parent), MessageTarget(this), hub_(hub) {
    g_handler.store(this);
}

ServerMessageHandler::~ServerMessageHandler() {
    ServerMessageHandler* self = this;
    if (g_handler.compare_exchange_strong(self, nullptr)) hub_.SetServerCommandHandler(nullptr);
}

ServerMessageHandler* ServerMessageHandler::Instance() {
    return g_handler.load();
}

void ServerMessageHandler::Install() {
    hub_.SetServerCommandHandler([this](DWORD word, const BYTE* body, int len, const CNetPacket*) {
        OnServerCommand(word, body, len);
    });
}

void ServerMessageHandler::SetMainFrame(QObject* frame) {
    frame_ = frame;
}

void ServerMessageHandler::SetClassroomDialog(QObject* dialog) {
    classroomDialog_ = dialog;
}

void ServerMessageHandler::SetMainWindow(QObject* window) {
    mainWindow_ = window;
}

void ServerMessageHandler::SetClassEventSink(ClassEventSink* sink) {
    eventSink_ = sink;
}

QString ServerMessageHandler::KickedText(DWORD waitSeconds) {
    const std::string format = MendedKickFormat();
    const double minutes = waitSeconds / kSecondsPerMinute;
    const int needed = std::snprintf(nullptr, 0, format.c_str(), minutes);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), minutes);
    out.resize(static_cast<std::size_t>(needed));
    return QString::fromStdString(out);
}

void ServerMessageHandler::OnServerCommand(DWORD word, const BYTE* body, int len) {
    if (len < 0 || (len > 0 && !body)) return;
    if (QThread::currentThread() != thread()) {
        // Urgent server commands arrive on a socket thread; the lists belong to this one.
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            queue_.push_back({word, std::vector<BYTE>(body, body + len)});
        }
        PostMessage(this, kServerEventMessage, 0, 0);
        return;
    }
    Handle(word, body, len);
}

LRESULT ServerMessageHandler::OnWindowMessage(UINT message, WPARAM, LPARAM) {
    if (message != kServerEventMessage) return 0;
    std::vector<Queued> items;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        items.swap(queue_);
    }
    for (const Queued& item : items)
        Handle(item.word, item.body.data(), static_cast<int>(item.body.size()));
    return 0;
}

void ServerMessageHandler::Handle(DWORD word, const BYTE* body, int len) {
    const BYTE command = WordCommand(word);
    const BYTE subCode = WordSubCode(word);
    switch (command) {
        case server_cmd::kLoginReply:
            if (loginReplyHandler)
                loginReplyHandler(word, body, len);
            else
                hub_.OnLoginReply(word, body, len);
            return;
        case server_cmd::kMemberJoined:
            return OnMemberJoined(body, len);
        case server_cmd::kEnterReply:
            return subCode == 0 ? OnKicked(body, len) : OnEntered(body, len);
        case server_cmd::kMemberLeft:
            return OnMemberLeft(body, len);
        case server_cmd::kClassroomList:
            return OnClassroomList(body, len);
        case server_cmd::kMemberList:
            return OnMemberList(body, len);
        case server_cmd::kClassroomChanged:
            return OnClassroomChanged(body, len);
        case server_cmd::kMemberUdpAddress:
            return OnMemberUdpAddress(body, len);
        case server_cmd::kHeartbeatAnswer:
            SysParam().m_dwLastHeartbeat = NowMs();
            hub_.NoteServerAlive();
            return;
        case server_cmd::kConnectionLost:
            return OnConnectionLost();
        case server_cmd::kMemberFlags:
            SendToFrame(kEventMemberFlags, BodyParam(body));
            return;
        case server_cmd::kFileDistribution:
        case server_cmd::kQuiz:
            if (frame_)
                SendMessage(frame_.data(),
                            command == server_cmd::kQuiz ? kQuizMessage : kFileMessage,
                            (static_cast<WPARAM>(len) << 16) | subCode, BodyParam(body));
            return;
        case server_cmd::kScoreChanged:
            SendToFrame(kEventScore, BodyParam(body));
            return;
        case server_cmd::kSecondLink:
            hub_.OpenSecondLink();
            return;
        case server_cmd::kBandwidthNotice:
        case server_cmd::kCastComputerReplace:
            SendToFrame(MakeWParam(command, subCode), BodyParam(body));
            return;
        case server_cmd::kClassNotice:
            return OnClassNotice(body, len);
        case server_cmd::kAssistantSearch:
            return OnAssistantSearch(subCode, body);
        default:
            return;  // not a command the client takes from the server
    }
}

LRESULT ServerMessageHandler::SendToFrame(WPARAM wParam, LPARAM lParam) {
    if (!frame_) return 0;
    return SendMessage(frame_.data(), kServerEventMessage, wParam, lParam);
}

QWidget* ServerMessageHandler::MessageOwner() const {
    return qobject_cast<QWidget*>(frame_.data());
}

void ServerMessageHandler::RemoveMember(DWORD id) {
    CUserList& list = SysParam().m_UserList;
    USER_RECORD* record = list.FindUser(id);
    if (!record) return;
    SendToFrame(kEventMemberLeaving, reinterpret_cast<LPARAM>(record));
    auto lock = list.Lock();
    // The frame may have changed the list meanwhile: remove the very record it was shown.
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list.GetAt(i) == record) {
            list.RemoveAt(i);
            break;
        }
    }
}

void ServerMessageHandler::OnMemberJoined(const BYTE* body, int len) {
    auto record = server_msg::ParseMemberJoined(body, len);
    if (!record) return;
    CSysParam& sp = SysParam();
    if (sp.m_UserList.FindUser(record->id)) {
        if (record->id == sp.m_Me.id) return;
        RemoveMember(record->id);
    }
    if (record->role == kRoleTeacher && record->id != sp.m_Classroom.teacherId)
        record->role = kRoleAssistant;
    if (record->role == kRoleTeacher && sp.m_Teacher.id != 0) record->role = kRoleAssistant;
    int index;
    {
        auto lock = sp.m_UserList.Lock();
        index = sp.m_UserList.Add(*record);
    }
    SendToFrame(kEventMemberJoined, reinterpret_cast<LPARAM>(sp.m_UserList.GetAt(index)));
}

void ServerMessageHandler::OnKicked(const BYTE* body, int len) {
    CSysParam& sp = SysParam();
    if (sp.IsTeacherSide()) return;
    const auto wait = server_msg::ParseKickWait(body, len);
    if (!wait) return;
    DialogService::Current().MessageBox(MessageOwner(), KickedText(*wait),
                                        ShellServices::Current().Text("Information"),
                                        MB_OK | MB_ICONINFORMATION);
}

void ServerMessageHandler::OnEntered(const BYTE* body, int len) {
    CSysParam& sp = SysParam();
    const auto classroomId = server_msg::PeekEnterReplyClassroom(body, len);
    if (!classroomId || !sp.m_ClassList.FindClassroom(*classroomId)) return;
    DWORD role = sp.m_Me.role;
    if (sp.IsTeacherSide())
        role = sp.m_Me.id == sp.m_ClassList.FindClassroom(*classroomId)->teacherId ? kRoleTeacher
                                                                                   : kRoleAssistant;
    // The whole reply is read before anything changes: a short one is dropped.
    const auto reply = server_msg::ParseEnterReply(body, len, role == kRoleTeacher);
    if (!reply) return;

    if (classroomDialog_)
        SendMessage(classroomDialog_.data(), kServerEventMessage, kEventEntered, *classroomId);
    if (mainWindow_)
        SendMessage(mainWindow_.data(), kServerEventMessage, kEventEntered, *classroomId);
    const CLASSROOM_RECORD* room = sp.m_ClassList.FindClassroom(*classroomId);
    if (!room) return;  // the list was replaced while the windows were told

    sp.m_Me.role = role;
    sp.m_Classroom = *room;
    sp.m_Me.flags |= kUserFlagInClassroom;
    sp.m_dwMulticastIP = reply->multicastGroup;
    sp.m_nMulticastPort = reply->multicastPort;

    const bool receiveByMulticast = sp.m_Me.receiveProtocol == kProtocolMulticast;
    const bool relay = sp.m_bRelayMultiData && !receiveByMulticast &&
                       !ShellServices::Current().SameSubnet(sp.m_dwServerIP, sp.m_dwMyIP);
    sp.m_bRelayActive = relay ? 1 : 0;
    HubSession session = hub_.Session();
    session.relayToLan = relay;
    session.multicastPort = reply->multicastPort;
    hub_.SetSession(session);

    const char* bindIp = sp.m_szMulticastBindIP.c_str();
    hub_.ClassMulticast().Close();
    if (relay || receiveByMulticast)
        hub_.ClassMulticast().Create(&CNetHub::OnMulticastReceive, reply->multicastGroup,
                                     reply->multicastPort, bindIp, kMulticastTtl, relay ? 0 : 1, 1);
    if (role == kRoleAssistant) {
        // The search port is used as configured, not converted to network byte order.
        hub_.AssistantSearch().Close();
        hub_.AssistantSearch().Create(&CNetHub::OnMulticastReceive, reply->multicastGroup,
                                      static_cast<UINT>(sp.m_nAssisSearchPort), bindIp,
                                      kMulticastTtl, 0, 1);
    }
    sp.m_dwEnterTime = NowMs();
    if (reply->classParams)
        sp.ParseClassParams(
            std::span<const char>(reply->classParams->data(), reply->classParams->size()));
    sp.m_nServerBandwidth = reply->bandwidthKbps;
    CUDPSocket::SetBandWidth(reply->bandwidthKbps);
    sp.m_szCourseURL.clear();
    if (reply->courseText)
        sp.m_szCourseURL = server_msg::MakeCourseAddress(sp.m_strServer, *reply->courseText)
                               .substr(0, kCourseUrlSize - 1);
    if (reply->notice) ShowNotice(*reply->notice);
    ShellServices::Current().RepaintBottomView();
}

void ServerMessageHandler::OnMemberLeft(const BYTE* body, int len) {
    const auto id = server_msg::ParseMemberLeft(body, len);
    if (id) RemoveMember(*id);
}

void ServerMessageHandler::OnClassroomList(const BYTE* body, int len) {
    auto records = server_msg::ParseClassroomList(body, len);
    if (!records) return;
    CClassList& list = SysParam().m_ClassList;
    list.DeleteAll();
    for (const CLASSROOM_RECORD& r : *records)
        list.Add(r);
    if (classroomDialog_)
        SendMessage(classroomDialog_.data(), kServerEventMessage, kEventClassroomList, 0);
}

void ServerMessageHandler::OnMemberList(const BYTE* body, int len) {
    auto records = server_msg::ParseMemberList(body, len);
    if (!records) return;
    CSysParam& sp = SysParam();
    const bool teacherSide = sp.IsTeacherSide();
    {
        auto lock = sp.m_UserList.Lock();
        sp.m_UserList.DeleteAll();
        for (USER_RECORD& r : *records) {
            if (teacherSide && (r.role == kRoleTeacher || r.role == kRoleAssistant))
                r.role = r.id == sp.m_Classroom.teacherId ? kRoleTeacher : kRoleAssistant;
            if (r.id == sp.m_Me.id) r.flags = sp.m_Me.flags;
            sp.m_UserList.Add(r);
        }
    }
    SendToFrame(kEventMemberList, 0);
}

void ServerMessageHandler::OnClassroomChanged(const BYTE* body, int len) {
    const auto record = server_msg::ParseClassroomChanged(body, len);
    if (!record) return;
    CLASSROOM_RECORD* listed = SysParam().m_ClassList.FindClassroom(record->id);
    if (!listed) return;
    *listed = *record;
    if (classroomDialog_)
        SendMessage(classroomDialog_.data(), kServerEventMessage, kEventClassroomChanged,
                    reinterpret_cast<LPARAM>(listed));
}

void ServerMessageHandler::OnMemberUdpAddress(const BYTE* body, int len) {
    const auto address = server_msg::ParseMemberUdpAddress(body, len);
    if (!address) return;
    CUserList& list = SysParam().m_UserList;
    auto lock = list.Lock();
    if (USER_RECORD* member = list.FindUser(address->memberId)) {
        member->publicAddress = address->address;
        member->publicPort = address->port;
    }
}

void ServerMessageHandler::OnConnectionLost() {
    hub_.MainLink().Close();
    hub_.ScreenLink(1).Close();
    hub_.ScreenLink(2).Close();
    hub_.VideoLink(1).Close();
    hub_.VideoLink(2).Close();
    hub_.Udp().Close();
    hub_.ClassMulticast().Close();
    hub_.Listener().Close();
    CSysParam& sp = SysParam();
    sp.m_Me.flags = 0;
    // No heartbeat runs while logged out, so the loss is reported once.
    hub_.SetLoggedIn(false);
    {
        auto lock = sp.m_UserList.Lock();
        sp.m_UserList.DeleteAll();
    }
    sp.m_ClassList.DeleteAll();
    SendToFrame(kEventConnectionLost, 0);
}

void ServerMessageHandler::OnClassNotice(const BYTE* body, int len) {
    const auto text = server_msg::ParseClassNotice(body, len);
    if (text) ShowNotice(*text);
}

void ServerMessageHandler::ShowNotice(const std::string& text) {
    CSysParam& sp = SysParam();
    if (eventSink_) {
        const std::vector<BYTE> event = server_msg::MakeNoticeEvent(sp.m_Me.id, text);
        eventSink_->ShowClassEvent(ClassEventSink::kEventClassNotice, event.data(),
                                   static_cast<int>(event.size()));
    }
    sp.m_strNotice = text;
}

void ServerMessageHandler::OnAssistantSearch(BYTE subCode, const BYTE* body) {
    const CSysParam& sp = SysParam();
    if (sp.m_Me.role != kRoleAssistant || !sp.m_szAssistTarget.empty() || assistantSearchBusy_)
        return;
    assistantSearchBusy_ = true;
    SendToFrame(MakeWParam(server_cmd::kAssistantSearch, subCode), BodyParam(body));
    assistantSearchBusy_ = false;
}
