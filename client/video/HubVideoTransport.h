// The camera cast through the hub: group requests and notices on the main link, frames by UDP
// to the server or a viewer, or on the hub's two video links. The recorder hook writes "VIDO".
#pragma once

#include <atomic>
#include <functional>

#include "video/VideoCastTransport.h"

class CNetHub;
class CUserList;

class HubVideoTransport : public VideoCastTransport {
  public:
    HubVideoTransport(CNetHub& hub, const CUserList& members);

    // Any thread: whether a recording is open and how a record is written.
    void SetRecorder(std::function<bool()> recording,
                     std::function<void(DWORD tag, const BYTE* body, int length)> write) {
        recording_ = std::move(recording);
        write_ = std::move(write);
    }

    DWORD MyId() const override;
    bool ConnectLinks(DWORD ip, WORD port) override;
    void CloseLinks() override;
    void OpenGroup(DWORD group, const std::vector<DWORD>& ids) override;
    void AddGroupMembers(DWORD group, const std::vector<DWORD>& ids) override;
    void RemoveGroupMembers(DWORD group, const std::vector<DWORD>& ids) override;
    void CloseGroup(DWORD group) override;
    void NotifyMember(DWORD member, COMMAND_WORD word) override;
    void NotifyGroup(DWORD group, COMMAND_WORD word) override;
    bool AddUdpPeer(DWORD member, DWORD* ip, WORD* port) override;
    void RemoveUdpPeer(DWORD member) override;
    bool SendOnLinks(std::span<const BYTE> message) override;
    void SendUdpToServer(std::span<const BYTE> message, int bandwidthKbps) override;
    void SendUdp(DWORD ip, WORD port, std::span<const BYTE> message, int bandwidthKbps) override;
    void Record(std::span<const BYTE> body) override;

  private:
    bool Connect(int n);

    CNetHub& hub_;
    const CUserList& members_;
    // Where the links go: 0 = the server.
    std::atomic<DWORD> linkIp_{0};
    std::atomic<WORD> linkPort_{0};
    std::function<bool()> recording_;
    std::function<void(DWORD, const BYTE*, int)> write_;
};
