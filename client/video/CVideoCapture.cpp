#include "video/CVideoCapture.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "media/VideoImage.h"
#include "video/V4l2Ioctl.h"

namespace {

std::mutex g_currentLock;
bool g_captureStreaming = false;

constexpr int kPollMs = 200;  // the capture thread checks its stop flag this often
constexpr int kBufferCount = 4;

}  // namespace

std::vector<std::string> ListCaptureDevices() {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("video", 0) != 0) continue;
        const int fd = ::open(e.path().c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) continue;
        v4l2_capability cap{};
        if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            const unsigned caps =
                (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING))
                paths.push_back(e.path().string());
        }
        ::close(fd);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct CVideoCapture::Device {
    int fd = -1;
    struct Buffer {
        void* start = MAP_FAILED;
        std::size_t length = 0;
    };
    std::vector<Buffer> buffers;
    bool streaming = false;
    bool pattern = false;
    std::vector<BYTE> picture;

    ~Device() {
        if (fd >= 0 && streaming) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            V4l2Ioctl(fd, VIDIOC_STREAMOFF, &type);
        }
        for (Buffer& b : buffers)
            if (b.start != MAP_FAILED) v4l2_munmap(b.start, b.length);
        if (fd >= 0) v4l2_close(fd);
    }
};

CVideoCapture::CVideoCapture() = default;

CVideoCapture::~CVideoCapture() {
    Destroy();
}

bool CVideoCapture::PatternCameraWanted() {
    const char* v = std::getenv("QV_CAMERA");
    return v && std::strcmp(v, "pattern") == 0;
}

BOOL CVideoCapture::Create(int width, int height, int driverIndex, FrameCallback callback,
                           BOOL /*rgbRequired*/) {
    if (running_.load() || width <= 0 || height <= 0) return FALSE;
    {
        std::lock_guard<std::mutex> guard(g_currentLock);
        if (g_captureStreaming) return FALSE;
        g_captureStreaming = true;
        current_ = true;
    }
    const int index = std::max(driverIndex, 0);
    callback_ = std::move(callback);
    width_ = width;
    height_ = height;
    delivered_.store(0);
    const bool ok = (PatternCameraWanted() && index == 0) ? OpenPattern(width, height)
                                                          : OpenDevice(index, width, height);
    if (!ok) {
        device_.reset();
        std::lock_guard<std::mutex> guard(g_currentLock);
        g_captureStreaming = false;
        current_ = false;
        return FALSE;
    }
    running_.store(true);
    thread_ = std::thread(
        device_->pattern ? &CVideoCapture::PatternLoop : &CVideoCapture::DeviceLoop, this);
    return TRUE;
}

void CVideoCapture::Destroy() {
    running_.store(false);
    // Waits are bounded (poll time-out, paced sleeps), so the join comes soon; frames in
    // flight finish inside the thread, no pause is needed afterwards.
    if (thread_.joinable()) thread_.join();
    controls_.reset();
    device_.reset();
    if (current_) {
        std::lock_guard<std::mutex> guard(g_currentLock);
        g_captureStreaming = false;
        current_ = false;
    }
}

QSize CVideoCapture::GetFrameSize() const {
    return device_ ? QSize(width_, height_) : QSize();
}

bool CVideoCapture::OpenPattern(int width, int height) {
    if (width % 4 != 0 || height % 2 != 0) return false;
    device_ = std::make_unique<Device>();
    device_->pattern = true;
    device_->picture.resize(static_cast<std::size_t>(width) * height * 3);
    return true;
}

