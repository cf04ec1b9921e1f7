#include "media/internal/FfmpegVideo.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace video_internal {

namespace {

struct ContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

AVCodecID CodecId(VideoCodecKind kind) {
    return kind == VideoCodecKind::kMsMpeg4v2 ? AV_CODEC_ID_MSMPEG4V2 : AV_CODEC_ID_H263P;
}

// The encoders may not place key frames of their own: the caster decides (KeyFrameNum).
constexpr int kNoAutomaticKeyFrames = 600;  // the most the encoders take

void QuietLibrary() {
    // Hostile or cut frames are expected; their complaints are not the user's business.
    static const bool once = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)once;
}

}  // namespace

struct FfVideoEncoder::State {
    ContextPtr ctx;
    FramePtr frame;
    PacketPtr packet;
    SwsPtr sws;
    int width = 0;
    int height = 0;
    int qscale = 2;
    int64_t pts = 0;
};

FfVideoEncoder::FfVideoEncoder() = default;
FfVideoEncoder::~FfVideoEncoder() = default;

bool FfVideoEncoder::Open(VideoCodecKind kind, int width, int height, int qscale, int fps) {
    Close();
    QuietLibrary();
    auto s = std::make_unique<State>();
    const AVCodec* codec = avcodec_find_encoder(CodecId(kind));
    if (!codec || width <= 0 || height <= 0) return false;
    s->ctx.reset(avcodec_alloc_context3(codec));
    if (!s->ctx) return false;
    s->ctx->width = width;
    s->ctx->height = height;
    s->ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    s->ctx->time_base = AVRational{1, fps > 0 ? fps : 10};
    s->ctx->framerate = AVRational{fps > 0 ? fps : 10, 1};
    s->ctx->gop_size = kNoAutomaticKeyFrames;
    s->ctx->max_b_frames = 0;
    s->ctx->flags |= AV_CODEC_FLAG_QSCALE;
    s->ctx->global_quality = FF_QP2LAMBDA * qscale;
    s->ctx->thread_count = 1;
    if (avcodec_open2(s->ctx.get(), codec, nullptr) < 0) return false;
    s->frame.reset(av_frame_alloc());
    s->packet.reset(av_packet_alloc());
    if (!s->frame || !s->packet) return false;
    s->frame->format = AV_PIX_FMT_YUV420P;
    s->frame->width = width;
    s->frame->height = height;
    if (av_frame_get_buffer(s->frame.get(), 0) < 0) return false;
    s->sws.reset(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!s->sws) return false;
    s->width = width;
    s->height = height;
    s->qscale = qscale;
    s_ = std::move(s);
    return true;
}

void FfVideoEncoder::Close() {
    s_.reset();
}

bool FfVideoEncoder::IsOpen() const {
    return s_ != nullptr;
}

bool FfVideoEncoder::Encode(std::span<const BYTE> bgr, bool keyFrame, std::vector<BYTE>& out) {
    out.clear();
    if (!s_) return false;
    const std::size_t row = static_cast<std::size_t>(s_->width) * 3;
    if (bgr.size() != row * static_cast<std::size_t>(s_->height)) return false;
    if (av_frame_make_writable(s_->frame.get()) < 0) return false;
    // Bottom-up rows: start at the last row and walk upwards.
    const uint8_t* src[1] = {bgr.data() + row * static_cast<std::size_t>(s_->height - 1)};
    const int srcStride[1] = {-static_cast<int>(row)};
    sws_scale(s_->sws.get(), src, srcStride, 0, s_->height, s_->frame->data, s_->frame->linesize);
    s_->frame->pts = s_->pts++;
    s_->frame->pict_type = keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    s_->frame->quality = s_->ctx->global_quality;
    if (avcodec_send_frame(s_->ctx.get(), s_->frame.get()) < 0) return false;
    bool got = false;
    while (avcodec_receive_packet(s_->ctx.get(), s_->packet.get()) == 0) {
        out.insert(out.end(), s_->packet->data, s_->packet->data + s_->packet->size);
        av_packet_unref(s_->packet.get());
        got = true;
    }
    return got && !out.empty();
}

