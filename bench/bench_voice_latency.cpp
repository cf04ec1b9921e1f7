// links: QvMediaBase BmNet
// sources: bench/common/bench_server.cpp
// The live voice path mouth to ear on loopback. A microphone (a capture device that hands on
// its samples in ALSA periods, in real time) speaks short bursts at random moments into the
// real recorder (CWaveRecord) and voice sender, coded with G.723.1; the packets go through a
// member link, qv-testserver (the program beside this one) and a listener's link into the real
// voice window, whose mixer writes to a sound card that plays in real time from a buffer of
// the size the program opens it with. Each burst's first sample is stamped when spoken and
// found again when the card plays it: mouth to ear, p50, p99 and worst over many phases
// between speech, blocks, packets and the mixer's clock (many talks of 4 s, each starting the
// listener's channel and mixer anew, bursts at random samples), with the time split into its
// stages (capture, sending and relay, play-out). Target p99 <= 80 ms; reported for the shipped
// defaults and for the low-latency settings. Then the CPU of one received packet beside the
// bare decode, and the mix of 30 speakers beside one.
//
// Usage: bench_voice_latency [seconds of speech per setting (60)]
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "bench_server.h"
#include "media/CSoundMixOutput.h"
#include "media/CSoundStreamWnd.h"
#include "media/CVocWnd.h"
#include "media/CVoiceEncoderSet.h"
#include "media/CVoiceSender.h"
#include "media/CWaveRecord.h"
#include "media/SoundDevice.h"
#include "media/SpeechCodec.h"
#include "media/VoiceFormat.h"
#include "media/VoicePacket.h"
#include "transport/CConnectSocket.h"

namespace {

using namespace benchsrv;

using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 5000;
constexpr DWORD kRoomId = 9;
constexpr DWORD kSpeakerId = 501;
constexpr DWORD kListenerId = 502;
constexpr DWORD kWholeClass = 0xFFFFFFFD;
constexpr int kRate = voice::kSampleRate;
// A burst: 60 ms of a voiced sound after at least 400 ms of silence; found on the card by the
// first sample louder than kHeardLevel after kQuietSamples quiet ones.
constexpr int kBurstSamples = 480;
constexpr int kGapMinSamples = 3200;
constexpr int kGapSpreadSamples = 3200;
constexpr int kBurstLevel = 8000;
constexpr int kHeardLevel = 1500;
constexpr int kQuietSamples = 1600;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string ServerConfig() {
    std::ostringstream c;
    c << "[Server]\nLoginVersion=4\nMaxUsers=10\n[Classroom9]\nId=9\nName=Voice\nCapacity=10\n"
      << "[AccountS]\nLogin=speaker\nPassword=x\nId=" << kSpeakerId << "\n"
      << "[AccountL]\nLogin=listener\nPassword=x\nId=" << kListenerId << "\n";
    return c.str();
}

// Times noted by several threads, by number.
struct Stamps {
    std::mutex lock;
    std::map<long long, Clock::time_point> at;
    void Note(long long n, Clock::time_point t) {
        std::lock_guard g(lock);
        at.emplace(n, t);
    }
    bool Find(long long n, Clock::time_point* t) {
        std::lock_guard g(lock);
        auto it = at.find(n);
        if (it == at.end()) return false;
        *t = it->second;
        return true;
    }
};

// A member's main link; a listener hands every relayed voice packet on.
class Member {
  public:
    std::function<void(const BYTE* body, int length)> onVoice;
    Member() : socket_(std::make_unique<CConnectSocket>()) { socket_->SetUserData(this); }
    ~Member() { socket_->Close(); }
    bool Enter(UINT port, const std::string& login) {
        if (!socket_->Create(&Member::OnReceive, htonl(INADDR_LOOPBACK),
                             htons(static_cast<uint16_t>(port)), 0, 0, 0, "", "", 0))
            return false;
        if (!Send(LoginRequest(login)) || !Send(Command(3, kRoomId))) return false;
        const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (Clock::now() < end && !memberList_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return memberList_.load();
    }
    bool Send(const Bytes& m) { return Send(m.data(), m.size()); }
    bool Send(const BYTE* data, size_t n) {
        return socket_->Send(data, static_cast<int>(n), 1, 0, 1) > 0;
    }

  private:
    static void OnReceive(BYTE* data, int length, void* context) {
        auto* socket = static_cast<CConnectSocket*>(context);
        if (!socket || !data || length < 4) return;
        auto* self = static_cast<Member*>(socket->GetUserData());
        const DWORD word = Get32(data);
        const DWORD kind = (word >> 16) & 0xF;
        if (kind == 1 && ((word >> 8) & 0xFF) == 13) self->memberList_.store(true);
        if (kind == 3 && length > 20 && Get32(data + 12) == voice::kVoicePacketWord &&
            self->onVoice)
            self->onVoice(data + 20, length - 20);
    }
    std::unique_ptr<CConnectSocket> socket_;
    std::atomic<bool> memberList_{false};
};

// The speaker's voice leaves on his link (the voice link of a real client).
class LinkTransport : public VoiceTransport {
  public:
    explicit LinkTransport(Member& m) : member_(m) {}
    DWORD MyId() const override { return kSpeakerId; }
    bool MediaByUdp() const override { return false; }
    bool VoiceLinkConnected() const override { return true; }
    void SendUdp(const std::vector<DWORD>&, const std::vector<DWORD>&,
                 std::span<const BYTE>) override {}
    void SendOnVoiceLink(std::span<const BYTE> message) override {
        member_.Send(message.data(), message.size());
    }
    bool RelayToMulticast() const override { return false; }
    void SendMulticast(std::span<const BYTE>) override {}

