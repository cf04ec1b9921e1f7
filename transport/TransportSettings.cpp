#include "transport/TransportSettings.h"

#include <atomic>

namespace bmnet {
namespace {
std::atomic<int> g_packetSize{kDefaultPacketSize};
std::atomic<int> g_bandWidth{0};
std::atomic<DWORD> g_ownId{kDefaultOwnId};
}  // namespace

int PacketSize() {
    return g_packetSize.load(std::memory_order_relaxed);
}

void SetPacketSize(int size) {
    if (size < kMinPacketSize) size = kMinPacketSize;
    if (size > kMaxPacketSize) size = kMaxPacketSize;
    g_packetSize.store(size, std::memory_order_relaxed);
}

int BandWidth() {
    return g_bandWidth.load(std::memory_order_relaxed);
}

void SetBandWidth(int kbps) {
    if (kbps < 0) return;
    g_bandWidth.store(kbps, std::memory_order_relaxed);
}

DWORD OwnId() {
    return g_ownId.load(std::memory_order_relaxed);
}

void SetOwnId(DWORD id) {
    g_ownId.store(id, std::memory_order_relaxed);
}

}  // namespace bmnet
