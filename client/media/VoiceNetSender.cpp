#include "media/VoiceNetSender.h"

#include "net/CNetHub.h"

VoiceNetSender::VoiceNetSender(CNetHub& hub) : hub_(hub) {}

DWORD VoiceNetSender::MyId() const {
    return hub_.Session().myId;
}

bool VoiceNetSender::VoiceLinkConnected() const {
    return hub_.SecondLink().IsConnected() != FALSE;
}

void VoiceNetSender::SendUdp(const std::vector<DWORD>& ips, const std::vector<DWORD>& ports,
                             std::span<const BYTE> message) {
    // Voice is real time: sent once, packetised, no bandwidth cap, never retried.
    hub_.Udp().Send(ips, ports, message.data(), static_cast<int>(message.size()), 1, 1, 0);
}

void VoiceNetSender::SendOnVoiceLink(std::span<const BYTE> message) {
    hub_.SecondLink().Send(message.data(), static_cast<int>(message.size()), 1, 0, 1);
}

bool VoiceNetSender::RelayToMulticast() const {
    return hub_.Session().relayToLan;
}

void VoiceNetSender::SendMulticast(std::span<const BYTE> message) {
    hub_.ClassMulticast().Send(hub_.Session().multicastPort, message.data(),
                               static_cast<int>(message.size()), 1, 1);
}