bool CVideoCapture::OpenDevice(int index, int width, int height) {
    const std::vector<std::string> devices = ListCaptureDevices();
    if (index >= static_cast<int>(devices.size())) return false;
    auto dev = std::make_unique<Device>();
    dev->fd = v4l2_open(devices[static_cast<std::size_t>(index)].c_str(), O_RDWR | O_NONBLOCK);
    if (dev->fd < 0) return false;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<unsigned>(width);
    fmt.fmt.pix.height = static_cast<unsigned>(height);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;  // libv4l converts what the driver has
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (V4l2Ioctl(dev->fd, VIDIOC_S_FMT, &fmt) < 0) return false;
    // A driver that cannot give this size is refused: the cast's size is fixed by the settings.
    if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24 ||
        fmt.fmt.pix.width != static_cast<unsigned>(width) ||
        fmt.fmt.pix.height != static_cast<unsigned>(height))
        return false;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe.numerator = 1;
    parm.parm.capture.timeperframe.denominator = static_cast<unsigned>(fps_);
    V4l2Ioctl(dev->fd, VIDIOC_S_PARM, &parm);  // a driver without rate control keeps its own
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (V4l2Ioctl(dev->fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 1) return false;
    for (unsigned i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (V4l2Ioctl(dev->fd, VIDIOC_QUERYBUF, &buf) < 0) return false;
        Device::Buffer b;
        b.length = buf.length;
        b.start = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, dev->fd,
                            buf.m.offset);
        if (b.start == MAP_FAILED) return false;
        dev->buffers.push_back(b);
        if (V4l2Ioctl(dev->fd, VIDIOC_QBUF, &buf) < 0) return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (V4l2Ioctl(dev->fd, VIDIOC_STREAMON, &type) < 0) return false;
    dev->streaming = true;
    dev->picture.resize(static_cast<std::size_t>(width) * height * 3);
    controls_ = MakeV4l2Controls(dev->fd);
    device_ = std::move(dev);
    return true;
}

namespace {

bool Adjustable(const CaptureControl& c) {
    return !c.disabled && !c.readOnly && c.kind != CaptureControl::Kind::Other &&
           c.minimum <= c.maximum;
}

}  // namespace

std::vector<CaptureControl> CVideoCapture::Controls() const {
    std::vector<CaptureControl> out;
    if (!controls_) return out;
    for (CaptureControl& c : controls_->Query())
        if (Adjustable(c)) out.push_back(std::move(c));
    return out;
}

bool CVideoCapture::SetControl(uint32_t id, int value) {
    if (!controls_) return false;
    for (const CaptureControl& c : controls_->Query()) {
        if (c.id != id) continue;
        if (!Adjustable(c)) return false;
        const long long lo = c.minimum;
        const long long step = c.step > 0 ? c.step : 1;
        long long v = std::clamp<long long>(value, lo, c.maximum);
        if (v != c.defaultValue) {  // the driver's own default is taken as it is
            v = lo + (v - lo + step / 2) / step * step;  // nearest step
            if (v > c.maximum) v -= step;
        }
        return controls_->Set(id, static_cast<int>(v));
    }
    return false;
}

void CVideoCapture::Deliver(std::span<const BYTE> picture) {
    if (callback_) callback_(picture);
    delivered_.fetch_add(1);
}

void CVideoCapture::PatternLoop() {
    using clock = std::chrono::steady_clock;
    const auto interval = std::chrono::microseconds(1000000 / kPatternFps);
    auto next = clock::now();
    unsigned n = 0;
    while (running_.load()) {
        const std::vector<BYTE> i420 = video::PatternI420(width_, height_, n++);
        if (video::I420ToRGB24(i420, device_->picture, width_, height_)) Deliver(device_->picture);
        next += interval;
        // Sleep in short steps so that Destroy is never kept waiting long.
        while (running_.load() && clock::now() < next)
            std::this_thread::sleep_for(
                std::min<clock::duration>(next - clock::now(), std::chrono::milliseconds(20)));
        if (clock::now() - next > std::chrono::seconds(1)) next = clock::now();  // fell behind
    }
}

void CVideoCapture::DeviceLoop() {
    const std::size_t row = static_cast<std::size_t>(width_) * 3;
    const std::size_t size = row * static_cast<std::size_t>(height_);
    while (running_.load()) {
        pollfd p{device_->fd, POLLIN, 0};
        const int r = ::poll(&p, 1, kPollMs);
        if (r <= 0) continue;
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (V4l2Ioctl(device_->fd, VIDIOC_DQBUF, &buf) < 0) continue;
        if (buf.index < device_->buffers.size() && buf.bytesused >= size) {
            // Top-down rows from the driver; the casting code keeps them bottom-up. Exactly
            // width × height × 3 bytes are copied, whatever the buffer's length.
            const BYTE* src = static_cast<const BYTE*>(device_->buffers[buf.index].start);
            for (int y = 0; y < height_; ++y)
                std::memcpy(
                    device_->picture.data() + row * static_cast<std::size_t>(height_ - 1 - y),
                    src + row * static_cast<std::size_t>(y), row);
            Deliver(device_->picture);
        }
        V4l2Ioctl(device_->fd, VIDIOC_QBUF, &buf);
    }
}
