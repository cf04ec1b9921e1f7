#include "media/CVidCodecDll.h"

#include <algorithm>
#include <cstring>

#include "media/CVideoCodec.h"
#include "media/internal/FfmpegVideo.h"

using video_internal::FfVideoDecoder;
using video_internal::FfVideoEncoder;
using video_internal::VideoCodecKind;

CVidCodecDll::CVidCodecDll() = default;
CVidCodecDll::~CVidCodecDll() = default;

BOOL CVidCodecDll::VidEncoderStart(int width, int height, int fps, int quality) {
    auto enc = std::make_unique<FfVideoEncoder>();
    const int q = std::min(quality, kMaxQuality);
    if (!enc->Open(VideoCodecKind::kH263Plus, width, height, CVideoCodec::QualityToQscale(q), fps))
        return FALSE;
    encoder_ = std::move(enc);
    units_.clear();
    return TRUE;
}

BOOL CVidCodecDll::VidEncoderPut(std::span<const BYTE> rgb, bool keyFrame) {
    if (!encoder_ || !encoder_->Encode(rgb, keyFrame, work_)) return FALSE;
    if (units_.size() >= kMaxPendingUnits) units_.pop_front();
    units_.push_back(work_);
    return TRUE;
}

int CVidCodecDll::VidEncoderGet(std::span<BYTE> out) {
    if (units_.empty()) return 0;
    std::vector<BYTE> unit = std::move(units_.front());
    units_.pop_front();
    if (unit.size() > out.size()) return 0;
    std::memcpy(out.data(), unit.data(), unit.size());
    return static_cast<int>(unit.size());
}

void CVidCodecDll::VidEncoderEnd() {
    encoder_.reset();
    units_.clear();
}

BOOL CVidCodecDll::VidDecoderStart() {
    auto dec = std::make_unique<FfVideoDecoder>();
    if (!dec->Open(VideoCodecKind::kH263Plus, 176, 144)) return FALSE;
    decoder_ = std::move(dec);
    pictureReady_ = false;
    return TRUE;
}

BOOL CVidCodecDll::VidDecoderPut(std::span<const BYTE> data, int width, int height) {
    pictureReady_ = false;
    if (!decoder_ || width <= 0 || height <= 0) return FALSE;
    picture_.resize(static_cast<std::size_t>(width) * height * 3);
    pictureReady_ = decoder_->Decode(data, width, height, picture_);
    return pictureReady_ ? TRUE : FALSE;
}

BOOL CVidCodecDll::VidDecoderGet(std::span<BYTE> out) {
    if (!pictureReady_ || out.size() < picture_.size()) return FALSE;
    std::memcpy(out.data(), picture_.data(), picture_.size());
    pictureReady_ = false;
    return TRUE;
}

void CVidCodecDll::VidDecoderEnd() {
    decoder_.reset();
    pictureReady_ = false;
}
