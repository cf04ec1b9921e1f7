// The voice sender's way out through the hub: UDP cast to the listed addresses, the voice link
// (the hub's second TCP link to the server) and the class multicast group. Called on the send
// thread: it reads only the hub's locked session copy and its own flag, never the data object.
#pragma once

#include <atomic>

#include "media/CVoiceSender.h"

class CNetHub;

class VoiceNetSender : public VoiceTransport {
  public:
    explicit VoiceNetSender(CNetHub& hub);

    // [NETWORK] SendProtocol of my record (non-zero: media by UDP); set by the frame.
    void SetMediaByUdp(bool byUdp) { mediaByUdp_ = byUdp; }

    DWORD MyId() const override;
    bool MediaByUdp() const override { return mediaByUdp_; }
    bool VoiceLinkConnected() const override;
    void SendUdp(const std::vector<DWORD>& ips, const std::vector<DWORD>& ports,
                 std::span<const BYTE> message) override;
    void SendOnVoiceLink(std::span<const BYTE> message) override;
    bool RelayToMulticast() const override;
    void SendMulticast(std::span<const BYTE> message) override;

  private:
    CNetHub& hub_;
    std::atomic<bool> mediaByUdp_{true};
};
