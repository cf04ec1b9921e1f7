#include "video/CVideoPlayWnd.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "bars/CRVideoBar.h"
#include "media/VideoFrame.h"
#include "media/VideoImage.h"
#include "media/VideoStreamCodec.h"
#include "shell/CCoverDlg.h"
#include "shell/LangString.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kWaitingTextX = 20;

// The one window in full screen on the chosen monitor, and whether a second one uses the first.
std::atomic<CVideoPlayWnd*> g_slotA{nullptr};
std::atomic<bool> g_slotB{false};

// The picture inside the cover window: the newest full-screen frame, painted on the interface
// thread; input goes on to the cover, which ends full screen.
class CoverPicture : public QWidget {
  public:
    explicit CoverPicture(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void SetFrame(const QImage& img) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            frame_ = img.copy();
        }
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QImage f;
        {
            std::lock_guard<std::mutex> guard(lock_);
            f = frame_;
        }
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (!f.isNull()) p.drawImage(rect(), f);
    }

  private:
    std::mutex lock_;
    QImage frame_;
};

}  // namespace

CVideoPlayWnd::CVideoPlayWnd(CRVideoBar& bar, VideoPlaySettings settings, VideoViewSeams seams,
                             QObject* parent)
    : QObject(parent),
      MessageTarget(this),
      bar_(bar),
      settings_(std::move(settings)),
      seams_(std::move(seams)) {
    decoder_ = std::make_unique<VideoStreamDecoder>(settings_.codecSettings);
    tipFormat_ = LangQString("Video:Frame:%dfps Flux:%d kbps Size:%d*%d");
    if (QWidget* pic = bar_.PictureWidget()) {
        pic->installEventFilter(this);
        clientWidth_.store(pic->width());
        clientHeight_.store(pic->height());
        if (settings_.tooltip) pic->setToolTip(LangQString("Play video window"));
    }
    cover_ = std::make_unique<CCoverDlg>();
    cover_->Create(nullptr);
    cover_->SetOwnerWnd(this);
    coverPicture_ = new CoverPicture(cover_.get());
    statsTimer_.setInterval(kStatsPeriodMs);
    connect(&statsTimer_, &QTimer::timeout, this, &CVideoPlayWnd::OnStatsTimer);
    statsTimer_.start();
    autoStopTimer_.setInterval(kAutoStopPeriodMs);
    connect(&autoStopTimer_, &QTimer::timeout, this, &CVideoPlayWnd::OnAutoStopTimer);
    autoStopTimer_.start();
    decodeThread_ = std::thread(&CVideoPlayWnd::DecodeLoop, this);
}

CVideoPlayWnd::~CVideoPlayWnd() {
    statsTimer_.stop();
    autoStopTimer_.stop();
    // The frame may be going too: its bars are left as they are.
    seams_.floatVideoBars = nullptr;
    seams_.enableBarDocking = nullptr;
    StopView();
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        running_.store(false);
    }
    queueReady_.notify_all();
    if (decodeThread_.joinable()) decodeThread_.join();
    if (g_slotA.load() == this) g_slotA.store(nullptr);
    if (QWidget* pic = bar_.PictureWidget()) pic->removeEventFilter(this);
}

int CVideoPlayWnd::AdaptInterval(int interval, int n, int rcvBufSize) {
    double v = interval;
    if (n < 3) v = static_cast<int>(v / 0.8);
    if (n > rcvBufSize)
        for (int i = 0; i < (n - rcvBufSize) / 5; ++i)
            v = static_cast<int>(v / 1.1);
    v = static_cast<int>(v / (n / 20.0 + 1.0));
    return static_cast<int>(v);
}

int CVideoPlayWnd::PaceSleep(int computed) {
    if (computed >= kMaxSleepMs) return 0;
    if (computed < kMinSleepMs) return kMinSleepMs;
    return computed;
}

