// The player's main frame: menu 128, tool bar 128, the status bar, the "Video" and "Text" bars
// and the eight channel bars (the player's own dock widgets), full view, and the dock state
// kept in "PlayerDefault.knc".
//
// The live-class parts (search, class list and login dialogs, the setting, language and
// registration dialogs, the video windows and the sound level window) are built beside this
// frame; their entry points here are the members under "live-class parts" (CMainFrameLive.cpp).
#pragma once

#include <QAction>
#include <QByteArray>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QRect>
#include <QToolBar>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <span>

#include "player/CKvPlayerDoc.h"
#include "player/CKvPlayerView.h"
#include "player/CTextBarDlg.h"
#include "player/PlayerIds.h"
#include "player/PlayerVideoOutput.h"
#include "player/parts/PlayerSeams.h"

class CPlayerConfig;
class CPlayerVideoWnd;

struct PlayerFrameOptions {
    PlayerViewOptions view;
    // Where the dock state is kept; empty: not kept.
    std::filesystem::path dockStateFile;
    MsClock clock = RealClock();
};

class CMainFrame : public QMainWindow, public PlayerVideoOutput {
    Q_OBJECT

  public:
    explicit CMainFrame(CPlayerConfig& config, PlayerFrameOptions options = {},
                        QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Runs a command of menu 128 or tool bar 128 as if chosen (disabled ones do nothing).
    void OnCommand(UINT id);
    QAction* Action(UINT id) const;
    // Refreshes the enabled and checked states of the commands.
    void UpdateCommandStates();

    CKvPlayerDoc& Document() { return *doc_; }
    CKvPlayerView* View() const { return view_; }
    CTextBarDlg* TextBar() const { return textBar_; }
    QDockWidget* VideoBar() const { return videoBar_; }
    QDockWidget* TextDock() const { return textDock_; }
    QDockWidget* ChannelBar(int channel) const;  // 1..8
    QToolBar* ToolBar() const { return toolBar_; }
    CPlayerConfig& Config() { return config_; }
    bool InFullView() const { return fullView_; }

    // Shows the bar of a video channel (0: "Video", n: channel bar n) floating near the top
    // right unless it is visible.
    void ShowChannelBar(int channel);
    void ToggleFullView();
    // Translates the menu and the title again (after the language changed).
    void ApplyLanguage(const std::filesystem::path& languageFile);
    void LoadDockState();
    void SaveDockState();
    // Every seam of the parts this frame composed (document, view, live receiver and its
    // commands, the nine video windows) and whether it is filled.
    PlayerSeams Seams() const;

    // Opens what the command line named: a file, or an address the engine's rule recognises.
    void OpenFromCommandLine(const QString& argument);

    // ---- live-class parts (CMainFrameLive.cpp) ----
    // Joins the class broadcast of group:port at once (a command line "xxxxx;GROUP;PORT").
    void JoinLiveClass(const QString& group, int port);
    // Leaves the class being received.
    void LeaveLiveClass();
    void OnSearchServer();    // 32794
    void OnSelectClass();     // 32796
    void OnLoginClass();      // 32802
    void OnSetting();         // 32795
    void OnSelectLanguage();  // 32797
    // The video bar dialog of channel 0..8 inside its bar (the placeholder before they exist).
    QWidget* CreateVideoBarDialog(int channel, QWidget* parent);
    // PlayerVideoOutput: the video windows and the sound level window.
    void ShowVideoFrame(int channel, std::span<const BYTE> frame, DWORD senderId) override;
    bool VideoFullScreen(int channel) const override;
    void LeaveVideoFullScreen() override;
    void ResetVideoWindows() override;
    void ShowSoundLevel(int level) override;
    void ClearSoundLevel() override;
    // Whether channel's video window shows a picture (full view floats only those).
    bool VideoShown(int channel) const;
    // The size of the picture channel's video window shows (empty when none).
    QSize VideoPictureSize(int channel) const;
    // Channel's video window (0..8), null when there is none.
    CPlayerVideoWnd* VideoWindow(int channel) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A recording file dropped on the window is opened.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The live receiver, its commands and the video bar dialogs (CMainFrameLive.cpp); ended
    // before the view goes.
    struct LiveParts;
    LiveParts& Live();
    void DestroyLiveParts();
    void ListLiveSeams(PlayerSeams& out) const;

    void BuildMenu();
    void BuildToolBar();
    void BuildBars();
    void BuildStatusBar();
    QAction* AddCommand(QMenu* menu, UINT id, const char* text, bool checkable = false);
    void SetTitle();
    void OnOpen();
    void OnAbout();
    void AddRecentFile(const QString& path);
    void UpdateRecentMenu();
    void EnterFullView();
    void LeaveFullView();
    // Floats the "Video" bar and the channel bars that show video (not in full screen) in
    // rows from the top left; hides the others.
    void FloatVideoBars();
    // The "Video" bar and the channel bars dock on the left or right again.
    void DockVideoBarsAgain();
    // A video window entered (true) or left (false) full screen on the first monitor.
    void OnVideoFullScreen(bool entered);

    CPlayerConfig& config_;
    std::filesystem::path dockStateFile_;
    std::unique_ptr<CKvPlayerDoc> doc_;
    CKvPlayerView* view_ = nullptr;
    CTextBarDlg* textBar_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QDockWidget* videoBar_ = nullptr;
    QDockWidget* textDock_ = nullptr;
    std::array<QDockWidget*, player::kChannelBars> channelBars_{};
    std::map<UINT, QAction*> actions_;
    QMenu* recentMenu_ = nullptr;
    QStringList recentFiles_;
    std::array<QLabel*, 4> indicators_{};
    bool keysMade_ = false;  // the frame's own keys (Esc, F3) exist
    bool fullView_ = false;
    QRect savedGeometry_;
    bool savedMaximised_ = false;
    // The bars' layout before a video window's full screen floated them.
    QByteArray barsBeforeVideoFullScreen_;
    LiveParts* live_ = nullptr;
};
