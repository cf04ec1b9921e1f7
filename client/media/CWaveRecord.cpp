#include "media/CWaveRecord.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "media/VoiceFormat.h"

CWaveRecord::CWaveRecord(SoundBackend backend) : backend_(std::move(backend)) {}

CWaveRecord::~CWaveRecord() {
    WaveInStop();
    if (thread_.joinable()) thread_.join();
}

int CWaveRecord::WaveInBegin(Callback callback, DWORD format, DWORD device, int /*dsv*/,
                             int /*blockMs*/, int /*buffers*/, int /*timeoutMs*/) {
    if (format != voice::kVoiceWaveFormat) return 0;
    const std::string name = device == kWaveMapper
                                 ? std::string("default")
                                 : AlsaCaptureDeviceName(static_cast<int>(device) + 1);
    return WaveInBeginOn(std::move(callback), name);
}

int CWaveRecord::WaveInBeginOn(Callback callback, const std::string& deviceName) {
    std::unique_lock g(lock_);
    if (running_) return 1;
    // A stop asked from inside the callback left its thread to be joined here.
    if (thread_.joinable()) {
        std::thread old = std::move(thread_);
        g.unlock();
        old.join();
        g.lock();
        if (running_) return 1;
    }
    if (!backend_.makeCapture) return 0;
    std::unique_ptr<ISoundCapture> capture = backend_.makeCapture(deviceName);
    if (!capture || !capture->Open(voice::kSampleRate, 1)) return 0;
    running_ = true;
    thread_ =
        std::thread(&CWaveRecord::CaptureThread, this, std::move(capture), std::move(callback));
    return 1;
}

void CWaveRecord::WaveInStop() {
    std::thread t;
    {
        std::lock_guard g(lock_);
        if (!running_) return;
        running_ = false;
        wake_.notify_all();
        // From inside the callback the thread cannot wait for itself: it ends on return and
        // is joined by the next start or the destructor.
        if (thread_.get_id() == std::this_thread::get_id()) return;
        t = std::move(thread_);
    }
    if (t.joinable()) t.join();
}

bool CWaveRecord::IsRecording() const {
    std::lock_guard g(lock_);
    return running_;
}

void CWaveRecord::CaptureThread(std::unique_ptr<ISoundCapture> capture, Callback callback) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::int16_t> block(voice::kBlockSamples);
    BYTE bytes[voice::kBlockBytes];
    int filled = 0;
    std::int64_t blocksDone = 0;
    const auto start = Clock::now();
    std::unique_lock g(lock_);
    while (running_) {
        g.unlock();
        const int n = capture->Read(block.data() + filled, voice::kBlockSamples - filled);
        g.lock();
        if (n < 0) {
            // The device is gone (unplugged, taken): recording has ended, and the owner hears
            // it once. A later begin joins this thread and opens the device again.
            running_ = false;
            g.unlock();
            capture->Close();
            if (callback) callback(kDeviceFailed, 0, nullptr);
            return;
        }
        if (n == 0) {
            wake_.wait_for(g, std::chrono::milliseconds(kBlockWaitMs),
                           [this] { return !running_; });
            continue;
        }
        filled += n;
        if (filled < voice::kBlockSamples) continue;
        filled = 0;
        ++blocksDone;
        // A device that delivers faster than real time (ALSA's null and file devices) is held
        // to the clock, so the sender sees a microphone's pace.
        const auto due = start + std::chrono::milliseconds(blocksDone * voice::kBlockMs);
        wake_.wait_until(g, due, [this] { return !running_; });
        if (!running_) break;
        std::memcpy(bytes, block.data(), sizeof bytes);
        g.unlock();
        if (callback) callback(0, voice::kBlockBytes, bytes);
        g.lock();
    }
    g.unlock();
    capture->Close();
}
