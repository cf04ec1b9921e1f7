// The camera cast's way out: server group requests and notices on the main link (interface
// thread), and the frames themselves (send thread) by UDP to the server or one viewer, or on
// the two video links. The hub's version is HubVideoTransport; tests give their own.
#pragma once

#include <span>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ProtocolHeaders.h"

class VideoCastTransport {
  public:
    virtual ~VideoCastTransport() = default;
    virtual DWORD MyId() const = 0;
    // ---- interface thread ----
    // Connects both video links to the server (ip 0) or to a viewer; false when either fails.
    virtual bool ConnectLinks(DWORD ip, WORD port) = 0;
    virtual void CloseLinks() = 0;
    virtual void OpenGroup(DWORD group, const std::vector<DWORD>& ids) = 0;
    virtual void AddGroupMembers(DWORD group, const std::vector<DWORD>& ids) = 0;
    virtual void RemoveGroupMembers(DWORD group, const std::vector<DWORD>& ids) = 0;
    virtual void CloseGroup(DWORD group) = 0;
    // A bodiless peer notice relayed to one member, or to a group.
    virtual void NotifyMember(DWORD member, COMMAND_WORD word) = 0;
    virtual void NotifyGroup(DWORD group, COMMAND_WORD word) = 0;
    // Registers a member as a UDP peer; his public address and port (network order) or false.
    virtual bool AddUdpPeer(DWORD member, DWORD* ip, WORD* port) = 0;
    virtual void RemoveUdpPeer(DWORD member) = 0;
    // ---- send thread ----
    // On video link 1, else link 2; false when neither took it (the caller retries).
    virtual bool SendOnLinks(std::span<const BYTE> message) = 0;
    virtual void SendUdpToServer(std::span<const BYTE> message, int bandwidthKbps) = 0;
    virtual void SendUdp(DWORD ip, WORD port, std::span<const BYTE> message, int bandwidthKbps) = 0;
    // A course recording is open: the body is written as "VIDO".
    virtual void Record(std::span<const BYTE> body) = 0;
};
