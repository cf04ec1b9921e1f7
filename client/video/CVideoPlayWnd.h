// The receiving end of camera video for one remote video bar: frames of one member are checked
// and queued on the receiving thread, decoded by this window's own decoders on its decode
// thread, paced by the arrival rate (or by the voice queue, SetPlayTime), and drawn through the
// bar's picture (CRVideoBar::SetVideoImage). Display modes: 100 %, 200 %, fit, full screen on
// the monitor of [Display] MonitorIndex (a cover window), float the bar, stop.
//
// Threads: PutFrame, SetSource and SetPlayTime on any thread; the decode thread; everything
// else on the interface thread. Locks: the decode lock (one frame's decode and draw, never the
// pacing sleep), then the queue lock. Mode changes the decode thread starts are posted to the
// interface thread.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "media/CDDrawRenderer.h"
#include "media/CVideoCodec.h"
#include "platform/WindowMessages.h"

class CRVideoBar;
class CCoverDlg;
class VideoStreamDecoder;
class QWidget;

// What a play window asks of the frame: the view requests and the member list's viewed mark.
struct VideoViewSeams {
    // Sends the VIDEO_VIEW_REQUEST to a member (and registers him as a UDP peer).
    std::function<void(DWORD member)> sendViewRequest;
    // Tells a member to stop sending (0x01340E00) and forgets him as a UDP peer.
    std::function<void(DWORD member)> sendViewStop;
    // The auto-stop dropped a member: the frame forgets him as monitored.
    std::function<void(DWORD member)> removeMonitored;
    // The frame is minimised (auto-stop leaves minimised frames alone).
    std::function<bool()> frameMinimised;
    // Float or dock the bar.
    std::function<void(CRVideoBar& bar, QSize floatingSize)> floatBar;
    // The screens for full screen (index 1 = the first); tests inject theirs.
    std::function<std::vector<QRect>()> screens;
    // Full screen on the frame's monitor floats the other video bars (the frame saves its bar
    // state first when asked) and hides its panes; leaving docks them again.
    std::function<void(bool saveState)> floatVideoBars;
    std::function<void()> enableBarDocking;
};

struct VideoPlaySettings {
    int rcvBufSize = 12;   // [Format] RcvBufSize
    bool tooltip = true;   // [Option] VideoTooltip
    int monitorIndex = 1;  // [Display] MonitorIndex
    bool floatOtherVideo = true;
    VideoCodecSettings codecSettings;
};

// What the context menu's items show: the window's state and where it stands.
struct PlayMenuState {
    bool fullScreen = false;
    int zoom = 100;
    bool fit = false;
    bool otherHoldsSlotA = false;  // another window is in full screen on the first slot
    int monitorIndex = 1;          // [Display] MonitorIndex
    bool spansMonitors = false;    // top-left and bottom-right corners on different monitors
    bool floatableBar = false;     // the window sits in a bar the frame floats and docks
    bool barFloats = false;
};

struct PlayMenuItem {
    int id;            // 0: separator
    const char* text;  // English; translated as the menu opens
    bool checked;
    bool enabled;
};

class CVideoPlayWnd : public QObject, public MessageTarget {
    Q_OBJECT

  public:
    static constexpr DWORD kAnySender = 0xFFFFFFFF;
    // The queue never holds more than this; the oldest frame makes room.
    static constexpr std::size_t kMaxQueuedFrames = 60;
    static constexpr int kAutoStopPeriodMs = 6000;
    static constexpr int kStatsPeriodMs = 2000;
    static constexpr int kMinSleepMs = 5;
    static constexpr int kMaxSleepMs = 200;
    // Menu commands.
    static constexpr int kCmdDoubleSize = 32902;
    static constexpr int kCmdNormalSize = 32903;
    static constexpr int kCmdFullScreen = 32904;
    static constexpr int kCmdFloatWindow = 32905;
    static constexpr int kCmdFitToWindow = 32906;
    static constexpr int kCmdStopView = 32891;

    CVideoPlayWnd(CRVideoBar& bar, VideoPlaySettings settings, VideoViewSeams seams,
                  QObject* parent = nullptr);
    ~CVideoPlayWnd() override;
    CVideoPlayWnd(const CVideoPlayWnd&) = delete;
    CVideoPlayWnd& operator=(const CVideoPlayWnd&) = delete;

