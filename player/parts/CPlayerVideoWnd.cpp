#include "player/parts/CPlayerVideoWnd.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "media/VideoFrame.h"
#include "media/VideoImage.h"
#include "media/VideoStreamCodec.h"
#include "player/parts/LiveMessages.h"

namespace {

constexpr auto kFrameWait = std::chrono::seconds(1);
constexpr double kFewFramesFactor = 0.8;
constexpr double kBacklogStep = 1.1;
constexpr int kBacklogStepFrames = 5;
constexpr double kQueueDivisor = 20.0;

std::atomic<CPlayerVideoWnd*> g_fullScreenWindow{nullptr};

// The frameless full-screen window: the picture scaled to fit, black around it. A key or a
// click leaves full screen.
class FullScreenView : public QWidget {
  public:
    explicit FullScreenView(CPlayerVideoWnd* owner)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
        setObjectName("PlayerVideoFullScreen");
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (!owner_) return;
        const QImage picture = owner_->LastPicture();
        if (picture.isNull()) return;
        const QSize scaled = picture.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                           scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture);
    }
    void keyPressEvent(QKeyEvent*) override { Leave(); }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) Leave();
    }

  private:
    void Leave() {
        if (owner_)
            QTimer::singleShot(0, owner_, [o = owner_] {
                if (o) o->ToggleFullScreen();
            });
    }
    QPointer<CPlayerVideoWnd> owner_;
};

}  // namespace

CPlayerVideoWnd::CPlayerVideoWnd(QWidget* parent, VideoCodecSettings codec)
    : QWidget(parent), codecSettings_(std::move(codec)) {
    codecSettings_.playerRule = true;
    decoder_ = std::make_unique<VideoStreamDecoder>(codecSettings_);
    setAttribute(Qt::WA_OpaquePaintEvent);
    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(kIdleMs);
    connect(idleTimer_, &QTimer::timeout, this, &CPlayerVideoWnd::OnIdleTick);
    idleTimer_->start();
    thread_ = std::thread(&CPlayerVideoWnd::DecodeLoop, this);
}

CPlayerVideoWnd::~CPlayerVideoWnd() {
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        running_ = false;
    }
    frameEvent_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (g_fullScreenWindow.load() == this) g_fullScreenWindow.store(nullptr);
    delete fullScreenSurface_.data();
}

void CPlayerVideoWnd::PutFrame(const BYTE* frame, int length, DWORD sourceId) {
    if (!frame || length <= 0) return;
    const std::span<const BYTE> body(frame, static_cast<std::size_t>(length));
    if (!live::ReadVideoFrameHead(body)) return;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (!running_) return;
        if (!active_) {
            active_ = true;
            source_ = sourceId;
        } else if (sourceId != source_) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (!pacingRunning_) {
            pacingRunning_ = true;
            pacingStart_ = now;
            pacingCount_ = 0;
        }
        ++pacingCount_;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - pacingStart_).count();
        long long interval = elapsed / pacingCount_;
        arrived_ = true;
        // A bounded queue: a sender faster than the display loses its oldest frames.
        while (static_cast<int>(queue_.size()) >= kMaxQueuedFrames)
            queue_.pop_front();
        queue_.push_back(Frame{std::vector<BYTE>(body.begin(), body.end())});
        const int c = static_cast<int>(queue_.size());
        // Fewer than three waiting: show them more slowly; a backlog: faster, the more the
        // longer it is.
        if (c < 3) interval = static_cast<long long>(interval / kFewFramesFactor);
        if (c > kBacklogFrames)
            for (int i = 0; i < (c - kBacklogFrames) / kBacklogStepFrames; ++i)
                interval = static_cast<long long>(interval / kBacklogStep);
        interval = static_cast<long long>(interval / (c / kQueueDivisor + 1.0));
        intervalMs_ = static_cast<int>(std::min<long long>(interval, 1000000));
    }
    frameEvent_.notify_one();
}

