// The sound card behind two small interfaces: PCM output and PCM capture, 16-bit signed
// interleaved samples. The real ones are ALSA devices named as ALSA names them ("default",
// "null", "plughw:0", or a name from the user's configuration); tests give fakes or ALSA's
// null and file devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ISoundOutput {
  public:
    virtual ~ISoundOutput() = default;
    virtual bool Open(int sampleRate, int channels) = 0;
    virtual bool IsOpen() const = 0;
    // Frames written (possibly fewer than count when the device is full), 0 when it takes none
    // now, negative on a failure it could not recover from.
    virtual int Write(const std::int16_t* frames, int count) = 0;
    // Plays out what was written, then closes.
    virtual void Close() = 0;
};

class ISoundCapture {
  public:
    virtual ~ISoundCapture() = default;
    virtual bool Open(int sampleRate, int channels) = 0;
    virtual bool IsOpen() const = 0;
    // Frames read (0 when none are ready now), negative on an unrecoverable failure.
    virtual int Read(std::int16_t* frames, int count) = 0;
    virtual void Close() = 0;
};

// Where devices come from: ALSA, or fakes in tests.
struct SoundBackend {
    std::function<std::unique_ptr<ISoundOutput>(const std::string& device)> makeOutput;
    std::function<std::unique_ptr<ISoundCapture>(const std::string& device)> makeCapture;
};

// The ALSA buffers the devices are opened with: 100 ms each, room for a loaded machine's
// scheduling; the capture hands on what it has every quarter of its buffer (ALSA's period).
inline constexpr int kAlsaOutputBufferMs = 100;
inline constexpr int kAlsaCaptureBufferMs = 100;

SoundBackend AlsaSoundBackend();
std::unique_ptr<ISoundOutput> MakeAlsaOutput(const std::string& device);
std::unique_ptr<ISoundCapture> MakeAlsaCapture(const std::string& device);

// The ALSA device names for a device number of the settings: 0 is "default", n the n-th
// device ALSA lists for that direction; a number past the list falls back to "default".
std::string AlsaPlaybackDeviceName(int index);
std::string AlsaCaptureDeviceName(int index);
std::vector<std::string> AlsaDeviceNames(bool capture);
