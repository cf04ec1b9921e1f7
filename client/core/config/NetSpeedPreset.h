// The seven network-speed presets of the media settings: one row of video, voice and screen
// values for each class of connection, from the slowest modem up. A teacher sends a preset
// number to a student to switch all those values at once.
#pragma once

#include <array>
#include <cstddef>

inline constexpr std::size_t kNetSpeedPresetCount = 7;
inline constexpr std::size_t kNetSpeedPresetNameSize = 128;

struct NET_SPEED_PRESET {
    char name[kNetSpeedPresetNameSize] = {};
    int videoCompressionStyle = 0;
    int videoWidth = 0;
    int videoHeight = 0;
    int videoQuality = 0;
    int videoFPS = 0;
    int videoBandWidth = 0;  // kbit/s
    int voiceCompressStyle = 0;
    int imageCompressionStyle = 0;
    int imageQuality = 0;
    int imageFPS = 0;
    int scrBandWidth = 0;  // kbit/s
};

using NetSpeedPresets = std::array<NET_SPEED_PRESET, kNetSpeedPresetCount>;

// The preset table, slowest first.
NetSpeedPresets MakeNetSpeedPresets();
