// The program's one top-level window after login: a fixed-size, caption-less frame of the
// skin's size with the main view above the discussion pane, the own-video and member-list
// docks, the top and bottom skinned bars, eight remote video bars, the tray icon and the
// system-wide hand-up key. It watches the server link, opens the classroom selection once
// after it appears, reconnects after a lost server and closes in a fixed order (exit question,
// configuration and layout saved, teacher's class settings and logout sent, tray icon gone).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/ClientContext.h"
#include "app/FramePart.h"
#include "app/PeerCommandDispatcher.h"
#include "base/BaseTypes.h"
#include "net/CNetHub.h"
#include "net/ClassroomDialogHost.h"
#include "platform/WindowMessages.h"

class ClassroomControl;
class FramePart;
class FramePrivateVoice;
class BarLayoutManager;
class FrameBars;
class VideoArrangementController;
class CommandStates;
class PeerCommandDispatcher;
class CCoverDlg;
class CBottomView;
class CKelvandriumView;
class CSeatView;
class CTopView;
struct USER_RECORD;
class CFixedSplitterWnd;
class CSelectClassDlg;
class HotKeyGrabber;
class QDockWidget;
class QMenu;
class QSystemTrayIcon;

// What the frame needs to know of the screen it opens on; tests give their own.
struct FrameScreen {
    QRect geometry;  // the whole screen
    QRect workArea;  // the screen without the desktop's panels
    // The primary screen, or a 1024 x 768 one when there is none.
    static FrameScreen Primary();
};