BOOL CVideoPlayWnd::PutFrame(const BYTE* body, int len, DWORD sender) {
    if (!active_.load() || !body || len <= 0) return FALSE;
    if (sender != kAnySender && sender != source_.load()) return FALSE;
    periodFrames_.fetch_add(1);
    periodBytes_.fetch_add(static_cast<unsigned long long>(len));
    receivedSinceCheck_.store(true);
    const auto view = video::ParseVideoFrame({body, static_cast<std::size_t>(len)});
    std::unique_lock<std::mutex> lock(queueLock_);
    const auto now = clock_type::now();
    if (!receiving_.exchange(true)) {
        firstArrival_ = now;
        arrivals_ = 0;
        QMetaObject::invokeMethod(
            &bar_, [this] { bar_.update(); }, Qt::QueuedConnection);
    }
    ++arrivals_;
    int interval = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - firstArrival_).count() /
        arrivals_);
    if (!view) {
        interval_.store(interval);
        return FALSE;
    }
    // Bounded: a sender faster than the pictures can be shown loses its oldest frames.
    if (queue_.size() >= kMaxQueuedFrames) queue_.pop_front();
    queue_.push_back(Frame{std::vector<BYTE>(body, body + len)});
    interval_.store(AdaptInterval(interval, static_cast<int>(queue_.size()), settings_.rcvBufSize));
    lock.unlock();
    queueReady_.notify_one();
    return TRUE;
}

void CVideoPlayWnd::SetSource(BOOL active, DWORD id, int stream) {
    active_.store(active != FALSE);
    source_.store(active ? id : 0);
    stream_.store(stream);
}

void CVideoPlayWnd::SetPlayTime(int total) {
    std::lock_guard<std::mutex> guard(queueLock_);
    playBudget_ = total;
    const int n = static_cast<int>(queue_.size());
    if (n >= 1) {
        perFrameTime_ = (2 * total) / (3 * n);
        playBudget_ = n * perFrameTime_;
    } else {
        perFrameTime_ = 30;
    }
}

int CVideoPlayWnd::QueuedFrames() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return static_cast<int>(queue_.size());
}

int CVideoPlayWnd::PerFrameTime() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return perFrameTime_;
}

int CVideoPlayWnd::PlayBudget() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return playBudget_;
}

void CVideoPlayWnd::ClearQueue() {
    std::lock_guard<std::mutex> decode(decodeLock_);
    std::lock_guard<std::mutex> guard(queueLock_);
    queue_.clear();
    frameWidth_.store(0);
    frameHeight_.store(0);
    picture_.clear();
    decoder_->Reset();
}

void CVideoPlayWnd::StartView(DWORD member, BOOL sendRequest) {
    if (sendRequest && seams_.sendViewRequest) seams_.sendViewRequest(member);
    receiving_.store(false);
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        arrivals_ = 0;
    }
    // Until the first picture: "Receiving data ..." in magenta on black.
    const QSize client(std::max(clientWidth_.load(), 1), std::max(clientHeight_.load(), 1));
    QImage waiting(client, QImage::Format_RGB32);
    waiting.fill(Qt::black);
    QPainter painter(&waiting);
    painter.setPen(QColor(255, 0, 255));
    painter.drawText(QPoint(kWaitingTextX, client.height() / 2 - 2),
                     LangQString("Receiving data ..."));
    painter.end();
    bar_.SetVideoImage(waiting);
}

void CVideoPlayWnd::StopView() {
    if (!active_.load()) return;
    const DWORD member = source_.load();
    if (seams_.sendViewStop && member != 0) seams_.sendViewStop(member);
    ResetView();
}

void CVideoPlayWnd::ResetView() {
    if (!active_.load()) return;
    receiving_.store(false);
    SetSource(FALSE, 0, 0);
    pictureShown_.store(false);
    ClearQueue();
    periodFrames_.store(0);
    periodBytes_.store(0);
    tipText_.clear();
    if (QWidget* pic = bar_.PictureWidget())
        if (settings_.tooltip) pic->setToolTip(LangQString("Play video window"));
    if (fullScreen_.load()) ToggleFullScreen();
    rotation_ = false;
    // The bar: picture cleared, caption back to "Video" (its close handler runs only for a
    // video that was shown, which is how this reset may have started).
    if (bar_.IsVideoActive()) bar_.CloseVideo();
}

