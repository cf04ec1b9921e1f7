#include "voice_fixture.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "media/VoiceFormat.h"

namespace voicetest {

std::vector<std::int16_t> Sine(int n, double freq, double amplitude, int phaseSamples) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * M_PI * freq * (i + phaseSamples) / 8000.0)));
    return s;
}

std::vector<BYTE> BlockBytes(const std::vector<std::int16_t>& samples, int block) {
    std::vector<BYTE> out(voice::kBlockBytes);
    std::memcpy(out.data(), samples.data() + static_cast<std::size_t>(block) * voice::kBlockSamples,
                out.size());
    return out;
}

std::vector<std::int16_t> Samples(std::span<const BYTE> bytes) {
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

double Rms(std::span<const std::int16_t> s) {
    double sum = 0;
    for (std::int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / s.size());
}

double BestCorrelation(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b,
                       int maxDelay) {
    double best = -1;
    for (int d = 0; d <= maxDelay; ++d) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i + d < b.size() && i < a.size(); ++i) {
            ab += double(a[i]) * b[i + d];
            aa += double(a[i]) * a[i];
            bb += double(b[i + d]) * b[i + d];
        }
        if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void RecordingTransport::SendUdp(const std::vector<DWORD>& ips, const std::vector<DWORD>& ports,
                                 std::span<const BYTE> message) {
    std::lock_guard g(lock_);
    sent_.push_back({"udp", {message.begin(), message.end()}, ips, ports});
}

void RecordingTransport::SendOnVoiceLink(std::span<const BYTE> message) {
    std::lock_guard g(lock_);
    sent_.push_back({"link", {message.begin(), message.end()}, {}, {}});
}

void RecordingTransport::SendMulticast(std::span<const BYTE> message) {
    std::lock_guard g(lock_);
    sent_.push_back({"multicast", {message.begin(), message.end()}, {}, {}});
}

std::vector<RecordingTransport::Sent> RecordingTransport::Taken() {
    std::lock_guard g(lock_);
    return sent_;
}

std::size_t RecordingTransport::Count() {
    std::lock_guard g(lock_);
    return sent_.size();
}

bool RecordingTransport::WaitFor(std::size_t n, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Count() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

class FakeEncoder : public ISpeechEncoder {
  public:
    explicit FakeEncoder(int codec) : codec_(codec) {}
    int Encode(const BYTE* pcm, BYTE* out) override {
        const int n = voice::CodecBlockSize(codec_);
        std::memset(out, pcm[0], n);
        return n;
    }

  private:
    int codec_;
};

class FakeDecoder : public ISpeechDecoder {
  public:
    explicit FakeDecoder(int codec) : codec_(codec) {}
    int Decode(const BYTE* block, int len, BYTE* pcm) override {
        if (len != voice::CodecBlockSize(codec_)) return 0;
        const std::int16_t v = static_cast<std::int16_t>(block[0] * 100);
        for (int i = 0; i < voice::kBlockSamples; ++i)
            std::memcpy(pcm + 2 * i, &v, 2);
        return voice::kBlockBytes;
    }

  private:
    int codec_;
};

}  // namespace

SpeechCodecFactory FakeCodecs() {
    SpeechCodecFactory f;
    f.makeEncoder = [](int c) -> std::unique_ptr<ISpeechEncoder> {
        if (c < 0 || c > 3) return nullptr;
        return std::make_unique<FakeEncoder>(c);
    };
    f.makeDecoder = [](int c) -> std::unique_ptr<ISpeechDecoder> {
        if (c < 0 || c > 3) return nullptr;
        return std::make_unique<FakeDecoder>(c);
    };
    return f;
}

int FakeOutput::Write(const std::int16_t* frames, int count) {
    std::lock_guard g(lock_);
    written_.insert(written_.end(), frames, frames + count);
    return count;
}

std::vector<std::int16_t> FakeOutput::Written() {
    std::lock_guard g(lock_);
    return written_;
}

SoundBackend SilentBackend() {
    SoundBackend b;
    b.makeOutput = [](const std::string&) { return std::make_unique<FakeOutput>(false); };
    b.makeCapture = [](const std::string&) -> std::unique_ptr<ISoundCapture> { return nullptr; };
    return b;
}

AlsaTestHome& AlsaTestHome::Get() {
    static AlsaTestHome home;
    return home;
}

AlsaTestHome::AlsaTestHome() {
    char pattern[] = "/tmp/qv-alsa-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream rc(dir_ / ".asoundrc");
    rc << "pcm.qvtest_out {\n  type file\n  slave.pcm \"null\"\n  file \"" << OutFile().string()
       << "\"\n  format \"raw\"\n}\n"
       << "pcm.qvtest_in {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n  infile \""
       << InFile().string() << "\"\n  format \"raw\"\n}\n";
    rc.close();
    setenv("HOME", dir_.c_str(), 1);
    // Whatever ALSA read before is forgotten: the next use reads this HOME's configuration.
    snd_config_update_free_global();
}

AlsaTestHome::~AlsaTestHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void WriteSamples(const std::filesystem::path& file, const std::vector<std::int16_t>& samples) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
}

std::vector<std::int16_t> ReadSamples(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

}  // namespace voicetest
