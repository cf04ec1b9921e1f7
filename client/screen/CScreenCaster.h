// The screen broadcast sender. A capture thread asks the grabber base for the blocks of the
// cast area that changed, codes them into a SCREEN_FRAME in one of two slots; a send thread
// sends each filled slot, whole or block by block, by UDP to the server's screen port (or a
// peer), or on a screen TCP link, and in group mode also on the class multicast group while
// this member relays; a cursor thread sends the pointer when it moves. Every frame and cursor
// message sent is handed to the recorder hook.
//
// Threads: Start, Stop, SetArea, SetPeer on the interface thread; RequestFullFrame from any
// thread. The three workers run at the lowest priority; every wait of theirs (slot events,
// pacing, TCP retries) ends when Stop clears the running flag, and Stop joins them.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "media/CGetMotionScreen.h"
#include "screen/X11Desktop.h"

// Where the caster's messages go; called on the caster's threads.
class ScreenTransport {
  public:
    virtual ~ScreenTransport() = default;
    virtual DWORD MyId() const = 0;
    // Media by UDP ([NETWORK] SendProtocol non-zero) or by the screen TCP links.
    virtual bool MediaByUdp() const = 0;
    // One message by UDP: to the server's screen port (ip 0) or to a peer (network order).
    virtual int SendUdp(DWORD ip, UINT port, std::span<const BYTE> message, int bandwidth) = 0;
    virtual bool LinkConnected(int link) const = 0;
    // Connects screen link 1 or 2 to a peer (ip non-zero) or to the server.
    virtual bool ConnectLink(int link, DWORD ip, UINT port) = 0;
    virtual int SendOnLink(int link, std::span<const BYTE> message, int bandwidth) = 0;
    virtual void CloseLinks() = 0;
    virtual bool RelayToMulticast() const = 0;
    virtual void SendMulticast(std::span<const BYTE> message) = 0;
    // Appends a record to the course recording while one is written.
    virtual void Record(DWORD tag, std::span<const BYTE> body) = 0;
};

// Where the caster looks: the screen, the pointer, the window in front, a grab of an area.
class ScreenSource {
  public:
    virtual ~ScreenSource() = default;
    virtual QRect ScreenRect() = 0;
    virtual bool Pointer(QPoint* at) = 0;
    virtual bool InFront(DesktopWindow window) = 0;
    virtual QRect WindowRect(DesktopWindow window) = 0;
    virtual QImage Grab(const QRect& area) = 0;
    virtual bool GrabInto(const QRect& area, QImage& into) {
        into = Grab(area);
        return !into.isNull();
    }
};

// The X11 desktop as a source.
class DesktopScreenSource : public ScreenSource {
  public:
    explicit DesktopScreenSource(X11Desktop& desktop) : desktop_(desktop) {}
    QRect ScreenRect() override { return desktop_.ScreenRect(); }
    bool Pointer(QPoint* at) override { return desktop_.Pointer(at); }
    bool InFront(DesktopWindow w) override { return desktop_.InFront(w); }
    QRect WindowRect(DesktopWindow w) override { return desktop_.WindowRect(w); }
    QImage Grab(const QRect& area) override { return desktop_.Grab(area); }
    bool GrabInto(const QRect& area, QImage& into) override {
        return desktop_.GrabInto(area, into, true);
    }

  private:
    X11Desktop& desktop_;
};

struct ScreenCastOptions {
    bool blockByBlock = true;  // [Option] SendScrBlockByBlock
    int bandwidthKbps = 0;     // [Format] ScrBandWidth
};

class CScreenCaster : public CGetMotionScreen {
  public:
    static constexpr int kModeDirect = 0;
    static constexpr int kModeToMember = 1;
    static constexpr int kModeToGroup = 2;
    static constexpr int kAreaScreen = 0;
    static constexpr int kAreaWindow = 2;
    static constexpr int kFullFrameEvery = 100000;
    static constexpr int kWaitMs = 1000;
    static constexpr int kBlockPauseMs = 10;
    static constexpr int kTcpRetryMs = 10;
    static constexpr int kReconnectPauseMs = 100;
    static constexpr int kQualityCap = 65;  // compressed style sends at most this quality

