#include "config/BandwidthPresets.h"

int BandwidthToIndex(int kbps) {
    if (kbps <= 0) return 0;
    for (std::size_t i = 1; i < kBandwidthPresets.size(); ++i)
        if (kBandwidthPresets[i].kbps == kbps) return static_cast<int>(i);
    return 0;
}

int IndexToBandwidth(int index) {
    const BandwidthPreset* p = BandwidthPresetAt(index);
    return p ? p->kbps : 0;
}

const BandwidthPreset* BandwidthPresetAt(int index) {
    if (index < 1 || index >= static_cast<int>(kBandwidthPresets.size())) return nullptr;
    return &kBandwidthPresets[static_cast<std::size_t>(index)];
}
