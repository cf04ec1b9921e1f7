#include "media_fixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace mediatest {

namespace {

constexpr int kBandHeight = 32;

struct Out {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    ~Out() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (fmt) {
            if (fmt->pb) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }
};

bool Drain(Out& o, AVCodecContext* c, AVStream* s, const AVFrame* frame) {
    if (avcodec_send_frame(c, frame) < 0) return false;
    AVPacket* pkt = av_packet_alloc();
    while (avcodec_receive_packet(c, pkt) >= 0) {
        av_packet_rescale_ts(pkt, c->time_base, s->time_base);
        pkt->stream_index = s->index;
        av_interleaved_write_frame(o.fmt, pkt);
    }
    av_packet_free(&pkt);
    return true;
}

bool AddAudio(Out& o, const char* encoder, int bitrate) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return false;
    o.as = avformat_new_stream(o.fmt, nullptr);
    o.audio = avcodec_alloc_context3(codec);
    o.audio->sample_rate = kSampleRate;
    av_channel_layout_default(&o.audio->ch_layout, 2);
    o.audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    o.audio->bit_rate = bitrate;
    o.audio->time_base = {1, kSampleRate};
    if (o.fmt->oformat->flags & AVFMT_GLOBALHEADER) o.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(o.audio, codec, nullptr) < 0) return false;
    avcodec_parameters_from_context(o.as->codecpar, o.audio);
    o.as->time_base = o.audio->time_base;
    return true;
}

void FillTone(AVFrame* f, long first) {
    const int n = f->nb_samples;
    for (int i = 0; i < n; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * kToneHz * (first + i) / kSampleRate);
        for (int ch = 0; ch < 2; ++ch) {
            switch (f->format) {
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(f->data[0])[i * 2 + ch] =
                        static_cast<int16_t>(v * 32767);
                    break;
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<int16_t*>(f->data[ch])[i] = static_cast<int16_t>(v * 32767);
                    break;
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float*>(f->data[ch])[i] = static_cast<float>(v);
                    break;
                case AV_SAMPLE_FMT_S32P:
                    reinterpret_cast<int32_t*>(f->data[ch])[i] =
                        static_cast<int32_t>(v * 2147483647.0);
                    break;
                default:
                    break;
            }
        }
    }
}

bool Write(const std::filesystem::path& path, double seconds, bool withVideo, int bitrate,
           const char* muxer, const char* audioEncoder) {
    av_log_set_level(AV_LOG_ERROR);
    Out o;
    if (avformat_alloc_output_context2(&o.fmt, nullptr, muxer, path.c_str()) < 0) return false;
    if (withVideo) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
        if (!codec) return false;
        o.vs = avformat_new_stream(o.fmt, nullptr);
        o.video = avcodec_alloc_context3(codec);
        o.video->width = kWidth;
        o.video->height = kHeight;
        o.video->time_base = {1, kFps};
        o.video->framerate = {kFps, 1};
        o.video->pix_fmt = AV_PIX_FMT_YUV420P;
        o.video->bit_rate = bitrate;
        o.video->rc_max_rate = bitrate;
        o.video->rc_min_rate = bitrate;
        o.video->rc_buffer_size = 327680;
        o.video->gop_size = 12;
        o.video->max_b_frames = 0;
        if (avcodec_open2(o.video, codec, nullptr) < 0) return false;
        avcodec_parameters_from_context(o.vs->codecpar, o.video);
        o.vs->time_base = o.video->time_base;
    }
    if (!AddAudio(o, audioEncoder, 128000)) return false;
    if (avio_open(&o.fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(o.fmt, nullptr) < 0) return false;

    AVFrame* vf = av_frame_alloc();
    AVFrame* af = av_frame_alloc();
    SwsContext* sws = nullptr;
    if (withVideo) {
        vf->format = AV_PIX_FMT_YUV420P;
        vf->width = kWidth;
        vf->height = kHeight;
        av_frame_get_buffer(vf, 0);
        sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB32, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
    }
    af->format = o.audio->sample_fmt;
    af->nb_samples = o.audio->frame_size > 0 ? o.audio->frame_size : 1152;
    av_channel_layout_copy(&af->ch_layout, &o.audio->ch_layout);
    af->sample_rate = kSampleRate;
    av_frame_get_buffer(af, 0);
    const int frames = withVideo ? static_cast<int>(seconds * kFps) : 0;
    const long samples = static_cast<long>(seconds * kSampleRate);
    long audioDone = 0;
    int videoDone = 0;
    while (videoDone < frames || audioDone < samples) {
        const bool videoFirst = videoDone < frames &&
                                (audioDone >= samples ||
                                 videoDone * static_cast<double>(kSampleRate) / kFps <= audioDone);
        if (videoFirst) {
            const QImage img = PatternFrame(videoDone).convertToFormat(QImage::Format_RGB32);
            av_frame_make_writable(vf);
            const uint8_t* src[1] = {img.constBits()};
            const int stride[1] = {static_cast<int>(img.bytesPerLine())};
            sws_scale(sws, src, stride, 0, kHeight, vf->data, vf->linesize);
            vf->pts = videoDone++;
            Drain(o, o.video, o.vs, vf);
        } else {
            av_frame_make_writable(af);
            FillTone(af, audioDone);
            af->pts = audioDone;
            audioDone += af->nb_samples;
            Drain(o, o.audio, o.as, af);
        }
    }
    if (withVideo) Drain(o, o.video, o.vs, nullptr);
    Drain(o, o.audio, o.as, nullptr);
    av_write_trailer(o.fmt);
    sws_freeContext(sws);
    av_frame_free(&vf);
    av_frame_free(&af);
    return true;
}

}  // namespace