void CPlayerVideoWnd::DecodeLoop() {
    std::vector<BYTE> out;
    std::vector<BYTE> scratch;
    while (true) {
        Frame frame;
        std::vector<Frame> extra;
        int interval = 0;
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            if (!running_) return;
            if (queue_.empty()) {
                frameEvent_.wait_for(lock, kFrameWait,
                                     [this] { return !running_ || !queue_.empty(); });
                continue;
            }
            frame = std::move(queue_.front());
            queue_.pop_front();
            // A backlog is worked off: some frames are decoded without being shown.
            if (static_cast<int>(queue_.size()) > kBacklogFrames) {
                for (int i = 0; i < kBacklogExtraFrames && !queue_.empty(); ++i) {
                    extra.push_back(std::move(queue_.front()));
                    queue_.pop_front();
                }
            }
            interval = intervalMs_;
            if (!active_) continue;
        }
        std::unique_lock<std::mutex> decode(decodeLock_);
        const std::optional<live::VideoFrameHead> head = live::ReadVideoFrameHead(frame.bytes);
        if (!head) continue;
        SetPictureSize(head->codec, head->width, head->height);
        // The pacing: the next picture is shown one interval after the last one.
        const Clock::time_point now = Clock::now();
        const long long waitMs =
            interval -
            std::chrono::duration_cast<std::chrono::milliseconds>(now - lastDisplay_).count() -
            kPacingLeadMs;
        if (waitMs >= 1 && waitMs <= kMaxPacingWaitMs) {
            decode.unlock();
            std::unique_lock<std::mutex> lock(queueLock_);
            frameEvent_.wait_for(lock, std::chrono::milliseconds(waitMs),
                                 [this] { return !running_; });
            if (!running_) return;
            lock.unlock();
            decode.lock();
            if (width_ != head->width || height_ != head->height) continue;  // reset meanwhile
        }
        lastDisplay_ = Clock::now();
        auto decodeOne = [&](const std::vector<BYTE>& bytes, std::vector<BYTE>& into) {
            const std::optional<live::VideoFrameHead> h = live::ReadVideoFrameHead(bytes);
            if (!h || h->width != width_ || h->height != height_) return false;
            video::VideoFrameView view;
            view.codec = h->codec;
            view.width = h->width;
            view.height = h->height;
            view.data = std::span<const BYTE>(bytes).subspan(live::kVideoHeadBytes);
            return decoder_->Decode(view, into);
        };
        const bool decoded = decodeOne(frame.bytes, out);
        // The extra frames keep the decoder's state in step; only the head frame is shown.
        for (const Frame& f : extra) {
            decodeOne(f.bytes, scratch);
            backlogDecoded_.fetch_add(1);
        }
        if (decoded) ShowPicture(out, width_, height_);
    }
}

void CPlayerVideoWnd::SetPictureSize(int codec, int width, int height) {
    if (width == width_ && height == height_ && haveBuffer_ && codec == lastCodec_) return;
    // Another size or codec: the decoders start again for it.
    decoder_->Reset();
    width_ = width;
    height_ = height;
    lastCodec_ = codec;
    haveBuffer_ = true;
}

void CPlayerVideoWnd::ShowPicture(const std::vector<BYTE>& rgb, int width, int height) {
    QImage picture = video::BgrBottomUpToImage(rgb, width, height);
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(pictureLock_);
        first = !firstShown_;
        firstShown_ = true;
        picture_ = std::move(picture);
        ++shown_;
    }
    (void)first;
    QMetaObject::invokeMethod(
        this,
        [this] {
            update();
            if (fullScreenSurface_) fullScreenSurface_->update();
        },
        Qt::QueuedConnection);
}

void CPlayerVideoWnd::Reset() {
    bool wasActive = false;
    {
        std::lock_guard<std::mutex> decode(decodeLock_);
        std::lock_guard<std::mutex> queue(queueLock_);
        decoder_->Reset();
        pacingRunning_ = false;
        pacingCount_ = 0;
        wasActive = active_;
        if (active_) {
            active_ = false;
            source_ = 0;
            queue_.clear();
            width_ = height_ = 0;
            haveBuffer_ = false;
            lastCodec_ = -1;
            std::lock_guard<std::mutex> picture(pictureLock_);
            firstShown_ = false;
            picture_ = QImage();
        }
    }
    if (!wasActive) return;
    if (fullScreen_) LeaveFullScreen();
    if (layoutHook_) layoutHook_();
    update();
}