void CVideoPlayWnd::DecodeLoop() {
    std::vector<BYTE> body;
    while (running_.load()) {
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            // Asleep until a frame comes or the window goes (both tell under this lock).
            queueReady_.wait(lock, [this] { return !running_.load() || !queue_.empty(); });
            if (!running_.load()) break;
            if (queue_.empty()) continue;
            body = std::move(queue_.front().body);
            queue_.pop_front();
        }
        const auto t0 = clock_type::now();
        {
            std::lock_guard<std::mutex> decode(decodeLock_);
            if (!active_.load()) continue;
            const auto view = video::ParseVideoFrame(body);
            if (!view) continue;
            if (view->width != frameWidth_.load() || view->height != frameHeight_.load()) {
                frameWidth_.store(view->width);
                frameHeight_.store(view->height);
                // A new size: full screen ends, a zoom is applied again (interface thread).
                if (fullScreen_.load()) LeaveFullScreenLater();
            }
            if (decoder_->Decode(*view, picture_) && !switching_.load()) {
                DrawPicture(view->width, view->height);
                if (pictureTap_) pictureTap_(picture_, view->width, view->height, t0);
                shown_.fetch_add(1);
                pictureShown_.store(true);
            }
        }
        // Pacing, outside every lock: a stop or a new frame size never waits for it.
        int perFrame, budget;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            perFrame = perFrameTime_;
            budget = playBudget_;
            if (perFrame > 0 && budget > 0) playBudget_ -= perFrame;
        }
        const int spent = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t0).count());
        const int computed = (perFrame > 0 && budget > 0 ? perFrame : interval_.load()) - spent;
        const int sleep = computed > 0 ? PaceSleep(computed) : 0;
        if (sleep > 0) {
            std::unique_lock<std::mutex> lock(queueLock_);
            queueReady_.wait_for(lock, std::chrono::milliseconds(sleep),
                                 [this] { return !running_.load(); });
        }
    }
}

QRect CVideoPlayWnd::DisplayRect() const {
    return VideoDisplayRect(QSize(clientWidth_.load(), clientHeight_.load()), frameWidth_.load(),
                            frameHeight_.load(), zoom_.load(), fit_.load());
}

void CVideoPlayWnd::DrawPicture(int width, int height) {
    // The decoders size the picture by the frame's head; anything else is not drawn.
    if (width <= 0 || height <= 0 ||
        picture_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        return;
    std::lock_guard<std::mutex> render(renderLock_);
    const QSize picture(width, height);
    if (fullScreen_.load()) {
        // A picture of another size ends full screen (posted on the size change); until then
        // the monitor's renderer, set up for the old size, draws nothing of it.
        if (renderer_.IsReady() && renderer_.SourceSize() == picture &&
            renderer_.DrawFrame(picture_.data()))
            static_cast<CoverPicture*>(coverPicture_)->SetFrame(renderer_.Target());
        return;
    }
    const QSize client(clientWidth_.load(), clientHeight_.load());
    if (client.isEmpty()) {
        bar_.SetVideoImage(video::BgrBottomUpToImage(picture_, width, height));
        return;
    }
    if (!renderer_.IsReady() || renderer_.Target().size() != client ||
        renderer_.SourceSize() != picture)
        renderer_.InitForWindow(client, width, height);
    if (renderer_.DrawFrameInRect(picture_.data(), DisplayRect()))
        bar_.SetVideoImage(renderer_.Target());
}

void CVideoPlayWnd::LeaveFullScreenLater() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (fullScreen_.load()) ToggleFullScreen();
        },
        Qt::QueuedConnection);
}

void CVideoPlayWnd::SetZoom(int zoom) {
    std::lock_guard<std::mutex> render(renderLock_);
    renderer_.Release();
    zoom_.store(zoom);
}

void CVideoPlayWnd::OnNormalSize() {
    if (fullScreen_.load()) ToggleFullScreen();
    const bool unchanged = zoom_.load() == 100 && !fit_.load();
    fit_.store(false);
    if (!unchanged) SetZoom(100);
    if (seams_.floatBar && bar_.isFloating())
        seams_.floatBar(bar_, QSize(frameWidth_.load() + 10, frameHeight_.load() + 45));
}

void CVideoPlayWnd::OnDoubleSize() {
    if (fullScreen_.load()) ToggleFullScreen();
    fit_.store(false);
    SetZoom(200);
    if (seams_.floatBar && bar_.isFloating())
        seams_.floatBar(bar_, QSize(2 * frameWidth_.load() + 10, 2 * frameHeight_.load() + 45));
}

void CVideoPlayWnd::OnFitToWindow() {
    if (fullScreen_.load()) ToggleFullScreen();
    if (fit_.load()) {
        OnNormalSize();
        return;
    }
    fit_.store(true);
    SetZoom(100);
}

