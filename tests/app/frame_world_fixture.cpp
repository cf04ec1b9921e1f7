#include "frame_world_fixture.h"

#include <arpa/inet.h>

#include <cstdio>

#include "app/CSelectClassDlg.h"
#include "base/ByteWriter.h"
#include "media/SpeechCodec.h"
#include "media/VoiceFormat.h"
#include "net/CNetHub.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "platform/AppPaths.h"
#include "qt_spin.h"
#include "transport/CConnectSocket.h"

namespace frametest {

Bytes SmallFrame(BYTE red) {
    Bytes b = {0, 40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0};
    b.resize(41, 0);
    b.push_back(1);
    for (BYTE v : {1, 0, 1, 0, 2, 0, 2, 0, 16, 0, 0, 0})
        b.push_back(v);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 2; ++x) {
            b.push_back(0);
            b.push_back(0);
            b.push_back(red);
        }
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

VoiceDevices FakeDevices(MixerFactory mixer) {
    VoiceDevices d;
    d.codecs = DefaultSpeechCodecs();
    d.sound.makeOutput = [](const std::string&) { return std::make_unique<StuckOutput>(); };
    d.sound.makeCapture = [](const std::string&) -> std::unique_ptr<ISoundCapture> {
        return nullptr;
    };
    d.mixer = mixer ? std::move(mixer) : MixerFactory([] { return nullptr; });
    return d;
}

Bytes VoiceBody(int count, std::int16_t sample, int codec) {
    const int size = voice::CodecBlockSize(codec);
    Bytes body;
    ByteWriter w;
    w.WriteU8(static_cast<BYTE>(codec));
    w.WriteU8(static_cast<BYTE>(count));
    w.WriteU16(static_cast<WORD>(size));
    body = w.Bytes();
    for (int i = 0; i < count * size / 2; ++i) {
        body.push_back(static_cast<BYTE>(sample & 0xFF));
        body.push_back(static_cast<BYTE>((sample >> 8) & 0xFF));
    }
    return body;
}

USER_RECORD Member(DWORD id, DWORD role, DWORD flags) {
    USER_RECORD r{};
    r.id = id;
    r.role = role;
    r.flags = flags;
    return r;
}

USER_RECORD AddMember(DWORD id, DWORD role, DWORD flags) {
    const USER_RECORD r = Member(id, role, flags);
    SysParam().m_UserList.Add(r);
    return r;
}

void AddNamedMember(DWORD id, DWORD flags) {
    USER_RECORD r = Member(id, id == kTeacherId ? kRoleTeacher : kRoleStudent, flags);
    std::snprintf(r.displayName, sizeof r.displayName, "member%u", id);
    SysParam().m_UserList.Add(r);
}

PeerCommand MakePeerCommand(BYTE command, BYTE subCode, DWORD sender, const Bytes& body) {
    PeerCommand c;
    c.command = command;
    c.subCode = subCode;
    c.sender = sender;
    c.body = body.empty() ? nullptr : body.data();
    c.length = static_cast<int>(body.size());
    return c;
}

DWORD U32At(const Bytes& b, std::size_t at) {
    return static_cast<DWORD>(b[at]) | static_cast<DWORD>(b[at + 1]) << 8 |
           static_cast<DWORD>(b[at + 2]) << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

Bytes Relay(DWORD relayWord, DWORD target, DWORD me, DWORD inner, const Bytes& body) {
    ByteWriter w;
    w.WriteU32(relayWord);
    w.WriteU32(target);
    w.WriteU32(me);
    w.WriteU32(inner);
    w.WriteU32(me);
    w.WriteBytes(body.data(), body.size());
    return w.Bytes();
}

Bytes FlagRequest(DWORD bit, BYTE set, DWORD id) {
    ByteWriter w;
    w.WriteU32(0x01211400);
    w.WriteU32(bit);
    w.WriteU8(set);
    w.WriteU32(1);
    w.WriteU32(id);
    return w.Bytes();
}

bool LoopbackServer::Connect(CConnectSocket& link) {
    const bool made = link.Create(&CNetHub::OnSocketReceive, htonl(0x7F000001), listener_.netPort(),
                                  0, 0, 0, "", "", 1);
    peer_ = listener_.Accept();
    return made;
}

std::optional<Bytes> LoopbackServer::NextFrame(int timeoutMs) {
    return peer_.ReadFrame(timeoutMs);
}

std::optional<Bytes> LoopbackServer::NextMessage(int timeoutMs) {
    auto payload = peer_.ReadFrame(timeoutMs);
    if (!payload || payload->size() < kHeaderBytes) return std::nullopt;
    return Bytes(payload->begin() + kHeaderBytes, payload->end());
}

World::World() {
    CSysParam& p = SysParam();
    p.m_szProgramDir = AppPaths::ProgramDataDir().string() + "/";
    p.m_szCurSkin = "Normal";
}

World::~World() {
    frame.reset();
    g_bNetStopped = false;
}

void World::SetMe(DWORD id, DWORD role, DWORD flags) {
    CSysParam& p = SysParam();
    p.m_Me.id = id;
    p.m_Me.role = role;
    p.m_Me.flags = flags;
    HubSession s = world.hub.Session();
    s.myId = id;
    s.myRole = role;
    world.hub.SetSession(s);
}

void World::PutAwayClassroomSelection() {
    qttest::SpinUntil([this] { return !frame->IsTimerActive(CMainFrame::kTimerSelect); }, kWaitMs);
    qttest::Settle();
    if (QDialog* selection = frame->ClassroomDialog()) selection->hide();
    frame->EndModalState();
    frame->SeatView()->MemberList()->Rebuild();
    qttest::Settle();
}

bool World::ConnectMainLink() {
    mainServer.emplace();
    return mainServer->Connect(world.hub.MainLink());
}

bool World::ConnectSecondLink() {
    secondServer.emplace();
    return secondServer->Connect(world.hub.SecondLink());
}

void World::NewFrame() {
    frame = std::make_unique<CMainFrame>(context, screen);
}

void World::HookRecorder() {
    frame->SetRecorderHooks([this] { return recording.load(); },
                            [this](DWORD tag, const BYTE* body, int len) {
                                std::lock_guard g(recordLock);
                                records.push_back({tag, Bytes(body, body + len)});
                            });
}

std::vector<Recorded> World::Records() {
    std::lock_guard g(recordLock);
    return records;
}

bool World::Dispatch(BYTE command, BYTE subCode, DWORD sender, const Bytes& body) {
    // As the server relays it; sender 0 is a recording replayed here.
    const PeerPath path = sender == PeerCommandDispatcher::kReplayedSender
                              ? PeerPath::LocalReplay()
                              : PeerPath::ServerRelay();
    return frame->Dispatcher().Dispatch(MakePeerCommand(command, subCode, sender, body), path);
}

}  // namespace frametest
