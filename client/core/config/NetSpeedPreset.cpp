#include "config/NetSpeedPreset.h"

#include "base/FixedText.h"

namespace {

struct PresetRow {
    const char* name;
    int values[11];
};

// Columns: video codec, width, height, video quality, video fps, video bandwidth, voice codec,
// image compression, image quality, image fps, screen bandwidth.
constexpr PresetRow kRows[kNetSpeedPresetCount] = {
    {"<56K", {1, 160, 120, 35, 1, 64, 0, 0, 25, 1, 64}},
    {"", {1, 160, 120, 40, 2, 64, 0, 0, 25, 1, 64}},
    {"", {1, 176, 144, 40, 3, 128, 1, 0, 25, 2, 128}},
    {"", {1, 176, 144, 70, 15, 256, 1, 0, 45, 4, 256}},
    {"", {1, 320, 240, 70, 20, 384, 1, 0, 45, 5, 384}},
    {"", {1, 320, 240, 80, 25, 512, 1, 0, 45, 6, 512}},
    {"", {1, 320, 240, 100, 25, 768, 1, 0, 60, 8, 768}},
};

}  // namespace

NetSpeedPresets MakeNetSpeedPresets() {
    NetSpeedPresets presets{};
    for (std::size_t i = 0; i < kNetSpeedPresetCount; ++i) {
        const PresetRow& row = kRows[i];
        NET_SPEED_PRESET& p = presets[i];
        SetFixedText(p.name, row.name);
        p.videoCompressionStyle = row.values[0];
        p.videoWidth = row.values[1];
        p.videoHeight = row.values[2];
        p.videoQuality = row.values[3];
        p.videoFPS = row.values[4];
        p.videoBandWidth = row.values[5];
        p.voiceCompressStyle = row.values[6];
        p.imageCompressionStyle = row.values[7];
        p.imageQuality = row.values[8];
        p.imageFPS = row.values[9];
        p.scrBandWidth = row.values[10];
    }
    return presets;
}
