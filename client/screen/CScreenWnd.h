// The screen page: shows the screen a member casts. Received frames are queued (a bounded
// queue: when frames come faster than they are decoded, waiting frames that a newer one draws
// over entirely give way to it, and only what still finds no room is dropped) to the window's
// decode thread, which decodes them band by band into a back buffer as large as the caster's cast
// area (plus room for the pointer); the window's lock, which painting takes, is held only to
// copy each band in. Repaints are gathered: one queued call to the interface thread at a time
// carries every changed rectangle. The picture is shown 1:1 with scroll bars, or stretched to fit
// with its aspect kept; the caster's pointer is drawn over it. While the viewer controls the
// caster, his mouse and keys go back as REMOTE_INPUT through the input sink.
//
// Threads: OnScreenData, OnPlayerScreenData, SetRemoteSize, OnCursorData and OnBoardData on
// any thread; everything else on the interface thread.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "screen/ScreenFrameDecoder.h"
#include "screen/ScreenMessages.h"
#include "shell/CScrollWnd.h"

// What draws the caster's annotations over the picture (built elsewhere); the window hands it
// the picture and the commands and lets it paint while it is shown.
class ScreenAnnotationLayer {
  public:
    virtual ~ScreenAnnotationLayer() = default;
    virtual void SetBackground(const QImage& picture, QSize remote) = 0;
    virtual void DrawCommand(std::span<const BYTE> command) = 0;
    virtual void PaintTo(QPainter& painter, const QRect& target) = 0;
};

class CScreenWnd : public CScrollWnd {
    Q_OBJECT
  public:
    static constexpr int kPointerRoom = 50;  // the back buffer's margin right and below
    static constexpr BYTE kAnnotationEnded = 26;
    static constexpr UINT kCmdFullView = 32798;
    // Frames waiting for the decode thread: at most this many, and more than one only while
    // they hold fewer bytes than kMaxQueuedBytes and restore fewer pixels than
    // kMaxQueuedPixels together. A whole picture comes as many small frames, each only the
    // blocks it changes, so the bounds leave room for the largest picture twice over in small
    // frames; what they refuse is work beyond that (the same picture sent again and again).
    static constexpr std::size_t kMaxQueuedFrames = 4096;
    static constexpr std::size_t kMaxQueuedBytes = 8u * 1024 * 1024;
    static constexpr long long kMaxQueuedPixels = 2 * screen::kMaxAreaPixels;
    // Waiting frames a newer one is tested against block by block, at most, when the queue is
    // full (a frame has up to 255 blocks).
    static constexpr int kMaxCoverTests = 256;

    explicit CScreenWnd(QWidget* parent = nullptr, QSize localScreen = QSize(1024, 768));
    ~CScreenWnd() override;

    // ---- any thread ----
    // A received frame: checked (a frame refused by ParseScreenFrame is dropped at once) and
    // queued to the decode thread. When the queue is full, the waiting frames of the same area
    // whose blocks all lie under this frame's blocks are taken out (superseded: nothing of them
    // would be seen); when that leaves no room, this frame is dropped.
    void OnScreenData(std::span<const BYTE> body);
    // The course player's entry of a screen frame, decoded on the calling thread (the player's
    // reader waits for it): the cast size in the frame is applied first (SetRemoteSize), then
    // the frame is decoded into the back buffer and the changed area and the pointer repainted.
    // A frame whose size is refused is dropped.
    void OnPlayerScreenData(std::span<const BYTE> body);
    // The cast size: nothing when it is the one held; otherwise the back buffer becomes a
    // black one of that size and the scroll sizes follow. Sizes that screen::AreaTaken refuses
    // are refused (false). The display's own mode is never changed for it: full
    // view scales the picture instead.
    bool SetRemoteSize(int width, int height);
    void OnCursorData(std::span<const BYTE> body);
    void OnBoardData(std::span<const BYTE> command);
    // Waits until every queued frame is decoded (false when timeoutMs passed first).
    bool WaitForFrames(int timeoutMs) const;
    // Frames dropped because the queue was full, waiting frames superseded by a newer one,
    // frames decoded, repaints queued to the interface thread, and the largest working buffer
    // of the decoder (bytes).
    int FramesDropped() const { return framesDropped_.load(); }
    int FramesSuperseded() const { return framesSuperseded_.load(); }
    int FramesDecoded() const { return framesDecoded_.load(); }
    int RepaintsQueued() const { return repaintsQueued_.load(); }
    std::size_t LargestDecodeBuffer() const;

