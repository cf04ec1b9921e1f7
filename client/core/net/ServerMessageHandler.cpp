#include "net/ServerMessageHandler.h"

#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <span>

#include "base/ByteOrder.h"
#include "base/Clock.h"
#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "net/ClassEventSink.h"
#include "net/ShellServices.h"
#include "platform/DialogService.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/ServerCommands.h"
#include "protocol/ServerMessages.h"

namespace {

// The text as the program has always had it (the translation key) and the format actually
// used: the key's "%.2 " conversion lacks its type, which printed no number.
constexpr char kKickedKey[] =
    "You have been kickouted by the teacher,you can login the classroom after %.2 minute!";
constexpr char kKickedFormat[] =
    "You have been kickouted by the teacher,you can login the classroom after %.2f minute!";
constexpr double kSecondsPerMinute = 60.0;
constexpr char kMulticastFailedText[] =
    "The class broadcast can not be received on this computer (the multicast address can not "
    "be opened); the class goes on through the server.";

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

// The server commands this handler takes from the router.
constexpr BYTE kHandledCommands[] = {
    server_cmd::kMemberJoined,
    server_cmd::kEnterReply,
    server_cmd::kMemberLeft,
    server_cmd::kClassroomList,
    server_cmd::kMemberList,
    server_cmd::kClassroomChanged,
    server_cmd::kMemberUdpAddress,
    server_cmd::kConnectionLost,
    server_cmd::kMemberFlags,
    server_cmd::kFileDistribution,
    server_cmd::kQuiz,
    server_cmd::kScoreChanged,
    server_cmd::kBandwidthNotice,
    server_cmd::kCastComputerReplace,
    server_cmd::kClassNotice,
    server_cmd::kAssistantSearch,
};

}  // namespace

ServerMessageHandler::ServerMessageHandler(CNetHub& hub, CSysParam& param, QObject* parent)
    : QObject(parent), hub_(hub), param_(param) {}

ServerMessageHandler::~ServerMessageHandler() {
    for (CommandRouter::Registration r : registrations_)
        hub_.Router().Unregister(r);
}

void ServerMessageHandler::Install() {
    if (!registrations_.empty()) return;
    for (BYTE command : kHandledCommands)
        registrations_.push_back(hub_.Router().Register(
            CommandKind::kServer, command, RunOn::kInterfaceThread,
            [this](const RoutedCommand& c) { Handle(c.word, c.Data(), c.Length()); }));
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
    return KickedMinutesText(waitSeconds / kSecondsPerMinute);
}

QString ServerMessageHandler::KickedMinutesText(double minutes) {
    const std::string format = MendedKickFormat();
    const int needed = std::snprintf(nullptr, 0, format.c_str(), minutes);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), minutes);
    out.resize(static_cast<std::size_t>(needed));
    return QString::fromStdString(out);
}

void ServerMessageHandler::OnServerCommand(DWORD word, const BYTE* body, int len) {
    if (len < 0 || (len > 0 && !body)) return;
    // Every handler of the command runs (the hub's first); on another thread the router
    // carries a copy to the user-interface thread, which the lists belong to.
    RoutedCommand command;
    command.kind = CommandKind::kServer;
    command.word = word;
    command.body.assign(body, body + len);
    hub_.Router().Deliver(std::move(command));
}