  private:
    Member& member_;
};

// What the speaker says: silence with bursts at random moments (every sample offset against
// blocks, packets and the mixer's clock comes up), the first sample of each noted.
struct Speech {
    std::vector<long long> bursts;  // first sample of each burst
    Speech(int seconds, std::uint32_t seed) {
        std::uint32_t x = 0x2545F491u ^ (seed * 0x9E3779B9u);
        // The first burst a random time into the talk: the talk's start is a phase too.
        long long at = kRate / 2 + static_cast<long long>(x % kRate);
        while (at + kBurstSamples < static_cast<long long>(seconds) * kRate) {
            bursts.push_back(at);
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            at += kBurstSamples + kGapMinSamples + static_cast<long long>(x % kGapSpreadSamples);
        }
    }
    std::int16_t Sample(long long n) const {
        auto it = std::upper_bound(bursts.begin(), bursts.end(), n);
        if (it == bursts.begin()) return 0;
        const long long k = n - *(it - 1);
        if (k >= kBurstSamples) return 0;
        // A voice at 150 Hz with its first harmonics.
        const double t = static_cast<double>(k) / kRate;
        const double v = 0.6 * std::sin(2 * M_PI * 150 * t) + 0.3 * std::sin(2 * M_PI * 300 * t) +
                         0.1 * std::sin(2 * M_PI * 450 * t + 0.5);
        return static_cast<std::int16_t>(kBurstLevel * (v >= 0 ? 1 : -1) *
                                         std::min(1.0, std::fabs(v) * 1.6));
    }
};

// The microphone: sample n is spoken at start + n / rate and handed on once the ALSA period
// holding it has passed (a period is a quarter of the capture buffer).
class SpeakingCapture : public ISoundCapture {
  public:
    SpeakingCapture(const Speech& speech, int bufferMs, Clock::time_point* start)
        : speech_(speech), periodFrames_(bufferMs * kRate / 1000 / 4), start_(start) {}
    bool Open(int, int) override {
        *start_ = Clock::now();
        return open_ = true;
    }
    bool IsOpen() const override { return open_; }
    int Read(std::int16_t* frames, int count) override {
        const long long spoken = static_cast<long long>(Ms(Clock::now() - *start_) * kRate / 1000);
        const long long ready = spoken / periodFrames_ * periodFrames_;
        const int n = static_cast<int>(std::min<long long>(count, ready - given_));
        for (int i = 0; i < n; ++i)
            frames[i] = speech_.Sample(given_ + i);
        given_ += std::max(0, n);
        return std::max(0, n);
    }
    void Close() override { open_ = false; }

  private:
    const Speech& speech_;
    const long long periodFrames_;
    Clock::time_point* start_;
    long long given_ = 0;
    bool open_ = false;
};

// The listener's sound card: plays in real time what was written, from a buffer of bufferMs
// (a full buffer takes nothing); notes when each burst's first sample is played.
class PlayingCard : public ISoundOutput {
  public:
    explicit PlayingCard(int bufferMs, std::vector<Clock::time_point>* heard)
        : bufferFrames_(bufferMs * kRate / 1000), heard_(heard) {}
    bool Open(int, int) override { return open_ = true; }
    bool IsOpen() const override { return open_; }
    int Write(const std::int16_t* frames, int count) override {
        const auto now = Clock::now();
        if (dryAt_ < now) dryAt_ = now;  // ran empty: plays from now
        const int queued = static_cast<int>(Ms(dryAt_ - now) * kRate / 1000);
        const int n = std::min(count, bufferFrames_ - queued);
        if (n <= 0) return 0;
        for (int i = 0; i < n; ++i) {
            if (std::abs(frames[i]) >= kHeardLevel) {
                if (quiet_ >= kQuietSamples)
                    heard_->push_back(dryAt_ + std::chrono::microseconds(i * 1000000LL / kRate));
                quiet_ = 0;
            } else {
                ++quiet_;
            }
        }
        dryAt_ += std::chrono::microseconds(n * 1000000LL / kRate);
        return n;
    }
    void Close() override { open_ = false; }

