// Where the media broadcast's messages go: control and notices on the main server link, the
// stream's pieces by UDP to the server, which relays them to the class.
#pragma once

#include <span>

#include "base/BaseTypes.h"

class ReelcastLink {
  public:
    virtual ~ReelcastLink() = default;
    virtual DWORD MyId() const = 0;
    // Whole messages (relay header included).
    virtual void SendMain(std::span<const BYTE> message) = 0;
    virtual void SendStream(std::span<const BYTE> message) = 0;
    // The class bandwidth in kbit/s, 0 when the class has none.
    virtual int BandwidthKbps() const = 0;
};
