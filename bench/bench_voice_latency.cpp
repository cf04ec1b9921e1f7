// links: QvMediaBase BmNet
// sources: bench/common/bench_server.cpp
// The live voice path end to end on loopback: a speaker's capture blocks go through the real
// voice sender, a member link, qv-testserver (the program beside this one) and a listener's
// link into the real voice window, whose output hands the mix to a device that notes when each
// block arrived. Printed: capture -> handed to the device, plus the device buffer as
// configured (target <= 60 ms), with the relay alone and the former settings as references
// from the same run. Then the CPU of one received packet (G.723.1) beside the bare decode, and
// the mix of 30 speakers beside one.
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

#include "bench_server.h"
#include "media/CSoundMixOutput.h"
#include "media/CSoundStreamWnd.h"
#include "media/CVocWnd.h"
#include "media/CVoiceEncoderSet.h"
#include "media/CVoiceSender.h"
#include "media/SoundDevice.h"
#include "media/SpeechCodec.h"
#include "media/VoiceFormat.h"
#include "media/VoicePacket.h"
#include "transport/CConnectSocket.h"

namespace {

using namespace benchsrv;

using Clock = std::chrono::steady_clock;

constexpr int kRunBlocks = 200;  // 6 s of speech
constexpr int kWaitMs = 5000;
constexpr DWORD kRoomId = 9;
constexpr DWORD kSpeakerId = 501;
constexpr DWORD kListenerId = 502;
constexpr DWORD kWholeClass = 0xFFFFFFFD;
// A block is marked by two samples: the marker, then its number.
constexpr std::int16_t kMarker = 0x5A5A;
// [Format] VocPack as the client's settings give it by default.
constexpr int kVocPackDefault = 1;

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

// The times each marked block reached a point of the path.
struct Stamps {
    std::mutex lock;
    std::map<int, Clock::time_point> at;
    void Note(int seq, Clock::time_point t) {
        std::lock_guard g(lock);
        at.emplace(seq, t);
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

// The listener's sound card: takes everything at once (as ALSA's null device does) and notes
// when each marked block was handed to it.
class NotingOutput : public ISoundOutput {
  public:
    explicit NotingOutput(Stamps& s) : stamps_(s) {}
    bool Open(int, int) override { return open_ = true; }
    bool IsOpen() const override { return open_; }
    int Write(const std::int16_t* frames, int count) override {
        const auto now = Clock::now();
        for (int i = 0; i + 1 < count; ++i)
            if (frames[i] == kMarker) stamps_.Note(frames[i + 1], now);
        return count;
    }
    void Close() override { open_ = false; }

  private:
    Stamps& stamps_;
    bool open_ = false;
};

struct PathSettings {
    const char* name;
    int vocPack;
    VocWndSettings voc;
    int deviceBufferMs;
};

struct PathFigures {
    std::vector<double> handed;  // capture -> handed to the device
    std::vector<double> relay;   // capture -> arrival at the listener
    int blocks = 0;
};

PathFigures RunPath(const PathSettings& ps) {
    PathFigures f;
    Server server;
    if (!StartServer(&server, ServerConfig(), {{}, "/tmp/qv-voice-XXXXXX"})) {
        std::printf("the server did not start\n");
        StopServer(&server);
        return f;
    }
    Stamps captured, arrived, handed;
    SoundBackend backend;
    backend.makeOutput = [&handed](const std::string&) {
        return std::make_unique<NotingOutput>(handed);
    };
    CVocWnd voc(DefaultSpeechCodecs(), backend);
    voc.Create(ps.voc);
    voc.SetHardwareMix(TRUE);
    Member speaker, listener;
    listener.onVoice = [&](const BYTE* body, int length) {
        const auto now = Clock::now();
        const auto view = voice::ParseVoiceBody(std::span<const BYTE>(body, length));
        if (!view) return;
        for (int i = 0; i < view->count; ++i) {
            const auto block = view->Block(i);
            if (view->codec == voice::kCodecPcm && block.size() >= 4) {
                std::int16_t s[2];
                std::memcpy(s, block.data(), 4);
                if (s[0] == kMarker) arrived.Note(s[1], now);
            }
            BYTE pcm[voice::kBlockBytes];
            int channel = 0;
            voc.AddVoice(view->codec, block.data(), static_cast<int>(block.size()), pcm, kSpeakerId,
                         &channel, 0);
        }
    };
    if (!speaker.Enter(server.tcpPort, "speaker") || !listener.Enter(server.tcpPort, "listener")) {
        std::printf("the members could not enter\n");
        StopServer(&server);
        return f;
    }
    CVoiceEncoderSet encoders;
    CVoiceSender sender([&encoders](int codec, const BYTE* pcm, int len, BYTE* out) {
        return encoders.Encode(codec, pcm, len, out);
    });
    sender.SetBlocksPerPacket(ps.vocPack);
    LinkTransport transport(speaker);
    // Raw PCM keeps the marks whole; the codec's own cost is measured on its own below. Raw PCM
    // goes one block a packet whatever VocPack says, so the packing is copied here.
    const int pack = ps.vocPack;
    sender.Start(&transport, 0, 0, kWholeClass, voice::kCodecPcm);
    // The capture device: one block every 30 ms, stamped when it is handed over. Packing n
    // blocks a packet holds each block back until the packet is full, as the sender would.
    const auto start = Clock::now();
    std::vector<std::array<BYTE, voice::kBlockBytes>> held;
    for (int seq = 0; seq < kRunBlocks; ++seq) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(seq * voice::kBlockMs));
        std::array<BYTE, voice::kBlockBytes> block{};
        const std::int16_t mark[2] = {kMarker, static_cast<std::int16_t>(seq)};
        std::memcpy(block.data(), mark, sizeof mark);
        for (int i = 2; i < voice::kBlockSamples; ++i) {
            const auto v = static_cast<std::int16_t>(3000 * std::sin(i * 0.3));
            std::memcpy(block.data() + 2 * i, &v, 2);
        }
        captured.Note(seq, Clock::now());
        held.push_back(block);
        if (static_cast<int>(held.size()) >= pack) {
            for (auto& b : held)
                sender.PutPCM(b.data());
            held.clear();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sender.Stop();
    voc.Destroy();
    StopServer(&server);
    for (const auto& [seq, t] : captured.at) {
        auto h = handed.at.find(seq);
        auto a = arrived.at.find(seq);
        if (h != handed.at.end()) f.handed.push_back(Ms(h->second - t));
        if (a != arrived.at.end()) f.relay.push_back(Ms(a->second - t));
    }
    f.blocks = static_cast<int>(captured.at.size());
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
    // The former settings: five blocks a packet, a 65 ms lead, the feeder at 60 ms, the output
    // 60 ms ahead, a 100 ms device buffer.
    VocWndSettings former;
    former.leadBytes = CSoundStreamWnd::kLeadBytes;
    former.feederLowWater = 961;
    former.feederRefill = 960;
    former.outputLeadMs = CSoundMixOutput::kLeadMs;
    const PathSettings now{"now", kVocPackDefault, VocWndSettings{}, kAlsaOutputBufferMs};
    const PathSettings before{"former (ref)", 5, former, 100};
    std::printf(
        "voice: capture -> handed to the device, through two member links and "
        "qv-testserver on loopback, %d blocks of 30 ms\n",
        kRunBlocks);
    for (const PathSettings* ps : {&now, &before}) {
        const PathFigures f = RunPath(*ps);
        const double p50 = Percentile(f.handed, 0.5, NAN), p99 = Percentile(f.handed, 0.99, NAN);
        std::printf(
            "  %-13s VocPack %d: handed p50 %.1f ms, p99 %.1f ms; + device buffer %d ms = "
            "p50 %.1f ms, p99 %.1f ms%s; relay alone p50 %.2f ms, p99 %.2f ms; %zu of %d "
            "blocks heard\n",
            ps->name, ps->vocPack, p50, p99, ps->deviceBufferMs, p50 + ps->deviceBufferMs,
            p99 + ps->deviceBufferMs, ps == &now ? " (target <= 60 ms)" : "",
            Percentile(f.relay, 0.5, NAN), Percentile(f.relay, 0.99, NAN), f.handed.size(),
            f.blocks);
        std::fflush(stdout);
    }
    const double perPacket = PacketCpu();
    MixCpu(perPacket);
    return 0;
}