  private:
    const int bufferFrames_;
    std::vector<Clock::time_point>* heard_;
    Clock::time_point dryAt_{};
    int quiet_ = kQuietSamples;
    bool open_ = false;
};

struct PathSettings {
    const char* name;
    int vocPack;
    VocWndSettings voc;
    int outputBufferMs;
    int captureBufferMs;
};

struct PathFigures {
    std::vector<double> total;    // mouth -> ear
    std::vector<double> capture;  // mouth -> the block holding it handed to the sender
    std::vector<double> sending;  // -> that block arrives at the listener
    std::vector<double> playout;  // -> played by the card
    int bursts = 0;
};

// One talk: the speaker starts (a fresh recorder, sender and voice window, so every talk
// starts its channel, its queue and the mixer's clock anew), speaks for talkSeconds, stops.
void RunTalk(const PathSettings& ps, int talkSeconds, std::uint32_t seed, Member& speaker,
             std::mutex& vocLock, std::unique_ptr<CVocWnd>& voc, long long& blocksArrived,
             Stamps& arrived, PathFigures& f) {
    const Speech speech(talkSeconds, seed);
    Stamps handed;
    std::vector<Clock::time_point> heard;
    {
        SoundBackend backend;
        backend.makeOutput = [&heard, &ps](const std::string&) {
            return std::make_unique<PlayingCard>(ps.outputBufferMs, &heard);
        };
        auto made = std::make_unique<CVocWnd>(DefaultSpeechCodecs(), backend);
        made->Create(ps.voc);
        made->SetHardwareMix(TRUE);
        std::lock_guard g(vocLock);
        voc = std::move(made);
        blocksArrived = 0;
        arrived.at.clear();
    }
    CVoiceEncoderSet encoders;
    CVoiceSender sender([&encoders](int codec, const BYTE* pcm, int len, BYTE* out) {
        return encoders.Encode(codec, pcm, len, out);
    });
    sender.SetBlocksPerPacket(ps.vocPack);
    LinkTransport transport(speaker);
    sender.Start(&transport, 0, 0, kWholeClass, voice::kCodecG7231);
    Clock::time_point start{};
    SoundBackend mic;
    mic.makeCapture = [&](const std::string&) {
        return std::make_unique<SpeakingCapture>(speech, ps.captureBufferMs, &start);
    };
    CWaveRecord record(mic);
    long long blocksHanded = 0;  // the capture thread's own
    record.WaveInBeginOn(
        [&](UINT kind, UINT len, const BYTE* data) {
            if (kind != 0 || len != voice::kBlockBytes) return;
            handed.Note(blocksHanded++, Clock::now());
            sender.PutPCM(data);
        },
        "speaking");
    std::this_thread::sleep_for(std::chrono::seconds(talkSeconds));
    record.WaveInStop();
    // What was said is heard before the voice window goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    sender.Stop();
    std::unique_ptr<CVocWnd> done;
    {
        std::lock_guard g(vocLock);
        done = std::move(voc);
    }
    done->Destroy();
    // Each burst is the first sound heard after it was spoken (bursts lie further apart than
    // the path takes).
    std::sort(heard.begin(), heard.end());
    const auto at = [&](long long sample) {
        return start + std::chrono::microseconds(sample * 1000000LL / kRate);
    };
    for (std::size_t j = 0; j < speech.bursts.size(); ++j) {
        const long long first = speech.bursts[j];
        const auto spoken = at(first);
        const auto next =
            j + 1 < speech.bursts.size() ? at(speech.bursts[j + 1]) : Clock::time_point::max();
        auto it = std::lower_bound(heard.begin(), heard.end(), spoken);
        Clock::time_point h, a;
        const long long block = first / voice::kBlockSamples;
        ++f.bursts;
        if (it == heard.end() || (next != Clock::time_point::max() && *it >= next) ||
            !handed.Find(block, &h) || !arrived.Find(block, &a))
            continue;
        f.total.push_back(Ms(*it - spoken));
        f.capture.push_back(Ms(h - spoken));
        f.sending.push_back(Ms(a - h));
        f.playout.push_back(Ms(*it - a));
    }
}

PathFigures RunPath(const PathSettings& ps, int seconds) {
    constexpr int kTalkSeconds = 4;
    PathFigures f;
    Server server;
    if (!StartServer(&server, ServerConfig(), {{}, "/tmp/qv-voice-XXXXXX"})) {
        std::printf("the server did not start\n");
        StopServer(&server);
        return f;
    }
    std::mutex vocLock;
    std::unique_ptr<CVocWnd> voc;
    long long blocksArrived = 0;  // one link, in order
    Stamps arrived;
    Member speaker, listener;
    listener.onVoice = [&](const BYTE* body, int length) {
        const auto now = Clock::now();
        const auto view = voice::ParseVoiceBody(std::span<const BYTE>(body, length));
        if (!view) return;
        std::lock_guard g(vocLock);
        if (!voc) return;
        for (int i = 0; i < view->count; ++i) {
            const auto block = view->Block(i);
            arrived.Note(blocksArrived++, now);
            BYTE pcm[voice::kBlockBytes];
            int channel = 0;
            voc->AddVoice(view->codec, block.data(), static_cast<int>(block.size()), pcm,
                          kSpeakerId, &channel, 0);
        }
    };
    if (!speaker.Enter(server.tcpPort, "speaker") || !listener.Enter(server.tcpPort, "listener")) {
        std::printf("the members could not enter\n");
        StopServer(&server);
        return f;
    }
    for (int talk = 0; talk * kTalkSeconds < seconds; ++talk)
        RunTalk(ps, kTalkSeconds, static_cast<std::uint32_t>(talk + 1), speaker, vocLock, voc,
                blocksArrived, arrived, f);
    StopServer(&server);
    return f;
}

double ThreadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// A null device: takes everything.
class NullOutput : public ISoundOutput {
  public:
    bool Open(int, int) override { return true; }
    bool IsOpen() const override { return true; }
    int Write(const std::int16_t*, int count) override { return count; }
    void Close() override {}
};

double PacketCpu() {
    constexpr int kPackets = 2000;
    CVoiceEncoderSet encoders;
    std::vector<Bytes> encoded;
    for (int k = 0; k < kPackets; ++k) {
        BYTE pcm[voice::kBlockBytes];
        for (int i = 0; i < voice::kBlockSamples; ++i) {
            const auto v = static_cast<std::int16_t>(4000 * std::sin((k * 240 + i) * 0.05));
            std::memcpy(pcm + 2 * i, &v, 2);
        }
        Bytes out(voice::kBlockBytes);
        out.resize(static_cast<size_t>(encoders.Encode(voice::kCodecG7231, pcm, 480, out.data())));
        encoded.push_back(out);
    }
    std::vector<Bytes> bodies;
    for (const Bytes& e : encoded) {
        Bytes body;
        voice::AppendVoiceBody(body, voice::kCodecG7231, 1, static_cast<int>(e.size()), e);
        bodies.push_back(std::move(body));
    }
    SoundBackend backend;
    backend.makeOutput = [](const std::string&) { return std::make_unique<NullOutput>(); };
    CVocWnd voc(DefaultSpeechCodecs(), backend);
    voc.Create(VocWndSettings{});
    voc.SetHardwareMix(TRUE);
    BYTE pcm[voice::kBlockBytes];
    int channel = 0;
    const double t0 = ThreadCpuUs();
    for (const Bytes& body : bodies) {
        const auto view = voice::ParseVoiceBody(body);
        if (view)
            voc.AddVoice(view->codec, view->blocks.data(), view->blockSize, pcm, kSpeakerId,
                         &channel, 0);
    }
    const double perPacket = (ThreadCpuUs() - t0) / kPackets;
    voc.Destroy();
    // Reference: the decoder alone on the same blocks.
    auto decoder = DefaultSpeechCodecs().makeDecoder(voice::kCodecG7231);
    const double d0 = ThreadCpuUs();
    for (const Bytes& e : encoded)
        if (decoder) decoder->Decode(e.data(), static_cast<int>(e.size()), pcm);
    const double decodeOnly = (ThreadCpuUs() - d0) / kPackets;
    std::printf(
        "CPU per received packet (G.723.1, one block): %.1f us (bare decode, ref: %.1f us); "
        "%.2f %% of a core for one speaker\n",
        perPacket, decodeOnly, perPacket * (1000.0 / voice::kBlockMs) / 1e4);
    return perPacket;
}

void MixCpu(double perPacketUs) {
    constexpr int kSeconds = 5;
    for (int speakers : {1, 30}) {
        CSoundMixOutput out(nullptr);
        std::vector<std::unique_ptr<CSoundStreamWnd>> streams;
        Bytes block(voice::kBlockBytes);
        for (int i = 0; i < voice::kBlockSamples; ++i) {
            const auto v = static_cast<std::int16_t>(1000 * std::sin(i * 0.2));
            std::memcpy(block.data() + 2 * i, &v, 2);
        }
        for (int s = 0; s < speakers; ++s) {
            auto st = std::make_unique<CSoundStreamWnd>();
            st->Create(voice::kVoiceWaveFormat, &out);
            st->Play();
            streams.push_back(std::move(st));
        }
        std::vector<std::int16_t> chunk(CSoundMixOutput::kChunkFrames);
        const int chunks = kSeconds * voice::kSampleRate / CSoundMixOutput::kChunkFrames;
        const double t0 = ThreadCpuUs();
        for (int c = 0; c < chunks; ++c) {
            // Every speaker's block arrives once in three chunks, as 30 ms blocks do.
            if (c % 3 == 0)
                for (auto& st : streams)
                    st->PutBlock(block.data(), static_cast<int>(block.size()));
            out.MixChunk(chunk);
        }
        const double us = ThreadCpuUs() - t0;
        std::printf("mixing %2d speaker%s: %.3f %% of a core%s\n", speakers,
                    speakers == 1 ? " " : "s", us / (kSeconds * 1e4),
                    speakers == 1 ? " (ref)" : "");
        if (speakers > 1)
            std::printf(
                "%d speakers received, decoded and mixed: %.2f %% of a core\n", speakers,
                us / (kSeconds * 1e4) + speakers * perPacketUs * (1000.0 / voice::kBlockMs) / 1e4);
        for (auto& st : streams)
            st->Close();
    }
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    // The shipped defaults: five blocks a packet, the channel's 65 ms lead and 60 ms feeder,
    // the output 60 ms ahead, 100 ms ALSA buffers both ways.
    const PathSettings shipped{"shipped defaults", 5, VocWndSettings{}, kAlsaOutputBufferMs,
                               kAlsaCaptureBufferMs};
    // The low-latency settings: one block a packet, a 20 ms lead, the feeder at 10 ms, the
    // output 15 ms ahead, a 20 ms output and a 40 ms capture buffer.
    VocWndSettings low;
    low.leadBytes = 320;
    low.feederLowWater = 161;
    low.feederRefill = 160;
    low.outputLeadMs = 15;
    const PathSettings lowLatency{"low-latency settings", 1, low, 20, 40};
    std::printf(
        "voice mouth to ear: bursts spoken at random moments into the recorder, G.723.1, two "
        "member links and qv-testserver on loopback, played by a real-time card; %d s each\n",
        seconds);
    for (const PathSettings* ps : {&shipped, &lowLatency}) {
        const PathFigures f = RunPath(*ps, seconds);
        const auto p = [](const std::vector<double>& v, double q) { return Percentile(v, q, NAN); };
        const double worst =
            f.total.empty() ? NAN : *std::max_element(f.total.begin(), f.total.end());
        benchrep::Figure(
            benchrep::Text("  %s (VocPack %d, lead %d B, output %d ms ahead, card buffer %d ms, "
                           "capture period %d ms), %zu of %d bursts heard",
                           ps->name, ps->vocPack, ps->voc.leadBytes, ps->voc.outputLeadMs,
                           ps->outputBufferMs, ps->captureBufferMs / 4, f.total.size(), f.bursts),
            benchrep::Text("p50 %.1f ms, p99 %.1f ms, worst %.1f ms; stages p50/p99: capture "
                           "%.1f/%.1f, coding + sending + relay %.1f/%.1f, play-out (channel "
                           "queue, mixer lead, card) %.1f/%.1f",
                           p(f.total, 0.5), p(f.total, 0.99), worst, p(f.capture, 0.5),
                           p(f.capture, 0.99), p(f.sending, 0.5), p(f.sending, 0.99),
                           p(f.playout, 0.5), p(f.playout, 0.99)),
            benchrep::Text("the capture's own floor, a block and a period: %d ms",
                           voice::kBlockMs + ps->captureBufferMs / 4),
            "p99 <= 80 ms");
    }
    const double perPacket = PacketCpu();
    MixCpu(perPacket);
    return 0;
}