    // ---- interface thread ----
    // Starts controlling a member: his id goes to the hooks (tool strip, peer registration).
    void WatchUser(DWORD member);
    // Stops controlling; held keys and buttons are let go at the caster by the input sink.
    void Reset();
    // Clears the receive state (a new broadcast starts from black): waits for the frame being
    // decoded, and no frame received before is drawn after it.
    void ClearPicture();
    void SetFullScreen(bool full);
    void ToggleFitToWindow();
    bool FitToWindow() const { return fit_; }
    bool FullScreen() const { return full_; }
    bool Controlling() const { return controlling_.load(); }
    DWORD WatchedMember() const { return watched_.load(); }
    QSize RemoteSize() const;
    // The part of the client area the picture takes while fitting.
    QRect FittedRect() const;
    // A copy of the picture (the cast area), for tests and the annotation layer.
    QImage Picture() const;
    QPoint CursorPosition() const;

    // Where the viewer's input goes (kind, message); called only while controlling.
    void SetInputSink(std::function<void(BYTE kind, const screen::WireMsg& msg)> sink) {
        inputSink_ = std::move(sink);
    }
    // Commands the window gives the frame (the full-view toggle).
    void SetCommandSink(std::function<void(UINT id)> sink) { commandSink_ = std::move(sink); }
    // Control started (member) and ended; the tool strip and the peer registration follow.
    void SetWatchHooks(std::function<void(DWORD member)> watch, std::function<void()> reset) {
        watchHook_ = std::move(watch);
        resetHook_ = std::move(reset);
    }
    void SetAnnotationLayer(ScreenAnnotationLayer* layer);
    bool AnnotationShown() const;

    // The message of a key press or release (key down 0x0100 / up 0x0101, virtual-key code in
    // wParam); false for keys with no code and for Alt+F4, which is never sent.
    static bool KeyMessage(const QKeyEvent& event, bool down, screen::WireMsg* msg);
    // Sends a key event as remote input while controlling (the view's key hook).
    void SendKey(const QKeyEvent& event);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void SendMouse(DWORD message, const QPoint& client);
    void SendInput(BYTE kind, const screen::WireMsg& msg);
    // Client rectangle of a remote rectangle (scroll or fit); interface thread only.
    QRect ClientRectOf(const QRect& remote) const;
    void UpdateScrollSizes();
    void QueueRepaint(const QRect& remote, bool sizeChanged);
    // SetRemoteSize with decodeLock_ held; changed tells whether the buffer was replaced.
    bool SetRemoteSizeDecoding(int width, int height, bool* changed);
    // Decodes one frame into the back buffer (with decodeLock_); false when it is refused, or
    // when clears is given and the picture was cleared since (clears_ differs).
    bool DecodeFrame(std::span<const BYTE> body, std::optional<std::uint64_t> clears);
    void DecodeThread();

    // Decoding: one frame at a time, and size changes (the back buffer replaced); held while
    // a frame is decoded, never by painting.
    mutable std::mutex decodeLock_;
    screen::ScreenFrameDecoder decoder_;
    // The queue of received frames and the decode thread.
    mutable std::mutex queueLock_;
    mutable std::condition_variable queueChanged_;
    struct QueuedFrame {
        std::vector<BYTE> body;
        long long pixels = 0;  // what its blocks restore
        QSize area;            // the cast area it is drawn in
        QRegion places;        // where its blocks go
    };
    std::deque<QueuedFrame> queue_;
    std::size_t queuedBytes_ = 0;
    long long queuedPixels_ = 0;
    bool decoding_ = false;
    bool stopping_ = false;
    std::thread decodeThread_;
    // How often the picture was cleared (raised with decodeLock_ and queueLock_ held).
    std::atomic<std::uint64_t> clears_{0};
    std::atomic<int> framesDropped_{0};
    std::atomic<int> framesSuperseded_{0};
    std::atomic<int> framesDecoded_{0};
    // Repaints gathered until the queued call runs.
    std::mutex repaintLock_;
    QRect repaintRect_;
    bool repaintAll_ = false;
    std::atomic<bool> repaintQueued_{false};
    std::atomic<int> repaintsQueued_{0};

    mutable std::mutex lock_;  // the back buffer, remote size, pointer (painting takes it)
    QImage back_;
    QSize remote_;
    QPoint cursor_{-1, -1};
    bool annotationShown_ = false;
    ScreenAnnotationLayer* annotation_ = nullptr;

    bool fit_ = false;
    bool full_ = false;
    // Read by the receiving threads (cursor messages), written on the interface thread.
    std::atomic<bool> controlling_{false};
    std::atomic<DWORD> watched_{0xFFFFFFFF};
    std::function<void(BYTE, const screen::WireMsg&)> inputSink_;
    std::function<void(UINT)> commandSink_;
    std::function<void(DWORD)> watchHook_;
    std::function<void()> resetHook_;
};
