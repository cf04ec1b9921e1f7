// The bandwidth choices of the media settings (video and screen): "No limited" and eight
// rates, and for video the quality, frame rate and picture size each rate is meant to carry.
// The settings sheet and the remote media setting dialog pick rates by their index.
#pragma once

#include <array>
#include <cstddef>

struct BandwidthPreset {
    int kbps = 0;     // kbit/s; 0: no limit
    int quality = 0;  // video quality, percent
    int fps = 0;      // video frames per second
    int width = 0;    // video picture size
    int height = 0;
};

inline constexpr std::size_t kBandwidthChoiceCount = 9;

// Index 0 is "No limited" (no video values); 1..8 are the rates from 64 to 2048 kbit/s.
inline constexpr std::array<BandwidthPreset, kBandwidthChoiceCount> kBandwidthPresets = {{
    {0, 0, 0, 0, 0},
    {64, 5, 5, 160, 120},
    {128, 10, 5, 160, 120},
    {256, 10, 15, 176, 144},
    {384, 10, 15, 320, 240},
    {512, 40, 20, 320, 240},
    {768, 70, 25, 320, 240},
    {1024, 90, 25, 320, 240},
    {2048, 100, 25, 320, 240},
}};

// The index of a rate in kbit/s; any rate that is not one of the choices gives 0.
int BandwidthToIndex(int kbps);
// The rate of choice index 1..8 in kbit/s; any other index gives 0 (no limit).
int IndexToBandwidth(int index);
// The preset row of index 1..8; nullptr for "No limited" and any other index.
const BandwidthPreset* BandwidthPresetAt(int index);
