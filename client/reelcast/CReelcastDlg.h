// The media broadcast window, one class on both sides. On the teacher side it is the sender:
// it opens a file, plays it in its own player and feeds the class the file's bytes at the
// pace that player consumes them, never faster than kMaxFeedBytesPerSecond (a feed thread
// reads a chunk only when the player is nearly drained), repeating the head every tenth
// chunk so that late members can start. On a student it is a receiver: it puts the head
// together from the pieces, opens its player on it, queues the data pieces and follows the
// teacher's play, pause, stop and seek.
//
// The window is a skinned, shaped window without ordinary controls (ReelcastSkin).
//
// Threads: data pieces reach OnStreamPacket on a socket thread, control ops and everything
// else on the interface thread; the streamer, the head and the player are shared under one
// lock. The feed thread waits interruptibly and never holds that lock while it sends, so the
// interface thread never waits on a send. Stop = flag, wake, join.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/WindowMessages.h"
#include "reelcast/CReelcastFile.h"
#include "reelcast/ReelcastSkin.h"
#include "reelcast/StreamPlayer.h"

class CAdjustButton_Camlink;
class ReelcastLink;
class ReelcastFullScreen;

struct ReelcastEnv {
    bool sender = false;
    ReelcastLink* link = nullptr;  // null: nothing is sent
    std::function<std::unique_ptr<StreamPlayer>()> makePlayer;
    std::filesystem::path skinFolder;
    int sendSpeed = CReelcastFile::kDefaultSendSpeed;
    // The own member's broadcasting flag set or cleared for the class.
    std::function<void(bool on)> broadcastFlag;
    // The sender's close button: the owner hides and destroys the window.
    std::function<void()> closeRequested;
    // Asks for a file to broadcast (empty: cancelled); null: the dialog service.
    std::function<QString(QWidget* owner)> askFile;
};

class CReelcastDlg : public QWidget, public MessageTarget {
    Q_OBJECT

  public:
    static constexpr int kCmdOpen = 4000;
    static constexpr int kCmdPlay = 4001;
    static constexpr int kCmdPause = 4002;
    static constexpr int kCmdStop = 4003;
    static constexpr int kCmdFullScreen = 4004;
    static constexpr int kSliderPosition = 4005;
    static constexpr int kSliderVolume = 4006;
    static constexpr int kSliderBalance = 4007;
    static constexpr int kCmdClose = 4008;
    static constexpr int kChunkBytes = 153600;
    static constexpr int kHeadRepeatChunks = 10;
    static constexpr int kFeedPollMs = 10;
    // The most the class is fed (10 Mbit/s: an MPEG-2 film with its sound fits), whatever the
    // local player takes.
    static constexpr long long kMaxFeedBytesPerSecond = 1'250'000;
    static constexpr int kEndWaitMs = 500;
    static constexpr int kEndWaits = 10;
    static constexpr int kStopWaitMs = 3000;
    static constexpr int kOpenGuardMs = 2000;
    static constexpr int kRestartDelayMs = 500;
    static constexpr int kSliderEnableMs = 1000;
    static constexpr int kNearEndBytes = 1024;
    static constexpr int kLeftEdgeSeek = 65536;
    static constexpr int kSliderEveryPieces = 101;
    static constexpr int kMidBalance = 32767;
    // A receiver starts playing this long after its first picture: its margin against pieces
    // that arrive late (the sender feeds its own player only a little ahead).
    static constexpr int kReceiverStartDelayMs = 800;
    static constexpr const char* kFileFilter =
        "MpegFiles(*.mpg;*.dat)|*.mpg;*.dat|MP3(*.mp3)|*.mp3||";

    explicit CReelcastDlg(ReelcastEnv env, QWidget* parent = nullptr);
    ~CReelcastDlg() override;
    CReelcastDlg(const CReelcastDlg&) = delete;
    CReelcastDlg& operator=(const CReelcastDlg&) = delete;

    // A stream message (peer command 19) on a receiver; any thread.
    void OnStreamPacket(const BYTE* body, int len);
    // Sender: asks for a file and broadcasts it (command 4000).
    void OnOpenFile();
    // Sender: broadcasts path at once; false when it cannot be opened.
    bool StartFile(const std::string& path);
    void OnCommand(int id);
    // Ends what plays (both sides).
    void Stop();
    // The window goes: the flag is cleared, the sender tells the class, what plays stops.
    void Close();
    void SetPacketSize(int n);

    bool IsSender() const { return env_.sender; }
    bool Running() const { return running_.load(); }
    int Length() const { return length_.load(); }
    StreamPlayer* Player() const { return player_.get(); }
    const ReelcastSkin& Skin() const { return skin_; }
    QRect VideoRect() const { return skin_.video; }
    CAdjustButton_Camlink* Slider(int id) const;
    int HotButton() const { return hot_; }
    bool FullScreen() const { return fullScreen_; }
    // Head pieces and data pieces taken (tests).
    int HeadPiecesTaken() const { return headPieces_.load(); }
    int DataPiecesTaken() const { return dataPieces_.load(); }
    long long ChunksFed() const { return chunks_.load(); }
    long long PacketsSent() const;

    // left, right gains of a volume and a balance position (0..65535).
    static std::pair<int, int> ChannelGains(int volume, int balance);
    // The balance position of two channel gains.
    static int BalanceOf(int left, int right);
    // The position the slider's release asks for, 0 when it asks for nothing (too near the
    // end).
    static int SeekTarget(int sliderPosition, int length);

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void LoadSkin();
    void CreateSliders();
    void FeedThread();
    // Waits ms unless the broadcast stops; false when it stopped.
    bool Nap(int ms);
    void OnPositionReleased(int position);
    void ApplyVolume();
    void SetSliderAsync(int position);
    void ShowFullScreen(bool on);
    void StopLocked(std::unique_lock<std::mutex>& lock);

    ReelcastEnv env_;
    ReelcastSkin skin_;
    std::unique_ptr<StreamPlayer> player_;
    CReelcastFile file_;
    // The stream lock: the streamer, the head and the player's queue between threads.
    std::mutex stream_;
    std::atomic<bool> running_{false};
    std::atomic<bool> dragging_{false};
    std::atomic<int> length_{-1};
    bool fullScreen_ = false;
    bool closed_ = false;
    bool openGuard_ = false;
    std::string path_;
    std::thread feed_;
    std::mutex napLock_;
    std::condition_variable nap_;
    QPointer<CAdjustButton_Camlink> position_;
    QPointer<CAdjustButton_Camlink> volume_;
    QPointer<CAdjustButton_Camlink> balance_;
    bool slidersMade_ = false;
    int hot_ = -1;
    QPoint dragFrom_;
    bool draggingWindow_ = false;
    int volumePos_ = 65535;
    int balancePos_ = kMidBalance;
    std::atomic<int> headPieces_{0};
    std::atomic<int> dataPieces_{0};
    std::atomic<long long> chunks_{0};
    QPointer<ReelcastFullScreen> full_;
};
