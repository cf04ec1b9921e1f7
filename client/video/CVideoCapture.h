// The camera: the n-th V4L2 capture device (/dev/video*) through libv4l2, which converts the
// driver's format to 24-bit pictures, streamed through mmap buffers on a capture thread; or,
// with QV_CAMERA=pattern, a synthetic device 0 that makes the test picture in I420 at 15 frames
// a second and converts it like a YUV camera. Every frame goes to the owner's callback as a
// bottom-up blue-green-red picture of exactly width × height × 3 bytes.
//
// One capture streams at a time in the process. The callback runs on the capture thread;
// Destroy stops the thread (flag, wake, join) and returns when no callback runs any more.
#pragma once

#include <QSize>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "base/BaseTypes.h"
#include "video/CaptureControls.h"

class CVideoCapture {
  public:
    using FrameCallback = std::function<void(std::span<const BYTE> picture)>;
    static constexpr int kPatternFps = 15;

    CVideoCapture();
    ~CVideoCapture();
    CVideoCapture(const CVideoCapture&) = delete;
    CVideoCapture& operator=(const CVideoCapture&) = delete;

    void SetFrameRate(int fps) { fps_ = fps > 0 ? fps : 30; }
    // Opens device driverIndex (negative counts as 0) at width × height and starts streaming.
    // FALSE when another capture streams, the device cannot be opened or refuses the size.
    BOOL Create(int width, int height, int driverIndex, FrameCallback callback,
                BOOL rgbRequired = TRUE);
    void Destroy();
    BOOL IsOpen() const { return running_.load() ? TRUE : FALSE; }
    // The negotiated size, empty when not open.
    QSize GetFrameSize() const;
    // Frames handed to the callback since Create (benches and tests).
    unsigned FramesDelivered() const { return delivered_.load(); }
    // Whether the synthetic camera is asked for (QV_CAMERA=pattern).
    static bool PatternCameraWanted();
    // The controls of the open device that can be changed (integer, on/off and menu ones, not
    // disabled nor read-only), with their current values; empty for the synthetic camera.
    std::vector<CaptureControl> Controls() const;
    // Sets one of Controls() to value, brought into its range and onto its steps; false when
    // there is no such control or the device refuses.
    bool SetControl(uint32_t id, int value);
    // Replaces where the controls come from (the V4L2 device's own while it is open); cleared
    // by Destroy.
    void UseControls(std::unique_ptr<CaptureControls> controls) { controls_ = std::move(controls); }

  private:
    bool OpenPattern(int width, int height);
    bool OpenDevice(int index, int width, int height);
    void PatternLoop();
    void DeviceLoop();
    void Deliver(std::span<const BYTE> picture);

    struct Device;
    std::unique_ptr<Device> device_;
    std::unique_ptr<CaptureControls> controls_;
    FrameCallback callback_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<unsigned> delivered_{0};
    int fps_ = 30;
    int width_ = 0;
    int height_ = 0;
    bool current_ = false;
};

// The 1-based number of the capture devices; the paths of /dev/video* that capture video, in
// name order.
std::vector<std::string> ListCaptureDevices();