class CMainFrame : public QMainWindow,
                   public MessageTarget,
                   public ClassroomDialogHost,
                   public PeerCommandSink {
  public:
    // Messages the frame takes.
    static constexpr UINT kReconnectMessage = WM_USER + 104;
    static constexpr UINT kTrayMessage = WM_USER + 189;
    static constexpr UINT kHookKeyMessage = WM_USER + 206;

    // Main view pages (ShowMainPage).
    static constexpr int kPageScreen = 10;
    static constexpr int kPageCourseware = 16;
    static constexpr int kPageWhiteboard = 17;
    // Video-window layout asked by the teacher (arranged by the bars).
    static constexpr UINT kVideoLayoutMessage = WM_USER + 208;

    // Commands.
    static constexpr int kCmdToggleDiscussion = 32791;
    static constexpr int kCmdHandUp = 32793;
    static constexpr int kCmdSelectClassroom = 32817;
    static constexpr int kCmdMinimize = 32819;
    static constexpr int kCmdRunUpdater = 32855;
    static constexpr int kCmdHelp = 57670;
    // Sets the selected member as speaker (also F9).
    static constexpr int kCmdSetSpeaker = 32888;
    // The bottom pane's microphone line choices: first + line index.
    static constexpr int kCmdFirstMicLine = 33320;
    static constexpr int kCmdLastMicLine = 33349;
    // The skin menu: one item per skin folder.
    static constexpr int kCmdFirstSkin = 3200;
    static constexpr int kCmdLastSkin = 3250;

    // Control ids of the views, their containers and the remote video bars.
    static constexpr int kIdOwnVideoView = 106;
    static constexpr int kIdSeatView = 107;
    static constexpr int kIdTopView = 112;
    static constexpr int kIdBottomView = 114;
    static constexpr int kIdOwnVideoBar = 109;
    static constexpr int kIdSeatBar = 110;
    static constexpr int kIdTopBar = 115;
    static constexpr int kIdBottomBar = 117;
    static constexpr int kIdFirstVideoBar = 500;
    static constexpr int kVideoBarCount = 8;

    // Timers.
    static constexpr int kTimerWatch = 1;
    static constexpr int kTimerSelect = 2;
    static constexpr int kTimerAutoRound = 3;
    static constexpr int kWatchPeriodMs = 1000;
    static constexpr int kSelectDelayMs = 800;
    static constexpr int kAutoRoundUnitMs = 60000;  // the setting is in minutes

    // Sizes that depend on the screen: a screen at most this high gets the small sizes.
    static constexpr int kSmallScreenHeight = 600;
    static constexpr int kVideoBarSize = 200;
    static constexpr int kSmallVideoBarSize = 160;
    static constexpr int kMainViewHeight = 548;
    static constexpr int kSmallMainViewHeight = 400;
    static constexpr int kForumViewHeight = 80;
    // The tray tip holds at most this many bytes.
    static constexpr int kTrayTipMax = 63;

    CMainFrame(ClientContext& context, const FrameScreen& screen, QWidget* parent = nullptr);
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Builds the client area, the docks and bars, the tray icon and the hot key, sizes the
    // frame from the skin and starts timers 1 and 2. False when a part cannot be made.
    bool Create();
    // Hands the skin's pictures and sizes to the panes and bars; also after a skin change.
    BOOL ApplySkinLayout();

    // ---- lifecycle (also called by tests) ----
    void OnTimer(int id);
    // Opens the classroom selection (command 32817 and timer 2).
    void OnSelectClassroom();
    // Shows the connecting dialog with automatic reconnection; anything but success closes.
    void OnReconnect();
    // A double click on the tray icon: minimise, or restore when minimised.
    void OnTrayDoubleClick();
    // A key the system-wide grabber reported.
    void OnHookKey(WPARAM key);
    // Whether the lock holds (FALSE without the hot-key grabber or when another program
    // holds the keyboard or pointer).
    BOOL LockLocalInput(BOOL lock);
    // While a remote member drives this computer (remote tutoring) its own keyboards and
    // pointers are held, so that they do not fight him; FALSE when nothing could be held.
    BOOL HoldLocalDevices(BOOL hold);
    void OnMinimize();
    void OnRunUpdater();
    // The close of the frame without the exit question (a host program or the system ends
    // the program): the saving and logout steps run as on a normal close.
    void CloseWithoutQuestion();
    // Whether the close ran to its end: the settings are saved, the logout sent and every
    // part's media and threads stopped.
    bool CloseDone() const { return closing_ && released_; }
    // Starts or stops timer 3 (automatic video cycling) with the configured period.
    void StartAutoRound();
    void StopAutoRound();
    void SetAutoRoundStep(std::function<void()> step) { autoRoundStep_ = std::move(step); }
    // How an outside program is started (tests record it); false when it did not start.
    using ProgramStarter = std::function<bool(const QString& program, const QStringList& args)>;
    void SetProgramStarter(ProgramStarter starter) { startProgram_ = std::move(starter); }

    // ---- what tests look at ----
    QDockWidget* OwnVideoBar() const { return barAV_; }
    QDockWidget* SeatBar() const { return barSeat_; }
    QDockWidget* TopBar() const { return barTop_; }
    QDockWidget* BottomBar() const { return barBottom_; }
    QDockWidget* VideoBar(int i) const { return videoBars_.at(static_cast<std::size_t>(i)); }
    CFixedSplitterWnd* Splitter() const { return splitter_; }
    CKelvandriumView* MainView() const { return mainView_; }
    CTopView* TopView() const { return topView_; }
    CBottomView* BottomView() const { return bottomView_; }
    CSeatView* SeatView() const { return seatView_; }
    QWidget* ForumView() const { return forumView_; }
    QString TrayTip() const { return trayTip_; }
    // The tray icon's menu: the frame's own commands (classroom selection, minimise, help, update).
    QMenu* TrayMenu() const { return trayMenu_; }
    // The session as one line: server, member, classroom, members; private talks and scores
    // when there are any.
    QString StateText() const;
    // Lines that tell what the session and its parts do ("state: <StateText>", "tools: kill",
    // ...), for a watcher that follows the running program (the test driver); without one
    // nothing is reported and the parts build no lines. The watcher is set before Create and
    // may be called from any thread (a voice heard is reported on the socket thread).
    void SetReportWatcher(std::function<void(const QString&)> watcher) {
        reportWatcher_ = std::move(watcher);
    }
    bool Watched() const { return static_cast<bool>(reportWatcher_); }
    void Report(const QString& line) const {
        if (reportWatcher_) reportWatcher_(line);
    }
    bool IsTimerActive(int id) const;
    bool HotKeysAvailable() const;
    bool InModalState() const { return modal_; }
    CSelectClassDlg* ClassroomDialog() const;
    // The side the own-video and remote video bars dock on.
    Qt::DockWidgetArea VideoSide() const;
    bool ReconnectOpen() const { return reconnectOpen_; }

    // A downloaded printed-page package (WM_USER+500, taken by the settings part): the path the
    // download dialog set before it posted the message goes to the package's unpacker, which
    // the printed pages' part installs; without one nothing happens.
    static constexpr UINT kPagePackageMessage = WM_USER + 500;
    void SetPagePackagePath(std::string path) { pagePackagePath_ = std::move(path); }
    void SetPagePackageUnpacker(std::function<void(const std::string& path)> unpack) {
        pagePackageUnpacker_ = std::move(unpack);
    }
    void OnPagePackageReceived() {
        if (pagePackageUnpacker_ && !pagePackagePath_.empty())
            pagePackageUnpacker_(pagePackagePath_);
    }
    // A command of a button or menu (WM_COMMAND's id).
    void OnCommand(int id);
    // Switches the main view between screen (10), courseware (16) and whiteboard (17).
    void ShowMainPage(DWORD page);
    int CurrentMainPage() const { return mainPage_; }
    // Shows or hides the discussion pane (the lower splitter row).
    void OnToggleDiscussion();

    // Adds a subsystem's share of the frame; before Create, so that its OnCreate runs there.
    void AddPart(std::unique_ptr<FramePart> part);
    // The part of type T, null when the frame has none.
    template <class T>
    T* FindPart() const {
        for (const auto& part : parts_)
            if (auto* found = dynamic_cast<T*>(part.get())) return found;
        return nullptr;
    }
    ClientContext& Context() { return context_; }
    // The discussion pane (the splitter's lower row) and the own-video pane replace the
    // frame's empty ones; the frame owns them from then on.
    void SetForumPane(QWidget* pane);
    void SetOwnVideoPane(QWidget* pane);
    QDockWidget* AVBar() const { return barAV_; }
    FrameBars* Bars() const { return frameBars_.get(); }
    VideoArrangementController* Arrangement() const { return arrangement_.get(); }
    // The screen the frame was made for (the one the program covers and fills).
    const FrameScreen& Screen() const { return screen_; }

    CommandStates& Commands() { return *commands_; }
    // Brings the command states that depend on the member list's selection up to date; the
    // member list's menus call it before they read a state.
    void SetMenuStateUpdate(std::function<void()> update) { menuStateUpdate_ = std::move(update); }
    ClassroomControl& Control() { return *control_; }
    PeerCommandDispatcher& Dispatcher() { return *dispatcher_; }
    // The course recorder: whether a recording is open and how a record is appended (both
    // from any thread). The recording part sets them; the dispatcher gets the same hooks.
    void SetRecorderHooks(std::function<bool()> recording,
                          std::function<void(DWORD tag, const BYTE* body, int length)> write);
    bool Recording() const { return recording_ && recording_(); }
    void WriteRecord(DWORD tag, const BYTE* body, int len) {
        if (writeRecord_) writeRecord_(tag, body, len);
    }
    // The voice half of the private talks, set by the voice part when it is made (null without
    // voice); the forum view keeps it as long as it lives.
    void SetPrivateVoice(std::shared_ptr<FramePrivateVoice> voice) {
        privateVoice_ = std::move(voice);
    }
    std::shared_ptr<FramePrivateVoice> PrivateVoice() const { return privateVoice_; }
    // The voice window's pacing of a course playback, set by the voice part: the most recorded
    // voice still queued (bytes; the playback thread asks) and the reset of its playing
    // channels after a stop. 0 and nothing without voice. Clearing waits for a running call.
    void SetVoiceQueueHooks(std::function<int()> queuedBytes, std::function<void()> reset);
    int VoiceQueuedBytes();
    void ResetVoiceChannels();
    // The remote videos' pacing by the voice queue, set by the video part: called (any thread)
    // with the queued voice's playing time in ms for every voice packet played.
    void SetVideoPlayTimeHook(std::function<void(int ms)> hook);
    void VideoPlayTime(int ms);

    // ClassroomDialogHost
    void EndModalState() override;
    void ExitSystem() override;
    // PeerCommandSink: every peer command, on the thread the dispatcher gives the command (a
    // command of the user-interface thread that arrives elsewhere is dispatched there).
    void OnPeerCommand(WPARAM wParam, CNetPacket* record) override;
    bool PeerCommandOnSocketThread(BYTE command, BYTE subCode) const override;
    // One received peer command to the dispatcher with the way it came; whether it counted.
    bool DispatchPeer(WPARAM wParam, const CNetPacket& packet);

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The layout popup (video window, class window, arrangements, class bars), shown on a
    // right click on a bar's caption; the caller owns it.
    QMenu* createPopupMenu() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A new size shares each dock row out again among its bars (once for a burst of sizes).
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool CreateClient();
    void CreateTrayIcon();
    // Adds the frame's own commands to a menu (the tray icon's).
    void AddFrameCommands(QMenu& menu);
    void LoadHookLibrary();
    void CentreInWorkArea();
    void BeginModalState();
    void OnServerEvent(WPARAM wParam, LPARAM lParam);
    void RegisterPeerHandlers();
    void LoadStartLayout();
    void OnSelectSkin(int id);
    void SaveOwnLayout();
    void OnCommandStateChanged(int id);
    void OnMembersChanged(WORD code, const USER_RECORD* member);
    // How the hub says the command came, as the dispatch's gate reads it.
    PeerPath PathOf(const CNetPacket& packet) const;
    void OnConnectionLost();
    void OnLoggedInAgain();
    // The orderly close: question (unless asked not to), saving, logout, tray icon.
    bool RunClose(bool ask);
    void ReleaseAll();
    void ShowState();
    bool SmallScreen() const { return screen_.geometry.height() <= kSmallScreenHeight; }

    ClientContext& context_;
    FrameScreen screen_;
    CFixedSplitterWnd* splitter_ = nullptr;
    CKelvandriumView* mainView_ = nullptr;
    CTopView* topView_ = nullptr;
    CBottomView* bottomView_ = nullptr;
    CSeatView* seatView_ = nullptr;
    QWidget* forumView_ = nullptr;
    QDockWidget* barAV_ = nullptr;
    QDockWidget* barSeat_ = nullptr;
    QDockWidget* barTop_ = nullptr;
    QDockWidget* barBottom_ = nullptr;
    std::array<QDockWidget*, kVideoBarCount> videoBars_{};
    std::unique_ptr<CCoverDlg> coverDlg_;
    std::unique_ptr<CommandStates> commands_;
    std::unique_ptr<ClassroomControl> control_;
    std::unique_ptr<PeerCommandDispatcher> dispatcher_;
    std::function<bool()> recording_;
    std::function<void(DWORD, const BYTE*, int)> writeRecord_;
    std::shared_ptr<FramePrivateVoice> privateVoice_;
    std::mutex voiceHooksLock_;
    std::function<int()> voiceQueuedBytes_;
    std::function<void()> resetVoiceChannels_;
    std::mutex videoHooksLock_;
    std::function<void(int)> videoPlayTime_;
    bool rowsPending_ = false;
    // Damaged layout files already told of (by path).
    std::set<std::string> damagedLayoutsTold_;
    std::vector<std::unique_ptr<FramePart>> parts_;
    std::string pagePackagePath_;
    std::function<void(const std::string&)> pagePackageUnpacker_;
    std::unique_ptr<FrameBars> frameBars_;
    std::unique_ptr<BarLayoutManager> layouts_;
    std::unique_ptr<VideoArrangementController> arrangement_;
    int mainPage_ = 0;
    QPointer<CSelectClassDlg> classDlg_;
    std::unique_ptr<HotKeyGrabber> hotKeys_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QString trayTip_;
    QTimer watchTimer_;
    QTimer selectTimer_;
    QTimer autoRoundTimer_;
    std::function<void()> autoRoundStep_;
    std::function<void()> menuStateUpdate_;
    ProgramStarter startProgram_;
    std::function<void(const QString&)> reportWatcher_;
    bool created_ = false;
    bool modal_ = false;
    bool reconnectOpen_ = false;
    bool reconnectPosted_ = false;
    bool closing_ = false;
    bool released_ = false;
};
