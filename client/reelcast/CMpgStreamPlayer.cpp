#include "reelcast/CMpgStreamPlayer.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitSliceMs = 20;
constexpr int kDeviceRetryMs = 5;
constexpr int kMaxSoundChannels = 2;

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct IoCloser {
    void operator()(AVIOContext* io) const {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

std::unique_ptr<AVCodecContext, CodecCloser> OpenDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> c(avcodec_alloc_context3(codec));
    if (!c || avcodec_parameters_to_context(c.get(), stream->codecpar) < 0) return nullptr;
    c->thread_count = 1;
    if (avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
    return c;
}

}  // namespace

CMpgStreamPlayer::CMpgStreamPlayer(OutputFactory makeOutput) : makeOutput_(std::move(makeOutput)) {}

CMpgStreamPlayer::~CMpgStreamPlayer() {
    CloseVideo();
}

void CMpgStreamPlayer::SetFileExt(const std::string& ext) {
    std::lock_guard g(lock_);
    std::string e = ext;
    for (char& c : e)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Program streams (and Video CD tracks, whose user data is one) unless named otherwise.
    if (e == ".mp3")
        demuxer_ = "mp3";
    else if (e == ".wav")
        demuxer_ = "wav";
    else if (e == ".avi")
        demuxer_ = "avi";
    else
        demuxer_ = "mpeg";
}

void CMpgStreamPlayer::SetStartDelay(int ms) {
    std::lock_guard g(lock_);
    startDelay_ = std::max(0, ms) / 1000.0;
}

void CMpgStreamPlayer::SetEndOfData() {
    std::lock_guard g(lock_);
    endOfData_ = true;
    wake_.notify_all();
}

void CMpgStreamPlayer::EmptyBuffer() {
    std::lock_guard g(lock_);
    queue_.clear();
    endOfData_ = false;
    ++generation_;
    clockSet_ = false;
    wake_.notify_all();
}

void CMpgStreamPlayer::AddBuffer(const BYTE* data, int len) {
    if (!data || len <= 0) return;
    std::lock_guard g(lock_);
    queue_.insert(queue_.end(), data, data + len);
    wake_.notify_all();
}

void CMpgStreamPlayer::SetHead(const BYTE* head, int len) {
    std::lock_guard g(lock_);
    head_.assign(head, head + std::max(0, len));
    headRead_ = 0;
}

void CMpgStreamPlayer::SetOpenPos(int position) {
    std::lock_guard g(lock_);
    openPos_ = position;
}

bool CMpgStreamPlayer::OpenVideo(QRect, QWidget*) {
    std::lock_guard g(lock_);
    if (running_) return true;
    running_ = true;
    paused_ = false;
    clockSet_ = false;
    headRead_ = 0;
    opened_ = false;
    finished_ = false;
    thread_ = std::thread(&CMpgStreamPlayer::Run, this);
    return true;
}

void CMpgStreamPlayer::CloseVideo() {
    std::thread t;
    {
        std::lock_guard g(lock_);
        running_ = false;
        wake_.notify_all();
        t = std::move(thread_);
    }
    if (t.joinable()) t.join();
    std::lock_guard g(lock_);
    queue_.clear();
    head_.clear();
    headRead_ = 0;
    picture_ = QImage();
    fullScreen_ = false;
    opened_ = false;
}

void CMpgStreamPlayer::PlayVideo() {
    std::lock_guard g(lock_);
    if (!paused_) return;
    paused_ = false;
    clockStart_ = Clock::now();
    clockPts_ = pausedPts_;
    wake_.notify_all();
}

void CMpgStreamPlayer::PauseVideo() {
    std::lock_guard g(lock_);
    if (paused_) return;
    pausedPts_ = ClockNowLocked();
    paused_ = true;
    wake_.notify_all();
}

bool CMpgStreamPlayer::Paused() const {
    std::lock_guard g(lock_);
    return paused_;
}

void CMpgStreamPlayer::Seek(int position) {
    std::lock_guard g(lock_);
    openPos_ = position;
    ++generation_;
    clockSet_ = false;
    wake_.notify_all();
}

bool CMpgStreamPlayer::WillEmpty() const {
    std::lock_guard g(lock_);
    return queue_.size() + (head_.size() - std::min(headRead_, head_.size())) < kWillEmptyBytes;
}

bool CMpgStreamPlayer::WillFull() const {
    std::lock_guard g(lock_);
    return queue_.size() > kWillFullBytes;
}

bool CMpgStreamPlayer::IsEmpty() const {
    std::lock_guard g(lock_);
    return queue_.empty();
}

void CMpgStreamPlayer::FullScreenVideo(bool on) {
    std::lock_guard g(lock_);
    fullScreen_ = on;
}

bool CMpgStreamPlayer::IsFullScreen() const {
    std::lock_guard g(lock_);
    return fullScreen_;
}

void CMpgStreamPlayer::SetVolume(int left, int right) {
    std::lock_guard g(lock_);
    gainLeft_ = std::clamp(left, 0, 65535);
    gainRight_ = std::clamp(right, 0, 65535);
}

QImage CMpgStreamPlayer::CurrentPicture() const {
    std::lock_guard g(lock_);
    return picture_;
}

void CMpgStreamPlayer::SetPictureCallback(std::function<void()> ready) {
    std::lock_guard g(lock_);
    pictureReady_ = std::move(ready);
}

double CMpgStreamPlayer::ClockNowLocked() const {
    if (!clockSet_) return 0;
    if (paused_) return pausedPts_;
    return clockPts_ + std::chrono::duration<double>(Clock::now() - clockStart_).count();
}

void CMpgStreamPlayer::RebaseLocked(double t) {
    clockSet_ = true;
    clockStart_ = Clock::now();
    clockPts_ = t;
    pausedPts_ = t;
}

int CMpgStreamPlayer::ReadCallback(void* opaque, uint8_t* buf, int size) {
    return static_cast<CMpgStreamPlayer*>(opaque)->Read(buf, size);
}

int CMpgStreamPlayer::Read(uint8_t* buf, int size) {
    std::unique_lock g(lock_);
    for (;;) {
        if (!running_) return AVERROR_EXIT;
        if (headRead_ < head_.size()) {
            const std::size_t n =
                std::min<std::size_t>(static_cast<std::size_t>(size), head_.size() - headRead_);
            std::copy_n(head_.begin() + static_cast<long>(headRead_), n, buf);
            headRead_ += n;
            return static_cast<int>(n);
        }
        if (!queue_.empty()) {
            const std::size_t n =
                std::min<std::size_t>(static_cast<std::size_t>(size), queue_.size());
            std::copy_n(queue_.begin(), n, buf);
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
            consumed_ += static_cast<long long>(n);
            return static_cast<int>(n);
        }
        if (endOfData_) return AVERROR_EOF;
        wake_.wait_for(g, std::chrono::milliseconds(kWaitSliceMs));
    }
}

bool CMpgStreamPlayer::WaitFor(double t, double lead, std::uint64_t generation) {
    std::unique_lock g(lock_);
    for (;;) {
        if (!running_ || generation != generation_) return false;
        if (!clockSet_) RebaseLocked(t - startDelay_);
        const double now = ClockNowLocked();
        if (std::fabs(t - now) * 1000 > kResyncMs) {
            // The stream jumped (a receiver's first data after the head, a seek, a loop).
            RebaseLocked(t);
            continue;
        }
        if (!paused_ && now >= t - lead) return true;
        const double waitMs =
            paused_ ? kWaitSliceMs : std::min<double>(kWaitSliceMs, (t - lead - now) * 1000 + 1);
        wake_.wait_for(g, std::chrono::microseconds(static_cast<long long>(waitMs * 1000)));
    }
}

void CMpgStreamPlayer::Publish(QImage picture, double time) {
    std::function<void()> ready;
    {
        std::lock_guard g(lock_);
        picture_ = std::move(picture);
        ready = pictureReady_;
    }
    pictureTime_ = time;
    pictureShownAt_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    ++pictures_;
    if (ready) ready();
}

void CMpgStreamPlayer::WriteSound(const std::int16_t* samples, int frames, int channels) {
    int left, right;
    {
        std::lock_guard g(lock_);
        left = gainLeft_;
        right = gainRight_;
    }
    std::vector<std::int16_t> out(samples,
                                  samples + static_cast<std::ptrdiff_t>(frames) * channels);
    if (left != 65535 || right != 65535) {
        for (int i = 0; i < frames; ++i) {
            if (channels == 1) {
                out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
                    out[static_cast<std::size_t>(i)] * ((left + right) / 2) / 65535);
            } else {
                std::int16_t* f = &out[static_cast<std::size_t>(i) * 2];
                f[0] = static_cast<std::int16_t>(f[0] * left / 65535);
                f[1] = static_cast<std::int16_t>(f[1] * right / 65535);
            }
        }
    }
    soundFrames_ += frames;
    if (!sound_ || !sound_->IsOpen()) return;
    int written = 0;
    while (written < frames) {
        const int n = sound_->Write(out.data() + static_cast<std::ptrdiff_t>(written) * channels,
                                    frames - written);
        if (n < 0) return;
        if (n == 0) {
            std::unique_lock g(lock_);
            if (!running_) return;
            wake_.wait_for(g, std::chrono::milliseconds(kDeviceRetryMs));
            continue;
        }
        written += n;
    }
}

