// Process-wide settings every socket of the library reads: packet size, bandwidth cap and
// own id. They are meant to be set once at start, before traffic.
#pragma once

#include "transport/BmTypes.h"

namespace bmnet {

constexpr int kDefaultPacketSize = 1024;
constexpr int kMinPacketSize = 300;
constexpr int kMaxPacketSize = 2048;
constexpr DWORD kDefaultOwnId = 0xFFFFFFFF;

int PacketSize();
// Clamped to 300..2048.
void SetPacketSize(int size);

// kbit/s; 0 means no cap.
int BandWidth();
// Negative values are ignored.
void SetBandWidth(int kbps);

DWORD OwnId();
// 0 makes this process the probe reflector.
void SetOwnId(DWORD id);

// One kbit is 1024 bits and a byte costs 10 bits on the line.
constexpr int BytesPerSecond(int kbps) {
    return kbps * 1024 / 10;
}

}  // namespace bmnet
