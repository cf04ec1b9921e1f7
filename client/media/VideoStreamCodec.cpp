#include "media/VideoStreamCodec.h"

#include <algorithm>

#include "media/CVidCodecDll.h"
#include "platform/CJpeg.h"

namespace {
constexpr std::size_t kBoundSlack = 256;
}

VideoStreamEncoder::VideoStreamEncoder(VideoCodecSettings settings)
    : settings_(std::move(settings)) {}

VideoStreamEncoder::~VideoStreamEncoder() = default;

bool VideoStreamEncoder::Open(int codec, int width, int height, int fps, int quality) {
    Close();
    if (width <= 0 || height <= 0) return false;
    width_ = width;
    height_ = height;
    quality_ = quality;
    bound_ = static_cast<std::size_t>(width) * height * 3 + kBoundSlack;
    switch (codec) {
        case video::kCodecH263:
            h263_ = std::make_unique<CVidCodecDll>();
            if (!h263_->VidEncoderStart(width, height, fps, quality)) return Close(), false;
            break;
        case video::kCodecMpeg4:
            mpeg4_ = std::make_unique<CVideoCodec>(settings_);
            if (!mpeg4_->OpenCompressor(width, height, quality, fps)) return Close(), false;
            break;
        case video::kCodecJpeg:
            break;
        default:
            return false;
    }
    codec_ = codec;
    counted_ = 0;
    return true;
}

void VideoStreamEncoder::Close() {
    if (h263_) h263_->VidEncoderEnd();
    h263_.reset();
    mpeg4_.reset();
    codec_ = -1;
}

void VideoStreamEncoder::KeyFrameWithin(int frames) {
    if (mpeg4_) {
        const int keyEvery = std::max(1, settings_.keyFrameNum);
        if (keyEvery > frames) mpeg4_->SetFrameCounter(keyEvery - frames);
    }
    keyWanted_.store(true);
}

int VideoStreamEncoder::Encode(std::span<const BYTE> rgb, std::span<BYTE> out) {
    const std::size_t picture = static_cast<std::size_t>(width_) * height_ * 3;
    if (rgb.size() < picture || out.size() < bound_) return 0;
    switch (codec_) {
        case video::kCodecH263: {
            const int keyEvery = std::max(1, settings_.keyFrameNum);
            const bool key =
                counted_ % static_cast<unsigned>(keyEvery) == 0 || keyWanted_.exchange(false);
            ++counted_;
            if (!h263_->VidEncoderPut(rgb.first(picture), key)) return 0;
            return h263_->VidEncoderGet(out);
        }
        case video::kCodecMpeg4:
            if (settings_.sendMpg4Head) {
                ++counted_;
                if (counted_ % CVideoCodec::kHeaderEvery == 0) {
                    const int n = mpeg4_->GetStreamHeader(out);
                    if (n > 0) return n;
                }
            }
            return mpeg4_->Compress(rgb.first(picture), out);
        case video::kCodecJpeg:
            return CJpeg::RGB2Jpeg(out, rgb.first(picture), width_, height_, 1,
                                   std::clamp(quality_, 1, 100));
        default:
            return 0;
    }
}

VideoStreamDecoder::VideoStreamDecoder(VideoCodecSettings settings)
    : settings_(std::move(settings)) {}

VideoStreamDecoder::~VideoStreamDecoder() = default;

void VideoStreamDecoder::Reset() {
    mpeg4_.reset();
    h263_.reset();
}

bool VideoStreamDecoder::Decode(const video::VideoFrameView& f, std::vector<BYTE>& out) {
    out.resize(static_cast<std::size_t>(f.width) * f.height * 3);
    switch (f.codec) {
        case video::kCodecH263:
            if (!h263_) {
                h263_ = std::make_unique<CVidCodecDll>();
                if (!h263_->VidDecoderStart()) return h263_.reset(), false;
            }
            return h263_->VidDecoderPut(f.data, f.width, f.height) && h263_->VidDecoderGet(out);
        case video::kCodecMpeg4:
            if (!mpeg4_) {
                mpeg4_ = std::make_unique<CVideoCodec>(settings_);
                if (!mpeg4_->OpenDecompressor(f.width, f.height)) return mpeg4_.reset(), false;
            }
            return mpeg4_->Decompress(f.data, f.width, f.height, out) > 0;
        case video::kCodecJpeg:
            return CJpeg::Jpeg2RGB(f.data, f.width, f.height, out) != FALSE;
        default:
            return false;
    }
}