    BOOL PutFrame(const BYTE* body, int len, DWORD sender);
    void SetSource(BOOL active, DWORD id, int stream);
    BOOL IsActive() const { return active_.load() ? TRUE : FALSE; }
    DWORD SourceId() const { return source_.load(); }
    int Stream() const { return stream_.load(); }
    void StartView(DWORD member, BOOL sendRequest);
    void StopView();
    void ResetView();
    void SetPlayTime(int totalMs);
    void ClearQueue();
    void SetAutoStop(bool on) { autoStop_ = on; }
    // Every picture drawn, on the decode thread, with the time its frame left the queue
    // (latency measurements). Set before frames arrive.
    using PictureTap = std::function<void(std::span<const BYTE> picture, int width, int height,
                                          std::chrono::steady_clock::time_point dequeued)>;
    void SetPictureTap(PictureTap tap) { pictureTap_ = std::move(tap); }
    void SetRotation(bool on) { rotation_ = on; }
    bool Rotation() const { return rotation_; }

    // Display modes.
    void OnNormalSize();
    void OnDoubleSize();
    void OnFitToWindow();
    void OnFloatWindow();
    void ToggleFullScreen();
    void SetZoom(int zoom);
    bool IsFullScreen() const { return fullScreen_.load(); }
    int Zoom() const { return zoom_.load(); }
    bool Fit() const { return fit_.load(); }
    void OnCommand(int id);
    // The context menu's items, in order, with their tick and enabled state.
    static std::vector<PlayMenuItem> MenuItems(const PlayMenuState& state);
    PlayMenuState MenuState() const;

    // What tests look at.
    int FrameInterval() const { return interval_.load(); }
    int QueuedFrames() const;
    int PerFrameTime() const;
    int PlayBudget() const;
    unsigned PicturesShown() const { return shown_.load(); }
    QString ToolTipText() const { return tipText_; }
    QRect DisplayRect() const;
    CRVideoBar& Bar() { return bar_; }
    // The pacing rule: the sleep after a frame (ms; 0 = none).
    static int PaceSleep(int computedMs);
    // The interval after one arrival with n frames queued.
    static int AdaptInterval(int interval, int queued, int rcvBufSize);
    void OnStatsTimer();
    void OnAutoStopTimer();

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Frame {
        std::vector<BYTE> body;
    };
    void DecodeLoop();
    void DrawPicture(int width, int height);
    void LeaveFullScreenLater();
    void ShowContextMenu(const QPoint& globalPos);

    CRVideoBar& bar_;
    VideoPlaySettings settings_;
    VideoViewSeams seams_;
    std::atomic<DWORD> source_{0};
    std::atomic<int> stream_{0};
    std::atomic<bool> active_{false};
    bool rotation_ = false;
    bool autoStop_ = true;

    mutable std::mutex queueLock_;
    std::condition_variable queueReady_;
    std::deque<Frame> queue_;  // guarded by queueLock_
    int perFrameTime_ = 0;     // guarded by queueLock_
    int playBudget_ = 0;       // guarded by queueLock_
    std::atomic<int> interval_{0};
    std::atomic<bool> receiving_{false};
    std::chrono::steady_clock::time_point firstArrival_;
    unsigned arrivals_ = 0;  // guarded by queueLock_
    std::atomic<unsigned> periodFrames_{0};
    std::atomic<unsigned long long> periodBytes_{0};
    std::atomic<bool> receivedSinceCheck_{false};
    bool flowing_ = false;
    bool timerPhase_ = true;

    std::mutex decodeLock_;
    std::unique_ptr<VideoStreamDecoder> decoder_;  // the decode thread's
    std::vector<BYTE> picture_;
    std::atomic<int> frameWidth_{0};
    std::atomic<int> frameHeight_{0};
    std::atomic<unsigned> shown_{0};
    std::atomic<bool> pictureShown_{false};

    std::mutex renderLock_;
    CDDrawRenderer renderer_;  // guarded by renderLock_
    std::atomic<int> zoom_{100};
    std::atomic<bool> fit_{false};
    std::atomic<bool> fullScreen_{false};
    std::atomic<bool> switching_{false};
    std::atomic<int> clientWidth_{0};
    std::atomic<int> clientHeight_{0};
    std::unique_ptr<CCoverDlg> cover_;
    QWidget* coverPicture_ = nullptr;

    PictureTap pictureTap_;
    std::atomic<bool> running_{true};
    std::thread decodeThread_;
    QTimer statsTimer_;
    QTimer autoStopTimer_;
    QString tipFormat_;
    QString tipText_;
};
