// G.723.1 on libavcodec. One 240-sample frame in gives one 24-byte packet at 6300 bit/s.
#include <cstring>

#include "media/VoiceFormat.h"
#include "media/internal/SpeechCoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int kG7231BitRate = 6300;

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

ContextPtr OpenContext(const AVCodec* codec, bool encoder) {
    if (!codec) return nullptr;
    ContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return nullptr;
    ctx->sample_rate = voice::kSampleRate;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (encoder) ctx->bit_rate = kG7231BitRate;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
    return ctx;
}

class G7231Encoder final : public ISpeechEncoder {
  public:
    bool Open() {
        ctx_ = OpenContext(avcodec_find_encoder(AV_CODEC_ID_G723_1), true);
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!ctx_ || !frame_ || !packet_) return false;
        frame_->nb_samples = voice::kBlockSamples;
        frame_->format = AV_SAMPLE_FMT_S16;
        frame_->sample_rate = voice::kSampleRate;
        av_channel_layout_default(&frame_->ch_layout, 1);
        return av_frame_get_buffer(frame_.get(), 0) >= 0;
    }

    int Encode(const BYTE* pcm, BYTE* out) override {
        if (av_frame_make_writable(frame_.get()) < 0) return 0;
        std::memcpy(frame_->data[0], pcm, voice::kBlockBytes);
        frame_->pts = pts_;
        pts_ += voice::kBlockSamples;
        if (avcodec_send_frame(ctx_.get(), frame_.get()) < 0) return 0;
        if (avcodec_receive_packet(ctx_.get(), packet_.get()) < 0) return 0;
        int n = 0;
        if (packet_->size == voice::CodecBlockSize(voice::kCodecG7231)) {
            std::memcpy(out, packet_->data, packet_->size);
            n = packet_->size;
        }
        av_packet_unref(packet_.get());
        return n;
    }

  private:
    ContextPtr ctx_;
    FramePtr frame_;
    PacketPtr packet_;
    int64_t pts_ = 0;
};

class G7231Decoder final : public ISpeechDecoder {
  public:
    bool Open() {
        ctx_ = OpenContext(avcodec_find_decoder(AV_CODEC_ID_G723_1), false);
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        return ctx_ && frame_ && packet_;
    }

    int Decode(const BYTE* block, int len, BYTE* pcm) override {
        if (len != voice::CodecBlockSize(voice::kCodecG7231)) return 0;
        // The decoder reads its input through a padded buffer of its own.
        if (av_new_packet(packet_.get(), len) < 0) return 0;
        std::memcpy(packet_->data, block, len);
        const int sent = avcodec_send_packet(ctx_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (sent < 0) return 0;
        if (avcodec_receive_frame(ctx_.get(), frame_.get()) < 0) return 0;
        int n = 0;
        const bool s16 =
            frame_->format == AV_SAMPLE_FMT_S16 || frame_->format == AV_SAMPLE_FMT_S16P;
        if (s16 && frame_->nb_samples == voice::kBlockSamples) {
            std::memcpy(pcm, frame_->data[0], voice::kBlockBytes);
            n = voice::kBlockBytes;
        }
        av_frame_unref(frame_.get());
        return n;
    }

  private:
    ContextPtr ctx_;
    FramePtr frame_;
    PacketPtr packet_;
};

}  // namespace

namespace speechcoders {

std::unique_ptr<ISpeechEncoder> MakeG7231Encoder() {
    auto e = std::make_unique<G7231Encoder>();
    if (!e->Open()) return nullptr;
    return e;
}

std::unique_ptr<ISpeechDecoder> MakeG7231Decoder() {
    auto d = std::make_unique<G7231Decoder>();
    if (!d->Open()) return nullptr;
    return d;
}

}  // namespace speechcoders
