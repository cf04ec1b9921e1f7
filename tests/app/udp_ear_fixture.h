// A UDP socket on loopback standing for one member or for the server's UDP endpoint: it only
// listens (it never answers a probe).
#pragma once

#include <functional>
#include <vector>

#include "base/BaseTypes.h"

namespace frametest {

class UdpEar {
  public:
    UdpEar();
    ~UdpEar();
    UdpEar(const UdpEar&) = delete;
    UdpEar& operator=(const UdpEar&) = delete;

    // The port it listens on (network order), at 127.0.0.1.
    UINT NetPort() const { return port_; }
    // Whether a datagram `wanted` takes arrives within timeoutMs (others are passed over).
    bool Hears(const std::function<bool(const std::vector<BYTE>&)>& wanted, int timeoutMs);
    // Whether a reachability probe ("A") arrives within timeoutMs.
    bool HearsProbe(int timeoutMs);

  private:
    int fd_ = -1;
    UINT port_ = 0;
};

}  // namespace frametest
