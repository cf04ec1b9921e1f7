#include "discussion/DiscussionSender.h"

#include "net/CNetHub.h"

DWORD HubDiscussionSender::MyId() const {
    return hasFixedId_ ? fixedId_ : hub_.Session().myId;
}

int HubDiscussionSender::SendToServer(std::span<const BYTE> message) {
    return hub_.MainLink().Send(message.data(), static_cast<int>(message.size()), 1, 0, 1);
}

int HubDiscussionSender::SendToPeer(DWORD ip, UINT port, std::span<const BYTE> message) {
    return hub_.Udp().Send(ip, port, message.data(), static_cast<int>(message.size()), 1, 1, 0);
}

int HubDiscussionSender::OpenGroup(DWORD group, const std::vector<DWORD>& members) {
    return hub_.SendOpenGroup(group, members);
}

int HubDiscussionSender::CloseGroup(DWORD group) {
    return hub_.SendCloseGroup(group);
}