    struct StartParams {
        int mode = kModeToGroup;
        DWORD target = kGroupWholeClass;
        int style = 0;
        int quality = 50;
        int intervalMs = 300;
        int areaMode = kAreaScreen;
        DesktopWindow window = 0;
        // Direct mode: the member's UDP address (network order), 0 when none.
        DWORD peerUdpIp = 0;
        UINT peerUdpPort = 0;
        static constexpr DWORD kGroupWholeClass = 0xFFFFFFFD;
    };

    CScreenCaster(ScreenSource& source, ScreenTransport& transport, ScreenCastOptions options = {});
    ~CScreenCaster() override;

    bool Start(const StartParams& params);
    void Stop();
    bool Running() const { return running_.load(); }
    void SetArea(int areaMode, DesktopWindow window);
    // The direct-mode TCP destination (network order); 0 = none.
    void SetPeer(DWORD ip, UINT port);
    // The capture `captures` from now is full (a viewer joined: 3; a recording resumed: 2).
    void RequestFullFrame(int captures);
    // How many full frames were asked for so far.
    int FullFramesRequested() const { return fullRequests_.load(); }
    int Quality() const { return quality_; }
    int Style() const { return style_; }
    // The size of each of the two slots for the current screen.
    std::size_t SlotBytes() const { return slotBytes_; }

    // One SCREEN_FRAME body into out; 0 when there is nothing to send. A block that does not
    // fit is left out and the next capture is made full.
    std::size_t CaptureFrame(std::span<BYTE> out, BOOL full);
    // The message header of the current mode for a command word.
    std::vector<BYTE> MessageHeader(DWORD word) const;

    // Counters for tests and figures.
    std::uint64_t FramesSent() const { return framesSent_.load(); }
    std::uint64_t BytesSent() const { return bytesSent_.load(); }
    std::uint64_t CursorsSent() const { return cursorsSent_.load(); }

  protected:
    QImage GrabArea(const QRect& area) override { return source_.Grab(area); }
    bool GrabAreaInto(const QRect& area, QImage& into) override {
        return source_.GrabInto(area, into);
    }

  private:
    void CursorThread();
    void CaptureThread();
    void SendThread();
    // The transport rule; frames are retried on TCP until sent or stopped.
    bool SendMessage(std::span<const BYTE> message, bool frame);
    int SendOnAnyLink(std::span<const BYTE> message, int bandwidth);
    bool SleepWhileRunning(int ms);
    std::size_t HeaderBytes() const;

    ScreenSource& source_;
    ScreenTransport& transport_;
    ScreenCastOptions options_;

    // Settings of the running cast (written by Start before the threads begin).
    int mode_ = kModeToGroup;
    DWORD target_ = StartParams::kGroupWholeClass;
    int style_ = 0;
    int quality_ = 50;
    int interval_ = 300;
    std::atomic<int> areaMode_{kAreaScreen};
    std::atomic<DesktopWindow> window_{0};
    DWORD peerUdpIp_ = 0;
    UINT peerUdpPort_ = 0;
    std::atomic<DWORD> peerTcpIp_{0};
    std::atomic<UINT> peerTcpPort_{0};

    std::atomic<int> fullCounter_{0};
    std::atomic<int> fullRequests_{0};
    std::atomic<bool> fullNext_{false};

    std::size_t slotBytes_ = 0;
    std::array<std::vector<BYTE>, 2> slots_;
    std::array<std::size_t, 2> slotLength_{};
    int writeIndex_ = 0;
    int readIndex_ = 0;
    int filled_ = 0;  // under lock_
    std::mutex lock_;
    std::condition_variable wake_;

    std::atomic<bool> running_{false};
    std::thread cursor_, capture_, send_;
    std::atomic<std::uint64_t> framesSent_{0}, bytesSent_{0}, cursorsSent_{0};
};