struct FfVideoDecoder::State {
    ContextPtr ctx;
    FramePtr frame;
    PacketPtr packet;
    SwsPtr sws;
    int swsWidth = 0;
    int swsHeight = 0;
    int swsFormat = -1;
    int width = 0;
    int height = 0;
    VideoCodecKind kind = VideoCodecKind::kMsMpeg4v2;
};

FfVideoDecoder::FfVideoDecoder() = default;
FfVideoDecoder::~FfVideoDecoder() = default;

bool FfVideoDecoder::Open(VideoCodecKind kind, int width, int height) {
    Close();
    QuietLibrary();
    auto s = std::make_unique<State>();
    // H.263+ pictures are read by the H.263 decoder, which knows the plus type.
    const AVCodec* codec = avcodec_find_decoder(
        kind == VideoCodecKind::kMsMpeg4v2 ? AV_CODEC_ID_MSMPEG4V2 : AV_CODEC_ID_H263);
    if (!codec) return false;
    s->ctx.reset(avcodec_alloc_context3(codec));
    if (!s->ctx) return false;
    s->ctx->thread_count = 1;
    s->ctx->width = width;
    s->ctx->height = height;
    s->ctx->coded_width = width;
    s->ctx->coded_height = height;
    if (avcodec_open2(s->ctx.get(), codec, nullptr) < 0) return false;
    s->frame.reset(av_frame_alloc());
    s->packet.reset(av_packet_alloc());
    if (!s->frame || !s->packet) return false;
    s->width = width;
    s->height = height;
    s->kind = kind;
    s_ = std::move(s);
    return true;
}

void FfVideoDecoder::Close() {
    s_.reset();
}

bool FfVideoDecoder::IsOpen() const {
    return s_ != nullptr;
}

bool FfVideoDecoder::Decode(std::span<const BYTE> data, int width, int height,
                            std::span<BYTE> out) {
    if (!s_ || data.empty() || width <= 0 || height <= 0) return false;
    // A stream of another size needs a decoder of that size.
    if ((width != s_->width || height != s_->height) && !Open(s_->kind, width, height))
        return false;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    if (out.size() < row * static_cast<std::size_t>(height)) return false;
    // The decoder reads up to its padding beyond the end: hand it a padded copy.
    std::vector<BYTE> padded(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded.data(), data.data(), data.size());
    s_->packet->data = padded.data();
    s_->packet->size = static_cast<int>(data.size());
    const int sent = avcodec_send_packet(s_->ctx.get(), s_->packet.get());
    s_->packet->data = nullptr;
    s_->packet->size = 0;
    if (sent < 0) return false;
    bool shown = false;
    while (avcodec_receive_frame(s_->ctx.get(), s_->frame.get()) == 0) {
        AVFrame* f = s_->frame.get();
        // A picture of another size than the frame declared is not shown: the buffer is
        // sized by the declaration.
        if (f->width == width && f->height == height) {
            if (!s_->sws || s_->swsWidth != width || s_->swsHeight != height ||
                s_->swsFormat != f->format) {
                s_->sws.reset(sws_getContext(width, height, static_cast<AVPixelFormat>(f->format),
                                             width, height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                                             nullptr, nullptr));
                s_->swsWidth = width;
                s_->swsHeight = height;
                s_->swsFormat = f->format;
            }
            if (s_->sws) {
                uint8_t* dst[1] = {out.data() + row * static_cast<std::size_t>(height - 1)};
                const int dstStride[1] = {-static_cast<int>(row)};
                sws_scale(s_->sws.get(), f->data, f->linesize, 0, height, dst, dstStride);
                shown = true;
            }
        }
        av_frame_unref(f);
    }
    return shown;
}

}  // namespace video_internal
