// Where the discussion tools send their messages. The frame gives them a HubDiscussionSender
// (the hub's main link and UDP socket); tests give a fake that records or forwards.
#pragma once

#include <span>
#include <vector>

#include "base/BaseTypes.h"

class CNetHub;

class DiscussionSender {
  public:
    virtual ~DiscussionSender() = default;
    // My member id, for the headers.
    virtual DWORD MyId() const = 0;
    // One message on the main server link (packetized, no bandwidth cap, forced).
    virtual int SendToServer(std::span<const BYTE> message) = 0;
    // One message by UDP straight to a member (address and port in network byte order),
    // sent once, packetized, no bandwidth cap.
    virtual int SendToPeer(DWORD ip, UINT port, std::span<const BYTE> message) = 0;
    // A temporary group on the server: opened with its members, closed again.
    virtual int OpenGroup(DWORD group, const std::vector<DWORD>& members) = 0;
    virtual int CloseGroup(DWORD group) = 0;
};

// The real sender: the hub's main link and UDP socket; my id from the hub's session.
class HubDiscussionSender : public DiscussionSender {
  public:
    explicit HubDiscussionSender(CNetHub& hub) : hub_(hub) {}
    // With a fixed id instead of the session's.
    HubDiscussionSender(CNetHub& hub, DWORD myId) : hub_(hub), fixedId_(myId), hasFixedId_(true) {}

    DWORD MyId() const override;
    int SendToServer(std::span<const BYTE> message) override;
    int SendToPeer(DWORD ip, UINT port, std::span<const BYTE> message) override;
    int OpenGroup(DWORD group, const std::vector<DWORD>& members) override;
    int CloseGroup(DWORD group) override;

  private:
    CNetHub& hub_;
    DWORD fixedId_ = 0;
    bool hasFixedId_ = false;
};
