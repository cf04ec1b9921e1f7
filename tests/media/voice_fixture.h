// Helpers of the voice tests: test signals, a transport that keeps what is sent, fake sound
// devices and coders, and a private ALSA configuration with file-backed devices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "media/CVoiceSender.h"
#include "media/SoundDevice.h"
#include "media/SpeechCodec.h"

namespace voicetest {

// n samples of a sine at freq Hz (8000 samples a second) with the given amplitude.
std::vector<std::int16_t> Sine(int n, double freq, double amplitude, int phaseSamples = 0);
// Block i (480 bytes) of a sample vector.
std::vector<BYTE> BlockBytes(const std::vector<std::int16_t>& samples, int block);
std::vector<std::int16_t> Samples(std::span<const BYTE> bytes);
// The best normalised correlation of b against a over delays 0..maxDelay samples.
double BestCorrelation(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b,
                       int maxDelay);
double Rms(std::span<const std::int16_t> s);
// Polls done() (bounded) with short sleeps; true when it held in time.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// A transport that records every message and which way it went.
class RecordingTransport : public VoiceTransport {
  public:
    struct Sent {
        std::string via;  // "udp", "link", "multicast"
        std::vector<BYTE> message;
        std::vector<DWORD> ips;
        std::vector<DWORD> ports;
    };
    DWORD myId = 0x1234;
    bool mediaByUdp = true;
    bool linkConnected = false;
    bool relayMulticast = false;

    DWORD MyId() const override { return myId; }
    bool MediaByUdp() const override { return mediaByUdp; }
    bool VoiceLinkConnected() const override { return linkConnected; }
    void SendUdp(const std::vector<DWORD>& ips, const std::vector<DWORD>& ports,
                 std::span<const BYTE> message) override;
    void SendOnVoiceLink(std::span<const BYTE> message) override;
    bool RelayToMulticast() const override { return relayMulticast; }
    void SendMulticast(std::span<const BYTE> message) override;

    std::vector<Sent> Taken();
    std::size_t Count();
    // Waits (bounded) until at least n messages were sent.
    bool WaitFor(std::size_t n, int timeoutMs = 5000);

  private:
    std::mutex lock_;
    std::vector<Sent> sent_;
};

// Coders that need no library: encoding a block gives the codec's size filled with the block's
// first byte; decoding gives 240 samples of (first byte × 100).
SpeechCodecFactory FakeCodecs();

// An output that keeps every sample written; an input that plays a fixed sample list.
class FakeOutput : public ISoundOutput {
  public:
    explicit FakeOutput(bool opens = true) : opens_(opens) {}
    bool Open(int, int) override { return open_ = opens_; }
    bool IsOpen() const override { return open_; }
    int Write(const std::int16_t* frames, int count) override;
    void Close() override { open_ = false; }
    std::vector<std::int16_t> Written();

  private:
    bool opens_;
    bool open_ = false;
    std::mutex lock_;
    std::vector<std::int16_t> written_;
};

// A sound backend whose outputs do nothing (opening fails: no sound card).
SoundBackend SilentBackend();

// A private HOME for this process with an .asoundrc that defines
//   pcm.qvtest_out  (file plugin on null: what is played lands in OutFile())
//   pcm.qvtest_in   (file plugin on null: capture reads InFile())
// Set up once, before the first ALSA call of the program.
class AlsaTestHome {
  public:
    static AlsaTestHome& Get();
    std::filesystem::path OutFile() const { return dir_ / "played.raw"; }
    std::filesystem::path InFile() const { return dir_ / "microphone.raw"; }

  private:
    AlsaTestHome();
    ~AlsaTestHome();
    std::filesystem::path dir_;
};

void WriteSamples(const std::filesystem::path& file, const std::vector<std::int16_t>& samples);
std::vector<std::int16_t> ReadSamples(const std::filesystem::path& file);

}  // namespace voicetest
