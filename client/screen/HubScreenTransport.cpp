#include "screen/HubScreenTransport.h"

#include "net/CNetHub.h"

HubScreenTransport::HubScreenTransport(CNetHub& hub) : hub_(hub) {}

void HubScreenTransport::SetRecorder(std::function<void(DWORD, std::span<const BYTE>)> record) {
    std::lock_guard<std::mutex> guard(recordLock_);
    record_ = std::move(record);
}

DWORD HubScreenTransport::MyId() const {
    return hub_.Session().myId;
}

int HubScreenTransport::SendUdp(DWORD ip, UINT port, std::span<const BYTE> message, int bandwidth) {
    if (ip == 0) {
        const HubSession s = hub_.Session();
        ip = s.serverIp;
        port = screenPort_ != 0 ? screenPort_.load() : s.serverUdpPort;
    }
    if (ip == 0 || port == 0) return 0;
    return hub_.Udp().Send(ip, port, message.data(), static_cast<int>(message.size()), 1, 1,
                           bandwidth);
}

bool HubScreenTransport::LinkConnected(int link) const {
    return hub_.ScreenLink(link).IsConnected() != FALSE;
}

bool HubScreenTransport::ConnectLink(int link, DWORD ip, UINT port) {
    const HubSession s = hub_.Session();
    if (ip == 0) {
        ip = s.serverIp;
        port = s.serverTcpPort;
    }
    return hub_.ScreenLink(link).Create(&CNetHub::OnSocketReceive, ip, port, s.proxyType, s.proxyIp,
                                        s.proxyPort, s.proxyUser.c_str(), s.proxyPassword.c_str(),
                                        0) != FALSE;
}

int HubScreenTransport::SendOnLink(int link, std::span<const BYTE> message, int bandwidth) {
    return hub_.ScreenLink(link).Send(message.data(), static_cast<int>(message.size()), 1,
                                      bandwidth, 0);
}

void HubScreenTransport::CloseLinks() {
    hub_.ScreenLink(1).Close();
    hub_.ScreenLink(2).Close();
}

bool HubScreenTransport::RelayToMulticast() const {
    return hub_.Session().relayToLan;
}

void HubScreenTransport::SendMulticast(std::span<const BYTE> message) {
    hub_.ClassMulticast().Send(hub_.Session().multicastPort, message.data(),
                               static_cast<int>(message.size()), 1, 1);
}

void HubScreenTransport::Record(DWORD tag, std::span<const BYTE> body) {
    std::lock_guard<std::mutex> guard(recordLock_);
    if (record_) record_(tag, body);
}
