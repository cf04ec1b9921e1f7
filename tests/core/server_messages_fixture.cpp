#include "server_messages_fixture.h"

#include <cstring>

#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "protocol/ProtocolHeaders.h"

namespace srvmsgtest {

LRESULT FakeFrame::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    FrameEvent e;
    e.message = message;
    e.wParam = wParam;
    const WORD code = LoWord(wParam);
    if (message == ServerMessageHandler::kServerEventMessage &&
        (code == ServerMessageHandler::kEventMemberJoined ||
         code == ServerMessageHandler::kEventMemberLeaving) &&
        lParam) {
        const auto* r = reinterpret_cast<const USER_RECORD*>(lParam);
        e.memberId = r->id;
        e.role = r->role;
        e.flags = r->flags;
    }
    events.push_back(e);
    return 0;
}

void FakeForum::ShowClassEvent(int code, const BYTE* event, int len) {
    Seen s{code, 0, {}};
    if (len >= 4) std::memcpy(&s.memberId, event, 4);
    if (len > 4)
        s.text = std::string(
            reinterpret_cast<const char*>(event + 4),
            strnlen(reinterpret_cast<const char*>(event + 4), static_cast<std::size_t>(len - 4)));
    seen.push_back(s);
}

ClientWorld::FreshSysParam::FreshSysParam() {
    ResetSysParamForTesting();
}

ClientWorld::FreshSysParam::~FreshSysParam() {
    ResetSysParamForTesting();
}

ClientWorld::ClientWorld() {
    handler.Install();
    handler.SetMainFrame(&frame);
    handler.SetClassEventSink(&forum);
}

ClientWorld::~ClientWorld() = default;

void ClientWorld::Send(BYTE command, BYTE subCode, const Bytes& body) {
    handler.OnServerCommand(MakeServerWord(command, subCode), body.data(),
                            static_cast<int>(body.size()));
}

namespace {

void PutName(ByteWriter& w, const std::string& text) {
    char field[32] = {};
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), 31));
    w.WriteBytes(field, sizeof field);
}

}  // namespace

Bytes MemberRecordBytes(DWORD id, const std::string& login, DWORD role, DWORD flags) {
    ByteWriter w;
    w.WriteU32(id);
    PutName(w, login);
    PutName(w, login + " name");
    w.WriteU8(static_cast<BYTE>(role));
    w.WriteU8(0);
    w.WriteU32(flags);
    w.WriteU8(3);
    w.WriteU8(0x01);
    w.WriteU32(0x0100007F);
    w.WriteU16(0x3412);
    w.WriteU32(0x0100007F);
    w.WriteU16(0x3412);
    w.WriteU16(0);
    w.WriteU32(7);
    return w.Bytes();
}

Bytes ClassroomRecordBytes(DWORD id, const std::string& name, DWORD teacherId, BYTE teacherOnline,
                           DWORD online, DWORD capacity) {
    ByteWriter w;
    w.WriteU32(id);
    PutName(w, name);
    w.WriteU32(teacherId);
    PutName(w, "second");
    w.WriteU8(teacherOnline);
    w.WriteU32(online);
    w.WriteU32(capacity);
    w.WriteU32(0);
    return w.Bytes();
}

Bytes MemberListBody(const std::vector<Bytes>& records, DWORD count) {
    ByteWriter w;
    w.WriteU32(0);
    w.WriteU32(count);
    for (const Bytes& r : records)
        w.WriteBytes(r.data(), r.size());
    return w.Bytes();
}

Bytes ClassroomListBody(const std::vector<Bytes>& records, DWORD count) {
    ByteWriter w;
    w.WriteU32(count);
    for (const Bytes& r : records)
        w.WriteBytes(r.data(), r.size());
    return w.Bytes();
}

Bytes EnterReplyBody(const EnterReplyFields& f) {
    ByteWriter w;
    w.WriteU32(f.classroomId);
    w.WriteBytes(&f.groupNet, 4);
    w.WriteBytes(&f.portNet, 2);
    if (f.withParams) {
        Bytes params(250, 0);
        std::memcpy(params.data(), f.classParams.data(),
                    std::min<std::size_t>(249, f.classParams.size()));
        w.WriteBytes(params.data(), params.size());
    }
    w.WriteU32(static_cast<DWORD>(f.bandwidth));
    w.WriteU16(static_cast<WORD>(f.course.size()));
    w.WriteText(f.course);
    w.WriteU16(static_cast<WORD>(f.notice.size()));
    w.WriteText(f.notice);
    return w.Bytes();
}

Bytes NoticeBody(const std::string& text) {
    ByteWriter w;
    w.WriteU16(static_cast<WORD>(text.size()));
    w.WriteText(text);
    return w.Bytes();
}

bool OpenHubLinks(CNetHub& hub, const HubSession& session) {
    hub.SetSession(session);
    hub.Udp().SetBindIP("127.0.0.1");
    const bool udp = hub.Udp().Create(&CNetHub::OnUdpReceive, &CNetHub::OnUdpTest, 0, nullptr, 0,
                                      "", 0, "", "", 1);
    const bool main = hub.MainLink().Create(&CNetHub::OnSocketReceive, session.serverIp,
                                            session.serverTcpPort, 0, 0, 0, "", "", 1);
    return udp && main;
}

}  // namespace srvmsgtest