void CVideoPlayWnd::OnFloatWindow() {
    if (!seams_.floatBar) return;
    const QRect r = DisplayRect();
    seams_.floatBar(bar_, bar_.isFloating() ? QSize() : QSize(r.width() + 10, r.height() + 35));
}

void CVideoPlayWnd::ToggleFullScreen() {
    const bool entering = !fullScreen_.load();
    if (entering && !active_.load()) return;
    CVideoPlayWnd* holder = g_slotA.load();
    if (entering && holder && holder != this && settings_.monitorIndex <= 1) return;
    switching_.store(true);
    // What the frame does with its bars, done once the render lock is left.
    enum class Bars { kNone, kFloat, kFloatKeepState, kDock, kDockThenFloat } bars = Bars::kNone;
    bool hideBar = false;
    bool showBar = false;
    {
        std::lock_guard<std::mutex> render(renderLock_);
        renderer_.Release();
        if (entering) {
            if (frameWidth_.load() < 1 || frameHeight_.load() < 1) {
                switching_.store(false);
                return;
            }
            std::vector<QRect> screens;
            if (seams_.screens) screens = seams_.screens();
            if (screens.empty())
                for (QScreen* s : QGuiApplication::screens())
                    screens.push_back(s->geometry());
            int index = holder && holder != this ? 1 : settings_.monitorIndex;
            // A monitor that does not exist: the first one, whatever its size.
            if (index < 1 || index > static_cast<int>(screens.size())) index = 1;
            const QRect monitor = screens.empty() ? QRect(0, 0, 640, 480)
                                                  : screens[static_cast<std::size_t>(index - 1)];
            if (renderer_.InitForMonitor(monitor, frameWidth_.load(), frameHeight_.load())) {
                cover_->setGeometry(monitor);
                coverPicture_->setGeometry(QRect(QPoint(0, 0), monitor.size()));
                cover_->show();
                cover_->raise();
                cover_->setFocus();
                fullScreen_.store(true);
                CVideoPlayWnd* expected = nullptr;
                if (!g_slotA.compare_exchange_strong(expected, this)) g_slotB.store(true);
                hideBar = bar_.isFloating();
                const bool pairHolder = g_slotA.load() == this && g_slotB.load();
                if (settings_.floatOtherVideo && (index == 1 || pairHolder))
                    bars = pairHolder ? Bars::kFloatKeepState : Bars::kFloat;
            } else {
                cover_->hide();
            }
        } else {
            cover_->hide();
            fullScreen_.store(false);
            const bool holdsA = g_slotA.load() == this;
            const bool pairHolder = holdsA && g_slotB.load();
            if (!(settings_.monitorIndex != 1 && holdsA)) bars = Bars::kDock;
            showBar = bar_.isHidden();
            if (pairHolder)
                bars = bars == Bars::kDock ? Bars::kDockThenFloat : Bars::kFloatKeepState;
            if (holdsA)
                g_slotA.store(nullptr);
            else
                g_slotB.store(false);
        }
    }
    switching_.store(false);
    if (hideBar) bar_.hide();
    if (bars == Bars::kDock || bars == Bars::kDockThenFloat)
        if (seams_.enableBarDocking) seams_.enableBarDocking();
    if (showBar) bar_.show();
    if (bars == Bars::kFloat || bars == Bars::kFloatKeepState || bars == Bars::kDockThenFloat)
        if (seams_.floatVideoBars) seams_.floatVideoBars(bars == Bars::kFloat);
}

void CVideoPlayWnd::OnCommand(int id) {
    switch (id) {
        case kCmdNormalSize:
            OnNormalSize();
            break;
        case kCmdDoubleSize:
            OnDoubleSize();
            break;
        case kCmdFullScreen:
            ToggleFullScreen();
            break;
        case kCmdFitToWindow:
            OnFitToWindow();
            break;
        case kCmdFloatWindow:
            OnFloatWindow();
            break;
        case kCmdStopView:
            bar_.CloseVideo();  // the bar's close handler stops the view
            break;
        default:
            break;
    }
}

LRESULT CVideoPlayWnd::OnWindowMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_LBUTTONDOWN && wParam == CCoverDlg::kNoticeWParam) {
        if (fullScreen_.load()) ToggleFullScreen();
    } else if (message == WM_COMMAND) {
        OnCommand(LoWord(wParam));
    }
    return 0;
}

