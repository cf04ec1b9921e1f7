// Process-wide settings every socket of the library reads: packet size, bandwidth cap and
// own id. They are meant to be set once at start, before traffic. They live in CUDPSocket's
// static members (SetPackSize, SetBandWidth, Init and their readers); these are the names the
// library's own code and the programs' tools use for them.
#pragma once

#include "transport/BmTypes.h"
#include "transport/CUDPSocket.h"

namespace bmnet {

constexpr int kDefaultPacketSize = 1024;
constexpr int kMinPacketSize = 300;
constexpr int kMaxPacketSize = 2048;
constexpr DWORD kDefaultOwnId = 0xFFFFFFFF;

inline int PacketSize() {
    return CUDPSocket::GetPackSize();
}
// Clamped to 300..2048.
inline void SetPacketSize(int size) {
    CUDPSocket::SetPackSize(size);
}

// kbit/s; 0 means no cap.
inline int BandWidth() {
    return CUDPSocket::GetBandWidth();
}
// Negative values are ignored.
inline void SetBandWidth(int kbps) {
    CUDPSocket::SetBandWidth(kbps);
}

inline DWORD OwnId() {
    return CUDPSocket::GetOwnId();
}
// 0 makes this process the probe reflector.
inline void SetOwnId(DWORD id) {
    CUDPSocket::Init(id);
}

// One kbit is 1024 bits and a byte costs 10 bits on the line.
constexpr int BytesPerSecond(int kbps) {
    return kbps * 1024 / 10;
}

}  // namespace bmnet
