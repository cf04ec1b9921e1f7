// The microphone: records 8 kHz 16-bit mono and calls back with kind 0 and one 480-byte block
// for every 30 ms of sound, on its own capture thread. Stop = flag, wake, join.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/BaseTypes.h"
#include "media/SoundDevice.h"

class CWaveRecord {
  public:
    // kind 0: data is one 480-byte block, valid during the call. kind kDeviceFailed (no data):
    // the device failed for good; recording has ended (the last call of the thread).
    using Callback = std::function<void(UINT kind, UINT len, const BYTE* data)>;
    static constexpr UINT kDeviceFailed = 1;
    static constexpr DWORD kWaveMapper = 0xFFFFFFFF;
    static constexpr int kBlockWaitMs = 5;

    explicit CWaveRecord(SoundBackend backend = AlsaSoundBackend());
    ~CWaveRecord();
    CWaveRecord(const CWaveRecord&) = delete;
    CWaveRecord& operator=(const CWaveRecord&) = delete;

    // Starts recording on device (kWaveMapper: the default device; n: the n-th capture device
    // ALSA lists, counted from 0), unless recording already. format must be the voice format
    // 0x10000000; dsv, the buffer count, the block time and the wait are the caller's values
    // and change nothing here. 1 when recording, 0 when the device did not open.
    int WaveInBegin(Callback callback, DWORD format, DWORD device, int dsv, int blockMs,
                    int buffers, int timeoutMs);
    // Recording on a device named as ALSA names it (tests, settings by name).
    int WaveInBeginOn(Callback callback, const std::string& deviceName);
    // Ends recording; harmless when not recording.
    void WaveInStop();
    // False once the device failed, until the next begin.
    bool IsRecording() const;

  private:
    void CaptureThread(std::unique_ptr<ISoundCapture> capture, Callback callback);

    SoundBackend backend_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool running_ = false;
    std::thread thread_;
};
