#include "protocol/MediaSettings.h"

#include <algorithm>
#include <cstring>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"

namespace {

struct VideoSize {
    int width;
    int height;
};
constexpr VideoSize kOfferedSizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};
constexpr VideoSize kFallbackSize = {176, 144};
constexpr int kOfferedBandwidths[] = {64, 128, 256, 384, 512, 768, 1024, 2048};

BYTE ClampByte(int value, int lo, int hi) {
    return static_cast<BYTE>(std::clamp(value, lo, hi));
}

BYTE IndexOrZero(int value, int count) {
    return static_cast<BYTE>(value < count ? value : 0);
}

}  // namespace

bool ReadMediaSettings(ByteReader& reader, MEDIA_SETTINGS* out) {
    if (!reader.Has(kMediaSettingsWireSize)) {
        reader.Skip(kMediaSettingsWireSize);  // marks the reader bad
        return false;
    }
    MEDIA_SETTINGS s;
    s.videoCompressionStyle = reader.ReadU8();
    s.videoWidth = reader.ReadU16();
    s.videoHeight = reader.ReadU16();
    s.videoQuality = reader.ReadU8();
    s.videoFPS = reader.ReadU8();
    s.videoBandWidth = reader.ReadU16();
    s.voiceCompressStyle = reader.ReadU8();
    s.imageCompressionStyle = reader.ReadU8();
    s.imageQuality = reader.ReadU8();
    s.imageFPS = reader.ReadU8();
    s.scrBandWidth = reader.ReadU16();
    if (!reader.Ok()) return false;
    *out = s;
    return true;
}

bool ReadMediaSettings(const BYTE* data, std::size_t len, MEDIA_SETTINGS* out) {
    if (data == nullptr || len < kMediaSettingsWireSize) return false;
    ByteReader reader(data, kMediaSettingsWireSize);
    return ReadMediaSettings(reader, out);
}

void WriteMediaSettings(ByteWriter& writer, const MEDIA_SETTINGS& s) {
    writer.WriteU8(s.videoCompressionStyle);
    writer.WriteU16(s.videoWidth);
    writer.WriteU16(s.videoHeight);
    writer.WriteU8(s.videoQuality);
    writer.WriteU8(s.videoFPS);
    writer.WriteU16(s.videoBandWidth);
    writer.WriteU8(s.voiceCompressStyle);
    writer.WriteU8(s.imageCompressionStyle);
    writer.WriteU8(s.imageQuality);
    writer.WriteU8(s.imageFPS);
    writer.WriteU16(s.scrBandWidth);
}

std::array<BYTE, kMediaSettingsWireSize> MediaSettingsBytes(const MEDIA_SETTINGS& settings) {
    ByteWriter writer(kMediaSettingsWireSize);
    WriteMediaSettings(writer, settings);
    std::array<BYTE, kMediaSettingsWireSize> bytes{};
    std::memcpy(bytes.data(), writer.Bytes().data(), bytes.size());
    return bytes;
}

void OfferedVideoSize(int width, int* outWidth, int* outHeight) {
    VideoSize chosen = kFallbackSize;
    for (const VideoSize& size : kOfferedSizes) {
        if (size.width == width) chosen = size;
    }
    *outWidth = chosen.width;
    *outHeight = chosen.height;
}

int OfferedBandwidth(int kbps) {
    return std::find(std::begin(kOfferedBandwidths), std::end(kOfferedBandwidths), kbps) !=
                   std::end(kOfferedBandwidths)
               ? kbps
               : 0;
}

MEDIA_SETTINGS ClampMediaSettings(const MEDIA_SETTINGS& in) {
    MEDIA_SETTINGS s = in;
    s.videoCompressionStyle = IndexOrZero(in.videoCompressionStyle, kVideoCodecCount);
    int width = 0;
    int height = 0;
    OfferedVideoSize(in.videoWidth, &width, &height);
    s.videoWidth = static_cast<WORD>(width);
    s.videoHeight = static_cast<WORD>(height);
    s.videoQuality = ClampByte(in.videoQuality, kMinQualityPercent, kMaxQualityPercent);
    s.videoFPS = ClampByte(in.videoFPS, kMinFps, kMaxVideoFps);
    s.videoBandWidth = static_cast<WORD>(OfferedBandwidth(in.videoBandWidth));
    s.voiceCompressStyle = IndexOrZero(in.voiceCompressStyle, kVoiceCodecCount);
    s.imageCompressionStyle = IndexOrZero(in.imageCompressionStyle, kScreenCodecCount);
    s.imageQuality = ClampByte(in.imageQuality, kMinQualityPercent, kMaxQualityPercent);
    s.imageFPS = ClampByte(in.imageFPS, kMinFps, kMaxImageFps);
    s.scrBandWidth = static_cast<WORD>(OfferedBandwidth(in.scrBandWidth));
    return s;
}