void CMpgStreamPlayer::Run() {
    std::string demuxer;
    {
        std::lock_guard g(lock_);
        demuxer = demuxer_;
    }
    struct Finish {
        std::atomic<bool>& flag;
        ~Finish() { flag = true; }
    } finish{finished_};
    unsigned char* ioBuffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
    if (!ioBuffer) return;
    std::unique_ptr<AVIOContext, IoCloser> io(
        avio_alloc_context(ioBuffer, kReadBufferBytes, 0, this, &ReadCallback, nullptr, nullptr));
    if (!io) {
        av_free(ioBuffer);
        return;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return;
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->probesize = kProbeBytes;
    raw->max_analyze_duration = AV_TIME_BASE;
    const AVInputFormat* input = av_find_input_format(demuxer.c_str());
    if (avformat_open_input(&raw, nullptr, input, nullptr) < 0) return;  // frees raw
    std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0) return;
    bool skipHead = false;
    {
        std::lock_guard g(lock_);
        // A receiver that starts in the middle has the head only to learn the streams from:
        // what plays is the queue, not the file's first second.
        if (openPos_ > kHeadContinuesAt && !head_.empty()) {
            headRead_ = head_.size();
            skipHead = true;
        }
    }
    if (skipHead) {
        io->buf_ptr = io->buf_end;
        avformat_flush(fmt.get());
    }
    const int vIndex = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int aIndex = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    std::unique_ptr<AVCodecContext, CodecCloser> video, audio;
    if (vIndex >= 0) video = OpenDecoder(fmt->streams[vIndex]);
    if (aIndex >= 0) audio = OpenDecoder(fmt->streams[aIndex]);
    if (!video && !audio) return;
    opened_ = true;

    std::unique_ptr<SwrContext, SwrCloser> swr;
    int outChannels = 0;
    int outRate = 0;
    if (audio) {
        outRate = audio->sample_rate > 0 ? audio->sample_rate : 44100;
        outChannels = std::clamp(audio->ch_layout.nb_channels, 1, kMaxSoundChannels);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, outChannels);
        SwrContext* s = nullptr;
        if (swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_S16, outRate, &audio->ch_layout,
                                audio->sample_fmt, audio->sample_rate, 0, nullptr) >= 0 &&
            swr_init(s) >= 0) {
            swr.reset(s);
        } else {
            swr_free(&s);
        }
        if (makeOutput_) {
            std::unique_ptr<ISoundOutput> out = makeOutput_();
            if (out && out->Open(outRate, outChannels)) {
                std::lock_guard g(lock_);
                sound_ = std::move(out);
            }
        }
        soundRate_ = outRate;
        soundChannels_ = outChannels;
    }

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<SwsContext, SwsCloser> sws;
    std::vector<std::int16_t> pcm;
    std::uint64_t seen;
    {
        std::lock_guard g(lock_);
        seen = generation_;
    }
    const auto timeOf = [&](int index, const AVFrame* f) {
        const std::int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) return -1.0;
        return ts * av_q2d(fmt->streams[index]->time_base);
    };

    while (packet && frame) {
        {
            std::lock_guard g(lock_);
            if (!running_) break;
        }
        const int r = av_read_frame(fmt.get(), packet.get());
        std::uint64_t now;
        {
            std::lock_guard g(lock_);
            if (!running_) break;
            now = generation_;
        }
        if (now != seen) {
            // The queue was emptied or a seek came: what the reader and the decoders still
            // hold belongs to the old place.
            seen = now;
            av_packet_unref(packet.get());
            io->buf_ptr = io->buf_end;
            avformat_flush(fmt.get());
            if (video) avcodec_flush_buffers(video.get());
            if (audio) avcodec_flush_buffers(audio.get());
            continue;
        }
        if (r < 0) {
            if (r == AVERROR_EXIT) break;
            bool ended;
            {
                std::lock_guard g(lock_);
                ended = endOfData_ && queue_.empty();
            }
            if (ended) break;
            // Damaged or missing bytes: the reader goes on with what comes next.
            io->eof_reached = 0;
            io->error = 0;
            continue;
        }
        const int index = packet->stream_index;
        AVCodecContext* dec = nullptr;
        if (index == vIndex) dec = video.get();
        if (index == aIndex) dec = audio.get();
        if (!dec || avcodec_send_packet(dec, packet.get()) < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        av_packet_unref(packet.get());
        while (avcodec_receive_frame(dec, frame.get()) >= 0) {
            const double t = timeOf(index, frame.get());
            if (dec == audio.get() && swr) {
                const int maxOut = swr_get_out_samples(swr.get(), frame->nb_samples);
                if (maxOut <= 0) continue;
                pcm.resize(static_cast<std::size_t>(maxOut) *
                           static_cast<std::size_t>(outChannels));
                uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(pcm.data())};
                const int got = swr_convert(swr.get(), outPlanes, maxOut,
                                            const_cast<const uint8_t**>(frame->extended_data),
                                            frame->nb_samples);
                if (got <= 0) continue;
                if (t >= 0 && !WaitFor(t, kSoundLeadMs / 1000.0, seen)) break;
                WriteSound(pcm.data(), got, outChannels);
            } else if (dec == video.get()) {
                const int w = frame->width, h = frame->height;
                if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) continue;
                if (t >= 0 && !WaitFor(t, 0, seen)) break;
                double late = 0;
                {
                    std::lock_guard g(lock_);
                    if (t >= 0) late = ClockNowLocked() - t;
                }
                if (late * 1000 > kDropLateMs) continue;
                sws.reset(sws_getCachedContext(
                    sws.release(), w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                    AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
                if (!sws) continue;
                QImage picture(w, h, QImage::Format_RGB32);
                uint8_t* dst[1] = {picture.bits()};
                const int dstStride[1] = {static_cast<int>(picture.bytesPerLine())};
                sws_scale(sws.get(), frame->data, frame->linesize, 0, h, dst, dstStride);
                Publish(std::move(picture), t);
            }
        }
    }
    std::unique_ptr<ISoundOutput> sound;
    {
        std::lock_guard g(lock_);
        sound = std::move(sound_);
    }
    if (sound) sound->Close();
}
