#include "config/BandwidthPresets.h"

namespace {

constexpr int kChoicesKbps[kBandwidthChoiceCount] = {0, 64, 128, 256, 384, 512, 768, 1024, 2048};

}  // namespace

int BandwidthToIndex(int kbps) {
    for (int i = 1; i < kBandwidthChoiceCount; ++i)
        if (kChoicesKbps[i] == kbps) return i;
    return 0;
}

int IndexToBandwidth(int index) {
    if (index < 1 || index >= kBandwidthChoiceCount) return 0;
    return kChoicesKbps[index];
}