void CPlayerVideoWnd::OnIdleTick() {
    bool idle = false;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        idle = active_ && !arrived_;
        arrived_ = false;
    }
    if (idle) Reset();
}

void CPlayerVideoWnd::ToggleFullScreen() {
    if (fullScreen_) {
        LeaveFullScreen();
        return;
    }
    if (!IsActive()) return;
    const int monitor = monitorIndex_ ? monitorIndex_() : 1;
    CPlayerVideoWnd* other = g_fullScreenWindow.load();
    if (other && other != this && monitor == 1) return;
    EnterFullScreen();
}

void CPlayerVideoWnd::EnterFullScreen() {
    if (PictureWidth() <= 0 || PictureHeight() <= 0) return;
    int monitor = monitorIndex_ ? monitorIndex_() : 1;
    if (g_fullScreenWindow.load() && g_fullScreenWindow.load() != this) monitor = 1;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return;
    QScreen* screen = monitor >= 1 && monitor <= screens.size() ? screens[monitor - 1] : screens[0];
    auto* surface = new FullScreenView(this);
    surface->setScreen(screen);
    surface->setGeometry(screen->geometry());
    surface->show();
    surface->raise();
    surface->activateWindow();
    surface->setFocus();
    fullScreenSurface_ = surface;
    fullScreen_ = true;
    CPlayerVideoWnd* expected = nullptr;
    g_fullScreenWindow.compare_exchange_strong(expected, this);
    update();
    if (layoutHook_) layoutHook_();
    if (fullScreenHook_ && monitor == 1) fullScreenHook_(true);
}

void CPlayerVideoWnd::LeaveFullScreen() {
    fullScreen_ = false;
    delete fullScreenSurface_.data();
    fullScreenSurface_ = nullptr;
    CPlayerVideoWnd* self = this;
    g_fullScreenWindow.compare_exchange_strong(self, nullptr);
    const int monitor = monitorIndex_ ? monitorIndex_() : 1;
    if (window()) window()->activateWindow();
    if (fullScreenHook_ && monitor == 1) fullScreenHook_(false);
    if (layoutHook_) layoutHook_();
    update();
}

void CPlayerVideoWnd::SetIdlePicture(const QString& path) {
    idle_ = path.isEmpty() ? QImage() : QImage(path);
    update();
}

bool CPlayerVideoWnd::IsActive() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return active_;
}

DWORD CPlayerVideoWnd::SourceId() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return source_;
}

int CPlayerVideoWnd::PictureWidth() const {
    std::lock_guard<std::mutex> guard(pictureLock_);
    return picture_.width();
}

int CPlayerVideoWnd::PictureHeight() const {
    std::lock_guard<std::mutex> guard(pictureLock_);
    return picture_.height();
}

int CPlayerVideoWnd::QueuedFrames() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return static_cast<int>(queue_.size());
}

int CPlayerVideoWnd::IntervalMs() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return intervalMs_;
}

int CPlayerVideoWnd::ShownPictures() const {
    std::lock_guard<std::mutex> guard(pictureLock_);
    return shown_;
}

QImage CPlayerVideoWnd::LastPicture() const {
    std::lock_guard<std::mutex> guard(pictureLock_);
    return picture_.copy();
}

CPlayerVideoWnd* CPlayerVideoWnd::FullScreenWindow() {
    return g_fullScreenWindow.load();
}

void CPlayerVideoWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QImage picture;
    bool showing = false;
    {
        std::lock_guard<std::mutex> guard(pictureLock_);
        showing = firstShown_ && !picture_.isNull();
        if (showing) picture = picture_;
    }
    if (!showing && !idle_.isNull()) {
        p.drawImage(rect(), idle_);
        return;
    }
    p.fillRect(rect(), Qt::black);
    if (!showing || fullScreen_) return;
    // Unscaled, in the centre (cut when larger than the window).
    const QPoint at((width() - picture.width()) / 2, (height() - picture.height()) / 2);
    p.drawImage(at, picture);
}

void CPlayerVideoWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void CPlayerVideoWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !fullScreen_) ToggleFullScreen();
}
