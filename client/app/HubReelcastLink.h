// The media broadcast's way out through the hub: control and notices on the main link,
// stream pieces by UDP to the server's UDP port.
#pragma once

#include <atomic>

#include "reelcast/ReelcastLink.h"

class CNetHub;

class HubReelcastLink : public ReelcastLink {
  public:
    explicit HubReelcastLink(CNetHub& hub) : hub_(hub) {}
    DWORD MyId() const override;
    void SendMain(std::span<const BYTE> message) override;
    void SendStream(std::span<const BYTE> message) override;
    int BandwidthKbps() const override { return bandwidth_.load(); }
    void SetBandwidthKbps(int kbps) { bandwidth_ = kbps; }
    // Bytes given to the sockets so far.
    long long BytesSent() const { return bytes_.load(); }

  private:
    CNetHub& hub_;
    std::atomic<int> bandwidth_{0};
    std::atomic<long long> bytes_{0};
};
