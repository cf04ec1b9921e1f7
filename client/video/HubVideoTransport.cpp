#include "video/HubVideoTransport.h"

#include <arpa/inet.h>

#include "net/CNetHub.h"
#include "protocol/CUserList.h"
#include "transport/BmTypes.h"

namespace {
constexpr DWORD kTagVideo = 'V' | ('I' << 8) | ('D' << 16) | (static_cast<DWORD>('O') << 24);
}

HubVideoTransport::HubVideoTransport(CNetHub& hub, const CUserList& members)
    : hub_(hub), members_(members) {}

DWORD HubVideoTransport::MyId() const {
    return hub_.Session().myId;
}

bool HubVideoTransport::Connect(int n) {
    const HubSession s = hub_.Session();
    const DWORD ip = linkIp_.load();
    CConnectSocket& link = hub_.VideoLink(n);
    if (ip == 0)
        return link.Create(&CNetHub::OnSocketReceive, s.serverIp, s.serverTcpPort, s.proxyType,
                           s.proxyIp, s.proxyPort, s.proxyUser.c_str(), s.proxyPassword.c_str(),
                           0) != FALSE;
    return link.Create(&CNetHub::OnSocketReceive, ip, htons(linkPort_.load()), 0, 0, 0, "", "",
                       0) != FALSE;
}

bool HubVideoTransport::ConnectLinks(DWORD ip, WORD port) {
    linkIp_.store(ip);
    linkPort_.store(port);
    if (!Connect(1)) return false;
    if (!Connect(2)) {
        hub_.VideoLink(1).Close();
        return false;
    }
    return true;
}

void HubVideoTransport::CloseLinks() {
    hub_.VideoLink(1).Close();
    hub_.VideoLink(2).Close();
}

void HubVideoTransport::OpenGroup(DWORD group, const std::vector<DWORD>& ids) {
    hub_.SendOpenGroup(group, ids);
}

void HubVideoTransport::AddGroupMembers(DWORD group, const std::vector<DWORD>& ids) {
    hub_.SendAddGroupMembers(group, ids);
}

void HubVideoTransport::RemoveGroupMembers(DWORD group, const std::vector<DWORD>& ids) {
    hub_.SendRemoveGroupMembers(group, ids);
}

void HubVideoTransport::CloseGroup(DWORD group) {
    hub_.SendCloseGroup(group);
}

void HubVideoTransport::NotifyMember(DWORD member, COMMAND_WORD word) {
    hub_.SendPeerToUser(member, word);
}

void HubVideoTransport::NotifyGroup(DWORD group, COMMAND_WORD word) {
    hub_.SendPeerToGroup(group, word);
}

bool HubVideoTransport::AddUdpPeer(DWORD member, DWORD* ip, WORD* port) {
    const auto record = members_.CopyUser(member);
    if (!record) return false;
    hub_.Udp().AddUser(MakeUserTable(*record));
    *ip = record->publicAddress;
    *port = static_cast<WORD>(record->publicPort);
    return true;
}

void HubVideoTransport::RemoveUdpPeer(DWORD member) {
    hub_.Udp().DeleteUser(member);
}

bool HubVideoTransport::SendOnLinks(std::span<const BYTE> message) {
    const int len = static_cast<int>(message.size());
    for (int n : {1, 2}) {
        CConnectSocket& link = hub_.VideoLink(n);
        if (link.IsConnected()) return link.Send(message.data(), len, 1, 0, 0) == len;
    }
    // Neither is up: try to bring them back for the next attempt.
    if (!Connect(1)) Connect(2);
    return false;
}

void HubVideoTransport::SendUdpToServer(std::span<const BYTE> message, int bandwidthKbps) {
    const HubSession s = hub_.Session();
    hub_.Udp().Send(s.serverIp, s.serverUdpPort, message.data(), static_cast<int>(message.size()),
                    1, 1, bandwidthKbps);
}

void HubVideoTransport::SendUdp(DWORD ip, WORD port, std::span<const BYTE> message,
                                int bandwidthKbps) {
    hub_.Udp().Send(ip, port, message.data(), static_cast<int>(message.size()), 1, 1,
                    bandwidthKbps);
}

void HubVideoTransport::Record(std::span<const BYTE> body) {
    if (recording_ && recording_() && write_)
        write_(kTagVideo, body.data(), static_cast<int>(body.size()));
}
