#include "app/HubReelcastLink.h"

#include <vector>

#include "net/CNetHub.h"

DWORD HubReelcastLink::MyId() const {
    return hub_.Session().myId;
}

void HubReelcastLink::SendMain(std::span<const BYTE> message) {
    bytes_ += static_cast<long long>(message.size());
    hub_.SendServerMessage(std::vector<BYTE>(message.begin(), message.end()));
}

void HubReelcastLink::SendStream(std::span<const BYTE> message) {
    const HubSession s = hub_.Session();
    if (s.serverIp == 0 || s.serverUdpPort == 0) return;
    bytes_ += static_cast<long long>(message.size());
    hub_.Udp().Send(s.serverIp, s.serverUdpPort, message.data(), static_cast<int>(message.size()),
                    1, 1, 0);
}
