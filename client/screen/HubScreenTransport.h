// The screen caster's way out through the hub: UDP to the server's screen port or to a peer,
// the hub's two screen links, the class multicast group, and the recorder hook. Reads only
// the hub's locked session copy and its own settings, never the data object.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "screen/CScreenCaster.h"

class CNetHub;

class HubScreenTransport : public ScreenTransport {
  public:
    explicit HubScreenTransport(CNetHub& hub);

    // Set on the interface thread before a cast starts.
    void SetMediaByUdp(bool byUdp) { mediaByUdp_ = byUdp; }
    void SetServerScreenPort(UINT port) { screenPort_ = port; }  // network order
    void SetRecorder(std::function<void(DWORD tag, std::span<const BYTE> body)> record);

    DWORD MyId() const override;
    bool MediaByUdp() const override { return mediaByUdp_; }
    int SendUdp(DWORD ip, UINT port, std::span<const BYTE> message, int bandwidth) override;
    bool LinkConnected(int link) const override;
    bool ConnectLink(int link, DWORD ip, UINT port) override;
    int SendOnLink(int link, std::span<const BYTE> message, int bandwidth) override;
    void CloseLinks() override;
    bool RelayToMulticast() const override;
    void SendMulticast(std::span<const BYTE> message) override;
    void Record(DWORD tag, std::span<const BYTE> body) override;

  private:
    CNetHub& hub_;
    std::atomic<bool> mediaByUdp_{true};
    std::atomic<UINT> screenPort_{0};
    std::mutex recordLock_;
    std::function<void(DWORD, std::span<const BYTE>)> record_;
};