void ServerMessageHandler::Handle(DWORD word, const BYTE* body, int len) {
    const BYTE command = WordCommand(word);
    const BYTE subCode = WordSubCode(word);
    switch (command) {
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
        case server_cmd::kConnectionLost:
            return OnConnectionLost();
        case server_cmd::kMemberFlags:
            // The length travels in the high bits, so that the frame reads no id past the end.
            SendToFrame((static_cast<WPARAM>(len) << 16) | kEventMemberFlags, BodyParam(body));
            return;
        case server_cmd::kFileDistribution:
        case server_cmd::kQuiz:
            if (frame_)
                SendMessage(frame_.data(),
                            command == server_cmd::kQuiz ? kQuizMessage : kFileMessage,
                            (static_cast<WPARAM>(len) << 16) | subCode, BodyParam(body));
            return;
        case server_cmd::kScoreChanged:
            SendToFrame((static_cast<WPARAM>(len) << 16) | kEventScore, BodyParam(body));
            return;
        case server_cmd::kBandwidthNotice:
            if (len < 4) return;
            [[fallthrough]];
        case server_cmd::kCastComputerReplace:
            SendToFrame(MakeWParam(command, subCode), BodyParam(body));
            return;
        case server_cmd::kClassNotice:
            return OnClassNotice(body, len);
        case server_cmd::kAssistantSearch:
            return OnAssistantSearch(subCode, body, len);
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
    CUserList& list = param_.m_UserList;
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
    CSysParam& sp = param_;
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
    CSysParam& sp = param_;
    if (sp.IsTeacherSide() || sp.m_bKickedOut) return;
    const auto wait = server_msg::ParseKickWait(body, len);
    if (!wait) return;
    DialogService::Current().MessageBox(MessageOwner(), KickedText(*wait),
                                        ShellServices::Current().Text("Information"),
                                        MB_OK | MB_ICONINFORMATION);
}

void ServerMessageHandler::OnEntered(const BYTE* body, int len) {
    CSysParam& sp = param_;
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
    sp.m_nServerBandwidth = reply->bandwidthKbps;
    ClassNetwork network;
    network.multicastGroup = reply->multicastGroup;
    network.multicastPort = reply->multicastPort;
    network.bindIp = sp.m_szMulticastBindIP;
    network.receiveByMulticast = receiveByMulticast;
    network.relayToLan = relay;
    network.assistantSearch = role == kRoleAssistant;
    // The search port is used as configured, not converted to network byte order.
    network.assistantSearchPort = static_cast<UINT>(sp.m_nAssisSearchPort);
    network.bandwidthKbps = reply->bandwidthKbps;
    if (!hub_.EnterClassNetwork(network)) ShowMulticastFailure(network);
    sp.m_dwEnterTime = NowMs();
    if (reply->classParams)
        sp.ParseClassParams(
            std::span<const char>(reply->classParams->data(), reply->classParams->size()));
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
    CClassList& list = param_.m_ClassList;
    list.DeleteAll();
    for (const CLASSROOM_RECORD& r : *records)
        list.Add(r);
    if (classroomDialog_)
        SendMessage(classroomDialog_.data(), kServerEventMessage, kEventClassroomList, 0);
}

void ServerMessageHandler::OnMemberList(const BYTE* body, int len) {
    auto records = server_msg::ParseMemberList(body, len);
    if (!records) return;
    CSysParam& sp = param_;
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
    CLASSROOM_RECORD* listed = param_.m_ClassList.FindClassroom(record->id);
    if (!listed) return;
    *listed = *record;
    if (classroomDialog_)
        SendMessage(classroomDialog_.data(), kServerEventMessage, kEventClassroomChanged,
                    reinterpret_cast<LPARAM>(listed));
}

void ServerMessageHandler::OnMemberUdpAddress(const BYTE* body, int len) {
    const auto address = server_msg::ParseMemberUdpAddress(body, len);
    if (!address) return;
    CUserList& list = param_.m_UserList;
    auto lock = list.Lock();
    if (USER_RECORD* member = list.FindUser(address->memberId)) {
        member->publicAddress = address->address;
        member->publicPort = address->port;
    }
}

void ServerMessageHandler::OnConnectionLost() {
    // The hub has closed its links and logged the member out before this runs.
    CSysParam& sp = param_;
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

void ServerMessageHandler::ShowMulticastFailure(const ClassNetwork& network) {
    // Told once for an address: entering again with the same one says nothing new.
    const std::uint64_t key = (std::uint64_t{network.multicastGroup} << 16) ^
                              network.multicastPort ^
                              (std::uint64_t{network.assistantSearchPort} << 48);
    if (multicastFailureTold_ && *multicastFailureTold_ == key) return;
    multicastFailureTold_ = key;
    const std::string text = ShellServices::Current().Text(kMulticastFailedText).toStdString();
    qWarning("class multicast not opened: group %08x port %u", network.multicastGroup,
             network.multicastPort);
    if (!eventSink_) return;
    const std::vector<BYTE> event = server_msg::MakeNoticeEvent(param_.m_Me.id, text);
    eventSink_->ShowClassEvent(ClassEventSink::kEventClassNotice, event.data(),
                               static_cast<int>(event.size()));
}

void ServerMessageHandler::ShowNotice(const std::string& text) {
    CSysParam& sp = param_;
    if (eventSink_) {
        const std::vector<BYTE> event = server_msg::MakeNoticeEvent(sp.m_Me.id, text);
        eventSink_->ShowClassEvent(ClassEventSink::kEventClassNotice, event.data(),
                                   static_cast<int>(event.size()));
    }
    sp.m_strNotice = text;
}

void ServerMessageHandler::OnAssistantSearch(BYTE subCode, const BYTE* body, int len) {
    const CSysParam& sp = param_;
    if (sp.m_Me.role != kRoleAssistant || !sp.m_szAssistTarget.empty() || assistantSearchBusy_)
        return;
    // u32 address, u16 port, u16 name length, the name: the name must lie inside the message,
    // so that the frame may read it whole.
    if (len < 8) return;
    const WORD nameLength = GetU16(body + 6);
    if (nameLength > kMaxCastComputerName || 8 + static_cast<int>(nameLength) > len) return;
    assistantSearchBusy_ = true;
    SendToFrame(MakeWParam(server_cmd::kAssistantSearch, subCode), BodyParam(body));
    assistantSearchBusy_ = false;
}
