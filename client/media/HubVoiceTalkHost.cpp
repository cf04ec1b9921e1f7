#include "media/HubVoiceTalkHost.h"

#include <vector>

#include "net/CNetHub.h"
#include "protocol/CUserList.h"
#include "protocol/ProtocolHeaders.h"

HubVoiceTalkHost::HubVoiceTalkHost(CNetHub& hub, const CUserList& members, CVoiceSender& sender,
                                   VoiceTransport& transport, Services services)
    : hub_(hub),
      members_(members),
      sender_(sender),
      transport_(transport),
      services_(std::move(services)) {}

HubVoiceTalkHost::~HubVoiceTalkHost() {
    JoinProbe();
}

void HubVoiceTalkHost::JoinProbe() {
    if (probe_.joinable()) probe_.join();
}

int HubVoiceTalkHost::VoiceCodec() const {
    return services_.voiceCodec ? services_.voiceCodec() : 0;
}

void HubVoiceTalkHost::Relay(bool toGroup, DWORD target, COMMAND_WORD word,
                             std::span<const BYTE> body) {
    const DWORD myId = hub_.Session().myId;
    const auto header =
        MakeRelayHeader(toGroup ? kRelayWordToGroup : kRelayWordToUser, target, myId, word);
    std::vector<BYTE> message(header.begin(), header.end());
    message.insert(message.end(), body.begin(), body.end());
    hub_.MainLink().Send(message.data(), static_cast<int>(message.size()), 1, 0, 1);
}

void HubVoiceTalkHost::SendToGroup(DWORD target, COMMAND_WORD word, std::span<const BYTE> body) {
    Relay(true, target, word, body);
}

void HubVoiceTalkHost::SendToMember(DWORD member, COMMAND_WORD word, std::span<const BYTE> body) {
    Relay(false, member, word, body);
}

void HubVoiceTalkHost::OpenGroup(DWORD group, const std::vector<DWORD>& members) {
    hub_.SendOpenGroup(group, members);
}

void HubVoiceTalkHost::AddGroupMembers(DWORD group, const std::vector<DWORD>& members) {
    hub_.SendAddGroupMembers(group, members);
}

void HubVoiceTalkHost::CloseGroup(DWORD group) {
    hub_.SendCloseGroup(group);
}

bool HubVoiceTalkHost::AddPeer(DWORD member, DWORD* ip, UINT* port) {
    const auto record = members_.CopyUser(member);
    if (!record) return false;
    hub_.Udp().AddUser(MakeUserTable(*record));
    JoinProbe();
    probe_ = std::thread([this, member] { hub_.Udp().CallUser(member); });
    *ip = record->publicAddress;
    *port = record->publicPort;
    return true;
}

void HubVoiceTalkHost::RemovePeer(DWORD member) {
    JoinProbe();
    hub_.Udp().DeleteUser(member);
}

void HubVoiceTalkHost::OpenMicrophone() {
    if (services_.openMicrophone) services_.openMicrophone();
}

void HubVoiceTalkHost::CloseMicrophone() {
    if (services_.closeMicrophone) services_.closeMicrophone();
}

void HubVoiceTalkHost::StartVoiceViaServer(DWORD target, int codec) {
    const HubSession s = hub_.Session();
    sender_.Start(&transport_, s.serverIp, s.serverUdpPort, target, codec);
}

void HubVoiceTalkHost::StartVoiceDirect(DWORD ip, UINT port, int codec) {
    sender_.Start(&transport_, ip, port, 0xFFFFFFFF, codec);
}

void HubVoiceTalkHost::StopVoice() {
    sender_.Stop();
}
