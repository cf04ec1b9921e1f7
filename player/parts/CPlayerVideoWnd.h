// The player's video window: one per video bar (channel 0 in the "Video" bar, 1 … 8 in the
// channel bars). It follows one sender (the first frame's source id) until it has been idle
// for kIdleMs, queues the frames it is given (at most kMaxQueuedFrames, the oldest dropped),
// decodes them on its own thread with the shared video decoders (codec 0 H.263+, 1 MS-MPEG4 v2,
// 5 JPEG), paces their display by the arrival rate, and draws each picture unscaled in the
// centre. Full screen is a frameless window over the monitor MonitorIndex names, with the
// picture scaled to fit.
//
// PutFrame may be called on any thread; everything else on the interface thread. The decode
// thread never touches a widget: it hands the picture over under the picture lock and queues a
// repaint.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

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
#include "media/CVideoCodec.h"
#include "player/parts/PlayerSeams.h"

class QTimer;
class VideoStreamDecoder;

class CPlayerVideoWnd : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kIdleMs = 3000;
    static constexpr int kMaxQueuedFrames = 60;
    // Above this many queued frames, every pass decodes this many more without showing them.
    static constexpr int kBacklogFrames = 20;
    static constexpr int kBacklogExtraFrames = 3;
    static constexpr int kMaxPacingWaitMs = 199;
    static constexpr int kPacingLeadMs = 5;

    using Clock = std::chrono::steady_clock;

    explicit CPlayerVideoWnd(QWidget* parent = nullptr, VideoCodecSettings codec = {});
    ~CPlayerVideoWnd() override;

    // One VIDEO_FRAME body from sourceId. Dropped: shorter than 5 bytes, a picture side of 0
    // or above 4096, another sender while this one is followed.
    void PutFrame(const BYTE* frame, int length, DWORD sourceId);
    // Back to idle: the queue is emptied, the decoders and the pacing start again, full screen
    // is left.
    void Reset();
    void ToggleFullScreen();

    // The picture file shown while idle ([VideoBmp] FileName); empty: black.
    void SetIdlePicture(const QString& path);
    // [Display] MonitorIndex, read when full screen is entered (1 first monitor, 2 second).
    void SetMonitorIndexSource(std::function<int()> source) { monitorIndex_ = std::move(source); }
    // Told when this window enters (true) or leaves (false) full screen: the frame floats or
    // restores its bars.
    void SetFullScreenHook(std::function<void(bool)> hook) { fullScreenHook_ = std::move(hook); }
    // The frame's voice level strip and the like: told whenever the window laid itself out
    // again.
    void SetLayoutHook(std::function<void()> hook) { layoutHook_ = std::move(hook); }

    // The seams above and whether they are filled.
    void ListSeams(PlayerSeams& out, const std::string& part) const {
        AddSeam(out, part, "monitorIndex_", monitorIndex_);
        AddSeam(out, part, "fullScreenHook_", fullScreenHook_);
        AddSeam(out, part, "layoutHook_", layoutHook_);
    }

    bool IsActive() const;
    DWORD SourceId() const;
    int PictureWidth() const;
    int PictureHeight() const;
    bool IsFullScreen() const { return fullScreen_; }
    int QueuedFrames() const;
    int IntervalMs() const;
    // Pictures decoded and handed to the display (tests, statistics).
    int ShownPictures() const;
    // Frames decoded without being shown while a backlog was worked off (statistics).
    int BacklogFramesDecoded() const { return backlogDecoded_.load(); }
    // Holds the decode thread before its next decode while the lock lives (tests build a
    // backlog with it).
    std::unique_lock<std::mutex> HoldDecoding() {
        return std::unique_lock<std::mutex>(decodeLock_);
    }
    // The last picture shown (a copy).
    QImage LastPicture() const;
    // The window that entered full screen first, null when none.
    static CPlayerVideoWnd* FullScreenWindow();
    // The full-screen window's widget (tests).
    QWidget* FullScreenSurface() const { return fullScreenSurface_.data(); }

    // The idle check of the 3-second timer (tests call it to skip the wait).
    void OnIdleTick();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    struct Frame {
        std::vector<BYTE> bytes;
    };
    void DecodeLoop();
    // Under the decode lock.
    void SetPictureSize(int codec, int width, int height);
    void ShowPicture(const std::vector<BYTE>& rgb, int width, int height);
    void EnterFullScreen();
    void LeaveFullScreen();

    VideoCodecSettings codecSettings_;
    std::unique_ptr<VideoStreamDecoder> decoder_;  // decode thread, under decodeLock_

    mutable std::mutex queueLock_;
    std::condition_variable frameEvent_;
    std::deque<Frame> queue_;
    bool active_ = false;
    DWORD source_ = 0;
    bool arrived_ = false;
    bool pacingRunning_ = false;
    Clock::time_point pacingStart_;
    long long pacingCount_ = 0;
    int intervalMs_ = 0;
    bool running_ = true;

    std::mutex decodeLock_;
    int width_ = 0;
    int height_ = 0;
    int lastCodec_ = -1;
    std::vector<BYTE> rgb_;
    bool haveBuffer_ = false;
    Clock::time_point lastDisplay_;

    mutable std::mutex pictureLock_;
    QImage picture_;
    bool firstShown_ = false;
    int shown_ = 0;
    std::atomic<int> backlogDecoded_{0};

    QImage idle_;
    QTimer* idleTimer_ = nullptr;
    std::function<int()> monitorIndex_;
    std::function<void(bool)> fullScreenHook_;
    std::function<void()> layoutHook_;
    bool fullScreen_ = false;
    QPointer<QWidget> fullScreenSurface_;

    std::thread thread_;
};