QColor BarColour(int bar) {
    static const QColor kBars[4] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 50, 220),
                                    QColor(235, 235, 235)};
    return kBars[bar & 3];
}

QImage PatternFrame(int n) {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            QColor c = BarColour(x * 4 / kWidth);
            if (y < kBandHeight) {
                const int bit = x * kFrameBits / kWidth;
                c = (n >> (kFrameBits - 1 - bit)) & 1 ? QColor(255, 255, 255) : QColor(0, 0, 0);
            }
            img.setPixel(x, y, c.rgb());
        }
    return img;
}

bool ShowsBars(const QImage& picture, int tolerance) {
    if (picture.isNull()) return false;
    const int w = picture.width(), h = picture.height();
    for (int bar = 0; bar < 4; ++bar) {
        const QColor want = BarColour(bar);
        const QColor got = picture.pixelColor((2 * bar + 1) * w / 8, h * 3 / 4);
        if (std::abs(got.red() - want.red()) > tolerance ||
            std::abs(got.green() - want.green()) > tolerance ||
            std::abs(got.blue() - want.blue()) > tolerance)
            return false;
    }
    return true;
}

int FrameNumberOf(const QImage& picture) {
    if (picture.isNull()) return -1;
    const int w = picture.width(), h = picture.height();
    const int y = h * (kBandHeight / 2) / kHeight;
    int n = 0;
    for (int bit = 0; bit < kFrameBits; ++bit) {
        const int x = (2 * bit + 1) * w / (2 * kFrameBits);
        const int v = qGray(picture.pixel(x, y));
        if (v > 90 && v < 165) return -1;
        n = n << 1 | (v >= 165 ? 1 : 0);
    }
    return n;
}

bool WriteMpeg(const std::filesystem::path& path, double seconds, int bitrate, const char* muxer) {
    return Write(path, seconds, true, bitrate, muxer, "mp2");
}

bool WriteMp3(const std::filesystem::path& path, double seconds) {
    return Write(path, seconds, false, 0, "mp3", "libmp3lame");
}

bool WriteVcdDat(const std::filesystem::path& path, double seconds, long* dataStart) {
    const std::filesystem::path ps = path.string() + ".ps";
    if (!WriteMpeg(ps, seconds, 1'150'000, "vcd")) return false;
    std::ifstream in(ps, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(ps);
    constexpr int kUser = 2324, kSector = 2352;
    const std::size_t sectors = (bytes.size() + kUser - 1) / kUser;
    std::string data;
    for (std::size_t s = 0; s < sectors; ++s) {
        std::string sector(kSector, '\0');
        // sync, header and the form-2 subheader, then the user data and its check bytes
        sector[0] = '\0';
        for (int i = 1; i <= 10; ++i)
            sector[static_cast<std::size_t>(i)] = '\xFF';
        sector[15] = 2;
        sector[18] = sector[22] = 0x62;
        const std::size_t n = std::min<std::size_t>(kUser, bytes.size() - s * kUser);
        std::memcpy(&sector[24], bytes.data() + s * kUser, n);
        data += sector;
    }
    std::string riff = "RIFF";
    const auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    riff += u32(static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
    riff += "CDXA";
    riff += "fmt ";
    riff += u32(16);
    riff += std::string(16, '\0');
    riff += "data";
    riff += u32(static_cast<uint32_t>(data.size()));
    if (dataStart) *dataStart = static_cast<long>(riff.size()) + 24;
    riff += data;
    std::ofstream out(path, std::ios::binary);
    out.write(riff.data(), static_cast<std::streamsize>(riff.size()));
    return static_cast<bool>(out);
}

double ToneShare(const short* samples, long count, int channels, int rate, int toneHz) {
    if (count <= 0 || channels <= 0) return 0;
    const double w = 2 * M_PI * toneHz / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, power = 0;
    for (long i = 0; i < count; ++i) {
        const double x = samples[i * channels] / 32768.0;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
        power += x * x;
    }
    const double tone = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    if (power <= 0) return 0;
    // A pure tone of amplitude a over N samples: tone ≈ (aN/2)², power ≈ a²N/2.
    return tone / (power * count / 2.0);
}

}  // namespace mediatest
