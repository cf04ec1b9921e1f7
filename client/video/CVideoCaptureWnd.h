// The own camera's window: a live preview of the capture device and the cast of its pictures,
// encoded on an encode thread and sent on a send thread, through the server to this member's
// group of receivers (own id << 8) or straight to one viewer who asked for it.
//
// Threads: the capture thread puts pictures into the bounded raw queue; the encode thread takes
// them at the configured rate into the bounded queue of whole messages; the send thread sends
// them. Every wait is a condition wait; stopping clears the flag, wakes both and joins them.
// Start, stop and the receivers change on the interface thread only.
#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "media/CVideoCodec.h"

class CVideoCapture;
class VideoCastTransport;
class VideoStreamEncoder;

struct VideoCastSettings {
    int codec = 1;     // [Format] VideoCompressionStyle
    int fps = 10;      // VideoFPS
    int quality = 50;  // VideoQuality
    int width = 176;   // VideoWidth
    int height = 144;  // VideoHeight
    int driver = 0;    // VideoDriver
    int compressBufSize = 5;
    int bandwidthKbps = 0;   // VideoBandWidth
    bool mediaByUdp = true;  // [NETWORK] SendProtocol non-zero
    bool tooltip = true;     // [Option] VideoTooltip
    VideoCodecSettings codecSettings;
};

class CVideoCaptureWnd : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kModeGroup = 2;
    static constexpr int kModeDirect = 0;
    static constexpr int kStatsPeriodMs = 2000;
    static constexpr int kLinkRetryMs = 10;
    // Messages bigger than this are not sent (receivers drop them anyway).
    static constexpr std::size_t kMaxBody = 1024000;

    CVideoCaptureWnd(VideoCastTransport& transport, QWidget* parent = nullptr);
    ~CVideoCaptureWnd() override;

    // The settings the next OpenDevice copies.
    void SetSettings(const VideoCastSettings& settings);
    // Every captured picture, first thing on the capture thread (latency measurements).
    void SetCaptureTap(std::function<void(std::span<const BYTE> picture)> tap) {
        captureTap_ = std::move(tap);
    }
    // The camera's context menu: "Preview video" (32789) and "Ban view video" (32813) go to
    // this handler (the frame's commands).
    void SetMenuHandler(std::function<void(int command)> handler) {
        menuHandler_ = std::move(handler);
    }
    static constexpr int kCmdPreview = 32789;
    static constexpr int kCmdBanView = 32813;
    // Error texts go here (the caller's message box); none: dropped.
    void SetErrorSink(std::function<void(const QString& text)> sink) { error_ = std::move(sink); }
    // What the window shows while the device is closed (the skin's video-bar picture),
    // stretched over the window; none: black.
    void SetIdlePicture(const QImage& picture);

    BOOL OpenDevice(BOOL startCodec);
    BOOL CloseDevice(BOOL stopCast);
    BOOL IsDeviceOpen() const { return deviceOpen_ ? TRUE : FALSE; }
    BOOL StartCastToUsers(std::vector<DWORD> members);
    BOOL StartCastViaServer(DWORD member);
    BOOL StartCastToUser(DWORD member);
    void SetViewerAddress(DWORD ip, WORD port);
    void AddReceiver(DWORD member);
    // 0xFFFFFFFF: every receiver.
    void RemoveReceiver(DWORD member);
    void ToggleSuspend();
    void StopCast();
    // The compressor's next key frame comes within this many frames (a newcomer).
    void KeyFrameSoon(int frames);
    BOOL IsCasting() const;
    BOOL IsCastOpen() const { return castOpen_ ? TRUE : FALSE; }
    BOOL IsSuspended() const { return banned_.load() ? TRUE : FALSE; }
    std::vector<DWORD> Receivers() const;
    // The picture size, or 320 × 240 while none.
    QSize GetPreferredSize() const;

    // What tests and benches look at.
    unsigned FramesSent() const { return framesSent_.load(); }
    unsigned long long BytesSent() const { return bytesSent_.load(); }
    QString ToolTipText() const { return tipText_; }
    // The statistics tick (timer, every 2 s): the tool tip shows real rates.
    void OnStatsTimer();
    // The capture callback (capture thread; public for tests that feed pictures).
    void OnCaptureFrame(std::span<const BYTE> picture);
    // The tool tip text for counts over a period (frames, bytes, ms).
    static QString StatsText(const QString& format, unsigned frames, unsigned long long bytes,
                             int periodMs, int width, int height, int receivers);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    bool StartThreads(bool wantTcp, DWORD linkIp, WORD linkPort);
    void StopThreads();
    // A class cast is open or a viewer is served.
    bool HasCast() const;
    void EncodeLoop();
    void SendLoop();
    bool Send(const std::vector<BYTE>& message, std::size_t headerSize);
    void Fail(const char* text);

    VideoCastTransport& transport_;
    VideoCastSettings next_;
    VideoCastSettings s_;  // copied at open; read by the threads while they run
    std::function<void(const QString&)> error_;
    std::function<void(std::span<const BYTE>)> captureTap_;
    std::function<void(int)> menuHandler_;
    std::unique_ptr<CVideoCapture> capture_;
    std::unique_ptr<VideoStreamEncoder> encoder_;
    bool deviceOpen_ = false;
    bool castOpen_ = false;
    bool groupExists_ = false;
    bool linksOpen_ = false;
    std::atomic<bool> banned_{false};
    std::atomic<int> mode_{kModeGroup};
    mutable std::mutex receiversLock_;
    std::vector<DWORD> receivers_;
    std::atomic<int> receiverCount_{0};
    std::atomic<bool> classCast_{false};
    DWORD viewer_ = 0;
    std::atomic<DWORD> viewerIp_{0};
    std::atomic<WORD> viewerUdpPort_{0};
    DWORD viewerTcpIp_ = 0;
    std::atomic<WORD> viewerTcpPort_{0};

    // Threads.
    std::atomic<bool> running_{false};
    std::thread encodeThread_;
    std::thread sendThread_;
    std::mutex rawLock_;
    std::condition_variable rawReady_;
    std::deque<std::vector<BYTE>> raw_;
    std::mutex encodedLock_;
    std::condition_variable encodedReady_;
    struct Message {
        std::vector<BYTE> bytes;
        std::size_t headerSize = 0;
    };
    std::deque<Message> encoded_;

    // Statistics.
    std::atomic<unsigned> framesSent_{0};
    std::atomic<unsigned long long> bytesSent_{0};
    std::atomic<unsigned> periodFrames_{0};
    std::atomic<unsigned long long> periodBytes_{0};
    QTimer statsTimer_;
    QString tipFormat_;
    QString tipText_;

    // The preview.
    mutable std::mutex previewLock_;
    QImage preview_;
    QImage idle_;  // interface thread
    std::atomic<bool> repaintQueued_{false};
};
