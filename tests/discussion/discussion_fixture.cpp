#include "discussion_fixture.h"

#include <cstring>

#include "base/FixedText.h"
#include "discussion/CForumView.h"
#include "discussion/PrivateTalkRequests.h"

namespace disctest {

int FakeSender::SendToServer(std::span<const BYTE> message) {
    std::vector<BYTE> bytes(message.begin(), message.end());
    SentMessage m;
    m.kind = SentMessage::Kind::kServer;
    m.bytes = bytes;
    sent.push_back(std::move(m));
    if (onServer) onServer(bytes);
    return static_cast<int>(message.size());
}

int FakeSender::SendToPeer(DWORD ip, UINT port, std::span<const BYTE> message) {
    SentMessage m;
    m.kind = SentMessage::Kind::kPeer;
    m.bytes.assign(message.begin(), message.end());
    m.ip = ip;
    m.port = port;
    sent.push_back(std::move(m));
    return static_cast<int>(message.size());
}

int FakeSender::OpenGroup(DWORD group, const std::vector<DWORD>& members) {
    SentMessage m;
    m.kind = SentMessage::Kind::kOpenGroup;
    m.group = group;
    m.members = members;
    sent.push_back(std::move(m));
    return 1;
}

int FakeSender::CloseGroup(DWORD group) {
    SentMessage m;
    m.kind = SentMessage::Kind::kCloseGroup;
    m.group = group;
    sent.push_back(std::move(m));
    return 1;
}

std::vector<std::vector<BYTE>> FakeSender::ServerMessages() const {
    std::vector<std::vector<BYTE>> out;
    for (const auto& m : sent)
        if (m.kind == SentMessage::Kind::kServer) out.push_back(m.bytes);
    return out;
}

USER_RECORD MakeMember(DWORD id, const std::string& login, const std::string& display, DWORD role,
                       DWORD flags) {
    USER_RECORD r;
    r.id = id;
    SetFixedText(r.loginName, login);
    SetFixedText(r.displayName, display);
    r.role = role;
    r.flags = flags;
    r.publicAddress = 0x0100007F;
    r.publicPort = 0x3412;
    return r;
}

DiscussionSide::DiscussionSide(DWORD myId, DWORD myRole) : room(myId, myRole), sender(myId) {}

DiscussionSide::~DiscussionSide() = default;

void DiscussionSide::MakeViews() {
    env = room.Env();
    forum = std::make_unique<CForumView>(env, &sender, &voice);
    talks = std::make_unique<PrivateTalkRequests>(env, sender);
}

Classroom::Classroom(DWORD myId, DWORD myRole) {
    me = MakeMember(myId, "me", "Teacher Tom", myRole);
    members.Add(me);
}

DiscussionEnvironment Classroom::Env() {
    DiscussionEnvironment env;
    env.members = &members;
    env.me = [this] { return me; };
    env.powers = [this] { return powers; };
    env.showInfo = [this] { return showInfo; };
    env.playSound = [this](UINT sound, bool repeat) { sounds.emplace_back(sound, repeat); };
    env.stopSound = [this] { ++soundStops; };
    env.now = [this] { return now; };
    return env;
}

Relay ReadRelay(const std::vector<BYTE>& message) {
    Relay r;
    if (message.size() < 20) return r;
    std::memcpy(&r.relayWord, message.data(), 4);
    std::memcpy(&r.target, message.data() + 4, 4);
    std::memcpy(&r.sender, message.data() + 8, 4);
    std::memcpy(&r.innerWord, message.data() + 12, 4);
    r.payload.assign(message.begin() + 20, message.end());
    return r;
}

std::vector<BYTE> Bytes(std::string_view text, bool nul) {
    std::vector<BYTE> out(text.begin(), text.end());
    if (nul) out.push_back(0);
    return out;
}

}  // namespace disctest
