// The screen broadcast's share of the main frame: the screen page (the window that shows a
// member's cast screen) in the main view, the caster with its X11 grabber and the hub's way
// out, the cast panel opened by the screen broadcast (32854) and program sharing (32825)
// commands, the viewer's fit (32797), full view (32798) and stop (32864), and the peer
// commands 5 (frame), 7 (pointer), 21 (remote input) and 28 (annotation).
//
// Threads: commands 5, 7 and 28 arrive on the socket thread that received them and touch only
// the screen window (which locks its own picture); everything else runs on the interface
// thread.
#pragma once

#include <optional>

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "app/FramePart.h"
#include "app/PeerProbeQueue.h"
#include "base/BaseTypes.h"
#include "screen/CScreenCaster.h"

class CMainFrame;
class QTimer;
class CScreenWnd;
struct USER_RECORD;
class CAutoBarDlg;
class CCastPanelDlg;
class HubScreenTransport;
class ScreenPenLayer;
class InputInjector;
class X11Desktop;
struct PeerCommand;
namespace screen {
struct WireMsg;
}

// Where the screen broadcast looks and injects: the X11 desktop, or what a test gives.
struct ScreenDevices {
    // The desktop the panel and the program list use (null: no X display).
    std::function<std::unique_ptr<X11Desktop>()> desktop;
    // The caster's source (null: nothing is grabbed).
    std::function<std::unique_ptr<ScreenSource>()> source;
    std::function<std::unique_ptr<InputInjector>()> injector;
    // Runs the program list and returns the chosen window (0: none).
    std::function<DesktopWindow(QWidget* owner, X11Desktop* desktop)> selectProgram;
    static ScreenDevices Real();
};

class FrameScreenPart : public FramePart {
  public:
    static constexpr int kCmdScreenFit = 32797;
    static constexpr int kCmdCastProgram = 32825;
    static constexpr int kCmdCastScreen = 32854;
    static constexpr int kCmdStopScreenView = 32864;
    static constexpr int kCmdShareProgramWithMember = 32826;

    explicit FrameScreenPart(CMainFrame& frame, ScreenDevices devices = ScreenDevices::Real());
    ~FrameScreenPart() override;
    FrameScreenPart(const FrameScreenPart&) = delete;
    FrameScreenPart& operator=(const FrameScreenPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    void OnClose() override;
    void OnServerEvent(WPARAM wParam, LPARAM lParam) override;
    // Control of a member ends and the picture goes black.
    void ResetScreenWindow();
    // The member whose screen this computer controls, listed as a UDP peer of the hub (and
    // probed), 0xFFFFFFFF when none.
    DWORD WatchedPeer() const { return watchedPeer_; }

    // Screen broadcast (32854) and program sharing (32825).
    void OnScreenCast();
    void OnShareProgram();
    // Opens the panel for every member (window 0: the whole screen).
    bool OpenCastPanel(DesktopWindow window);
    // Remote tutoring of this computer: the whole screen to the controller alone, the panel
    // hidden; his address and port (network order) for a direct link, 0 through the server.
    bool OpenTutorPanel(DWORD controller, DWORD ip, UINT port);
    // Every key and button a controlling member still holds on this computer is let go.
    void ReleaseRemoteInput();
    // The member tutored from here (-1: none): while it is set, only his frames are shown.
    void SetTutorUser(int member) { tutorUser_ = member; }
    // Ends the sharing of the program with its partner (the panel ends).
    void SetEndShareHook(std::function<void()> end) { endShare_ = std::move(end); }
    // The window the panel casts, shown and in front (program sharing begins).
    void RaiseSharedWindow();
    // Run by the screen window's stop command (32864) before the window stops watching.
    void SetStopTutorHook(std::function<void()> stop) { stopTutor_ = std::move(stop); }
    void CloseCastPanel();
    bool CastPanelOpen() const;
    // The main view's place on the X screen the desktop shares, where it is a window of it.
    std::optional<QRect> MainViewOnXScreen() const;

    // Socket thread: a frame of a member's screen (command 5).
    void OnPeerFrame(const PeerCommand& command);
    // Whether frames of the command's sender are shown here.
    bool AcceptsFrameFrom(const PeerCommand& command) const;

    CScreenWnd* ScreenWindow() const { return screen_; }
    CCastPanelDlg* CastPanel() const { return panel_.get(); }
    CScreenCaster* Caster() const { return caster_.get(); }

    // The annotation board of the screen page, and the pen commands it took (any thread).
    ScreenPenLayer* Board() const { return board_.get(); }
    int BoardCommands() const { return boardCommands_.load(); }

    // Frames drawn so far (any thread).
    int FramesShown() const { return framesShown_.load(); }

  private:
    bool OpenPanel(DesktopWindow window, const std::vector<DWORD>& members, bool singleViewer,
                   DWORD viewerIp, UINT viewerPort);
    void ReleaseButtons();
    void SendRemoteInput(BYTE kind, const screen::WireMsg& msg);
    void AddWatchedPeer(const USER_RECORD& member);
    void DropWatchedPeer();

    CMainFrame& frame_;
    ScreenDevices devices_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<ScreenSource> source_;
    std::unique_ptr<InputInjector> injector_;
    std::unique_ptr<HubScreenTransport> transport_;
    std::unique_ptr<CScreenCaster> caster_;
    std::unique_ptr<CCastPanelDlg> panel_;
    CScreenWnd* screen_ = nullptr;  // owned by the main view
    QPointer<CAutoBarDlg> strip_;   // the tool strip while controlling a member
    std::atomic<int> tutorUser_{-1};
    DWORD watchedPeer_ = 0xFFFFFFFF;
    std::function<void()> stopTutor_;
    std::function<void()> endShare_;
    // Queued calls check it: the part may be gone before they run.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::atomic<int> framesShown_{0};
    // A call that shows the screen page is on its way (shared with it).
    std::shared_ptr<std::atomic<bool>> pageQueued_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> boardCommands_{0};
    std::unique_ptr<ScreenPenLayer> board_;
    // The probes of the member controlled (one after another, off the interface thread).
    PeerProbeQueue probes_;
};
