// The remote media-settings record: whatever is read writes back to the same 15 bytes, and
// its clamped form lies within the settings ranges and is left alone by a second clamp.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "protocol/MediaSettings.h"

namespace {

using fuzzcheck::Check;

bool IsOfferedBandwidth(int kbps) {
    return OfferedBandwidth(kbps) == kbps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MEDIA_SETTINGS record;
    const bool ok = ReadMediaSettings(data, size, &record);
    Check(ok == (size >= kMediaSettingsWireSize));
    if (!ok) return 0;
    Check(std::memcmp(MediaSettingsBytes(record).data(), data, kMediaSettingsWireSize) == 0);

    const MEDIA_SETTINGS c = ClampMediaSettings(record);
    Check(c.videoCompressionStyle < kVideoCodecCount);
    Check(c.voiceCompressStyle < kVoiceCodecCount);
    Check(c.imageCompressionStyle < kScreenCodecCount);
    Check(c.videoQuality >= kMinQualityPercent && c.videoQuality <= kMaxQualityPercent);
    Check(c.imageQuality >= kMinQualityPercent && c.imageQuality <= kMaxQualityPercent);
    Check(c.videoFPS >= kMinFps && c.videoFPS <= kMaxVideoFps);
    Check(c.imageFPS >= kMinFps && c.imageFPS <= kMaxImageFps);
    Check(IsOfferedBandwidth(c.videoBandWidth) || c.videoBandWidth == 0);
    Check(IsOfferedBandwidth(c.scrBandWidth) || c.scrBandWidth == 0);
    int w = 0;
    int h = 0;
    OfferedVideoSize(c.videoWidth, &w, &h);
    Check(w == c.videoWidth && h == c.videoHeight);
    Check(ClampMediaSettings(c) == c);
    return 0;
}