std::vector<PlayMenuItem> CVideoPlayWnd::MenuItems(const PlayMenuState& st) {
    const bool plain = !st.fit && !st.fullScreen;
    // Zoom and fit draw through a renderer bound to one monitor.
    const bool oneMonitor = !st.spansMonitors;
    const bool fullAllowed = st.fullScreen || !(st.otherHoldsSlotA && st.monitorIndex <= 1);
    return {
        {kCmdNormalSize, "Original size", st.zoom == 100 && plain, true},
        {kCmdDoubleSize, "Double size", st.zoom == 200 && plain, oneMonitor},
        {kCmdFullScreen, "Full screen", st.fullScreen, fullAllowed},
        {kCmdFitToWindow, "Fit to window", st.fit && !st.fullScreen, oneMonitor},
        {0, nullptr, false, false},
        {kCmdFloatWindow, "Float window", st.floatableBar && st.barFloats, st.floatableBar},
        {0, nullptr, false, false},
        {kCmdStopView, "Stop view video", false, true},
    };
}

PlayMenuState CVideoPlayWnd::MenuState() const {
    PlayMenuState st;
    st.fullScreen = fullScreen_.load();
    st.zoom = zoom_.load();
    st.fit = fit_.load();
    CVideoPlayWnd* holder = g_slotA.load();
    st.otherHoldsSlotA = holder != nullptr && holder != this;
    st.monitorIndex = settings_.monitorIndex;
    const QWidget* pic = bar_.PictureWidget();
    const QWidget* where = pic ? pic : &bar_;
    const QPoint topLeft = where->mapToGlobal(QPoint(0, 0));
    const QPoint bottomRight = where->mapToGlobal(QPoint(where->width() - 1, where->height() - 1));
    st.spansMonitors = QGuiApplication::screenAt(topLeft) != QGuiApplication::screenAt(bottomRight);
    st.floatableBar = static_cast<bool>(seams_.floatBar);
    st.barFloats = bar_.isFloating();
    return st;
}

void CVideoPlayWnd::ShowContextMenu(const QPoint& pos) {
    QMenu menu;
    for (const PlayMenuItem& item : MenuItems(MenuState())) {
        if (item.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(LangQString(item.text));
        a->setCheckable(true);
        a->setChecked(item.checked);
        a->setEnabled(item.enabled);
        const int id = item.id;
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    menu.exec(pos);
}

bool CVideoPlayWnd::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize: {
            const QSize s = static_cast<QResizeEvent*>(event)->size();
            clientWidth_.store(s.width());
            clientHeight_.store(s.height());
            break;
        }
        case QEvent::MouseButtonDblClick:
            if (!fullScreen_.load()) {
                ToggleFullScreen();
                return true;
            }
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            if (fullScreen_.load() &&
                (event->type() == QEvent::KeyPress ||
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)) {
                ToggleFullScreen();
                return true;
            }
            break;
        case QEvent::ContextMenu:
            if (active_.load()) {
                ShowContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void CVideoPlayWnd::OnStatsTimer() {
    const unsigned frames = periodFrames_.exchange(0);
    const unsigned long long bytes = periodBytes_.exchange(0);
    if (!settings_.tooltip || !active_.load()) return;
    // Real rates: frames and bits per second over the period.
    const int fps = static_cast<int>(frames * 1000ULL / kStatsPeriodMs);
    const int kbps = static_cast<int>(bytes * 8ULL / kStatsPeriodMs);
    tipText_ = QString::asprintf(tipFormat_.toUtf8().constData(), fps, kbps, frameWidth_.load(),
                                 frameHeight_.load());
    if (QWidget* pic = bar_.PictureWidget()) pic->setToolTip(tipText_);
}

void CVideoPlayWnd::OnAutoStopTimer() {
    const bool minimised = seams_.frameMinimised && seams_.frameMinimised();
    if (flowing_ && bar_.isHidden() && !minimised && !fullScreen_.load() && active_.load()) {
        if (seams_.removeMonitored) seams_.removeMonitored(source_.load());
        StopView();
    }
    if (timerPhase_) {
        flowing_ = receivedSinceCheck_.exchange(false);
    } else if (flowing_ && !receivedSinceCheck_.load() && autoStop_ && active_.load()) {
        if (seams_.removeMonitored) seams_.removeMonitored(source_.load());
        StopView();
    }
    timerPhase_ = !timerPhase_;
}
