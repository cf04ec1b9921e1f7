// The small panel at the top edge of the screen while this member casts. Creating it starts
// the broadcast (start notice to the viewers, the server group of the viewers opened, the
// caster started, the screen-casting flag set); ending it stops the caster, sends the stop
// notice, closes the group and brings the main window back. It adds members who join later,
// keeps a shared program window on top (and ends the cast when that window goes), and hands
// the input of the member given control to the injection. The annotation button hands over to
// whoever draws annotations (the host's hook).
//
// User-interface thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/BaseTypes.h"
#include "screen/CScreenCaster.h"
#include "screen/RemoteInput.h"

class CNetHub;
class CScreenPenWnd;
class QToolButton;

// What the panel asks of the main window.
struct CastPanelHost {
    std::function<void()> hideMainFrame;
    // Restores the main window and shows the whiteboard page.
    std::function<void()> restoreMainFrame;
    // Releases the broadcast and program-sharing buttons.
    std::function<void()> releaseButtons;
    // A program shared with one member: ends that sharing (the frame forgets the member).
    std::function<void()> endProgramShare;
    // The member given control of the shared program, 0xFFFFFFFF when none.
    std::function<DWORD()> controller;
    // The annotation seam (button 103); empty: no annotation is offered.
    std::function<void()> annotate;
    // The desktop's picture in the area (null: the annotation starts on white).
    std::function<QImage(const QRect& area)> grabScreen;
    // A pen command of the own annotation, for an open course recording (SEWB).
    std::function<void(std::span<const BYTE> command)> recordAnnotation;
    // A member's UDP endpoint (network order) for a cast to one viewer.
    std::function<bool(DWORD member, DWORD* ip, UINT* port)> memberEndpoint;
};

struct CastPanelSettings {
    int style = 0;     // [Format] ImageCompressionStyle
    int quality = 50;  // [Format] ImageQuality
    int fps = 10;      // [Format] ImageFPS
};

class CCastPanelDlg : public QWidget {
    Q_OBJECT
  public:
    static constexpr UINT kCmdAnnotate = 103;
    static constexpr UINT kCmdStop = 2;
    // The tool bar whose picture strip the buttons show.
    static constexpr UINT kToolBarResource = 466;
    static constexpr int kWatchMs = 500;
    static constexpr int kRightGap = 100;
    static constexpr DWORD kGroupWholeClass = 0xFFFFFFFD;
    static constexpr DWORD kGroupViewers = 2;
    static constexpr DWORD kNoMember = 0xFFFFFFFF;

    CCastPanelDlg(CNetHub& hub, CScreenCaster& caster, X11Desktop* desktop, InputInjector* injector,
                  CastPanelHost host);
    ~CCastPanelDlg() override;

    // Starts the cast: targets (the whole class when wholeClass), the shared window (0: the
    // whole screen), a single viewer (remote tutoring: direct, hidden panel).
    bool Create(const std::vector<DWORD>& targets, bool wholeClass, DesktopWindow window,
                bool singleViewer, const CastPanelSettings& settings);
    // Ends the cast (the End steps) once; the owner deletes the panel after.
    void End();
    // Escape and "Stop": ends the cast (not for a single viewer).
    void Cancel();
    bool Casting() const { return started_; }
    bool SingleViewer() const { return singleViewer_; }
    DesktopWindow SharedWindow() const { return window_; }
    DWORD Group() const { return group_; }
    const std::vector<DWORD>& Targets() const { return targets_; }
    void SetViewerAddress(DWORD ip, UINT port) {
        viewerIp_ = ip;
        viewerPort_ = port;
    }

    // A member (re)joined the classroom during the cast.
    void AddViewer(DWORD member);
    // The member given control of this computer now: the viewer of a cast to one member, or
    // the partner a program is shared with; kNoMember when none (a class broadcast takes
    // nobody's input). The dispatcher's gate lets remote input through only from him.
    DWORD Controller() const;
    // One REMOTE_INPUT of the controller (the gate proved him): applied while one exists.
    bool OnRemoteInput(std::span<const BYTE> body);
    // Lets go of every key and button the controller still holds down here (control ended
    // or passed on).
    void ReleaseHeldInput() {
        if (applier_) applier_->ReleaseAll();
    }
    // The 500 ms watch of a shared window.
    void OnWatch();
    // Places the panel at the top edge of a screen of this width.
    void Place(int screenWidth);
    // The screen changed size: a panel seen by the class is placed again, a tutoring one
    // stays hidden.
    void OnDisplayChange(int screenWidth);

    // Button 103: the broadcast pauses and the overlay opens over the desktop as it is now.
    void OnAnnotate();
    // A pen command of the overlay: to the viewers (peer command 28) and into a recording;
    // the close command resumes the broadcast.
    void OnPenCommand(std::span<const BYTE> command);
    void ShowAnnotation(bool show);
    bool Annotating() const { return annotating_; }
    CScreenPenWnd* Overlay() const { return overlay_; }

    // Called when End has run (the owner drops the panel).
    void SetEndedHook(std::function<void()> ended) { ended_ = std::move(ended); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    CNetHub& hub_;
    CScreenCaster& caster_;
    X11Desktop* desktop_;
    std::unique_ptr<RemoteInputApplier> applier_;
    CastPanelHost host_;
    QTimer watch_;
    QToolButton* annotate_ = nullptr;
    QToolButton* stop_ = nullptr;
    bool started_ = false;
    bool ended_done_ = false;
    bool singleViewer_ = false;
    DWORD group_ = kGroupWholeClass;
    std::vector<DWORD> targets_;
    DesktopWindow window_ = 0;
    DWORD viewerIp_ = 0;
    UINT viewerPort_ = 0;
    QPoint dragFrom_;
    DWORD lastController_ = kNoMember;
    std::function<void()> ended_;
    CScreenCaster::StartParams params_;
    CScreenPenWnd* overlay_ = nullptr;  // deletes itself once closed
    bool annotating_ = false;
};
