// What the frame does with its bars beyond docking: show and hide the own-video and class
// bars, full screen (F2) and leaving it (Esc), floating the video bars, the fixed and
// automatic grids of video windows, the arrangement on a second monitor, hiding the class bars
// with their docking state kept in a per-user file, and the teacher's arrangement message.
//
// The frame builds it after its bars and routes to it: the commands listed in OnCommand, the
// keys F2, F3 and Esc (HandleKey), WM_USER+208 (OnVideoLayoutMessage). What belongs to other
// subsystems comes through Seams: the main view's full view, the play windows' fit and zoom
// commands, the own camera view, the list of monitors, and the sending of the arrangement
// message (the frame wraps the body in the relay header to group -3 on the main link).
//
// User-interface thread only.
#pragma once

#include <QObject>
#include <QRect>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "bars/CRVideoBar.h"
#include "bars/LayoutFiles.h"
#include "platform/WindowMessages.h"

class BarLayoutManager;
class CSysParam;
class QMainWindow;
class QMenu;

class VideoArrangementController : public QObject {
    Q_OBJECT

  public:
    // Command ids.
    static constexpr UINT kCmdToggleVideoBar = 32857;
    static constexpr UINT kCmdToggleClassBar = 32858;
    static constexpr UINT kCmdToggleClassBars = 32887;
    static constexpr UINT kCmdFullView = 32798;
    static constexpr UINT kCmdFourVideo = 32890;
    static constexpr UINT kCmdViewWindow = 32901;
    static constexpr UINT kCmdArrangeVideoWindows = 32893;
    static constexpr UINT kCmdAutoArrange = 32900;
    static constexpr UINT kCmdFourWindows = 32905;
    static constexpr UINT kCmdSixWindows = 32906;
    static constexpr UINT kCmdNineWindows = 32907;
    static constexpr UINT kCmdLayoutMenu = 32809;
    // Commands of a play window's menu that the arrangements send.
    static constexpr UINT kPlayOriginalSize = 32903;
    static constexpr UINT kPlayFitToWindow = 32906;
    static constexpr UINT kVideoLayoutMessage = WM_USER + 208;
    // The per-user docking state of the class bars: "<login>.knc" in the user's layout folder.
    static constexpr std::string_view kClassBarsFileSuffix = ".knc";

    struct Bars {
        CZControlBarG* ownVideo = nullptr;
        CZControlBarG* seat = nullptr;
        CZControlBarG* top = nullptr;
        CZControlBarG* bottom = nullptr;
        std::vector<CRVideoBar*> video;
    };

    // The frame fills the first three when it builds the controller; the video part, which
    // owns the play windows and the own camera, fills the others (PlaySeams) as it is made.
    struct Seams {
        // The main view's full view (the screen window); empty: F2 changes only the frame.
        std::function<void(bool on)> setMainViewFullView;
        // Screens: the primary first. Empty: the application's screens.
        std::function<std::vector<QRect>()> monitors;
        // Sends the arrangement message (inner word, body) to the class; empty: nobody follows.
        std::function<void(DWORD innerWord, const std::vector<BYTE>& body)> sendArrangement;
        // The own camera view: whether its device is open (empty: closed, the own-video bar
        // hides in full view), and its preferred size (empty: the bar's floating size).
        std::function<bool()> ownVideoOpen;
        std::function<QSize()> ownVideoPreferredSize;
        // A play window's state and commands (kPlayOriginalSize, kPlayFitToWindow); empty:
        // the arrangements move the bars only.
        std::function<bool(CRVideoBar&)> isFitToWindow;
        std::function<bool(CRVideoBar&)> isOriginalZoom;
        std::function<bool(CRVideoBar&)> isPlayFullScreen;
        std::function<void(CRVideoBar&, bool on)> setPlayFullScreen;
        std::function<void(CRVideoBar&, UINT command)> playCommand;
    };

    VideoArrangementController(QMainWindow& frame, CSysParam& param, Bars bars,
                               BarLayoutManager& layouts, LayoutFiles::Folders folders,
                               Seams seams);

    // Commands by id; false for an id that is not this controller's.
    bool OnCommand(UINT id);
    // Update state of a command: ticked.
    bool IsChecked(UINT id) const;
    // F2, F3 and Esc; false for other keys.
    bool HandleKey(int qtKey);
    void OnVideoLayoutMessage(WPARAM listMode, LPARAM count);

    void OnToggleVideoBar();
    void OnToggleClassBar();
    void OnToggleClassBars();
    void OnFullView();
    void LeaveFullView();
    void ToggleFrameFullScreen();
    void FloatVideoBars(bool saveState);
    void FloatVideoBar(CRVideoBar& bar, QPoint& pos);
    void EnableBarDocking();
    void OnDefaultLayout();
    void ArrangeVideoWindows(bool listMode, int count, bool notify);
    void RestoreFreeLayout(bool listMode, bool notify);
    void OnArrangeVideoWindows();
    // The layout popup (button 32809): video window, class window, the arrangements and the
    // class bars, ticked by their state, translated; without the arrangements when the data
    // object's m_bQuorvin is set. The actions run OnCommand.
    std::unique_ptr<QMenu> MakeLayoutMenu(QWidget* parent);
    void OnLayoutMenu(const QPoint& globalPos);

    // The seams, for the part that owns the play windows to fill.
    Seams& PlaySeams() { return m_seams; }
    const Seams& CurrentSeams() const { return m_seams; }

    bool IsFullScreen() const { return m_bFullScreen; }
    bool IsSecondMonitor() const { return m_bSecondMonitor; }
    bool ClassBarsHidden() const { return m_bClassBarsHidden; }
    bool ListMode() const { return m_nListMode != 0; }
    // The rectangle the frame had before full screen.
    QRect SavedRect() const { return m_rcSaved; }
    // The area the fixed grids fill: the frame's client area less the docked bars that stay.
    QRect GridArea() const;
    std::filesystem::path ClassBarsFile() const;

  private:
    std::vector<CRVideoBar*> ActiveBars() const;
    std::vector<UINT> VideoBarIds() const;
    std::vector<CZControlBar*> AllBars() const;
    void LeavePlayFullScreen(CRVideoBar& bar);
    void SendArrangement(bool listMode, int count, bool freeLayout);
    bool ClassFollows() const;
    QRect PrimaryScreen() const;

    QMainWindow& m_frame;
    CSysParam& m_param;
    Bars m_bars;
    BarLayoutManager& m_layouts;
    LayoutFiles::Folders m_folders;
    Seams m_seams;
    bool m_bFullScreen = false;
    QRect m_rcSaved;
    int m_nListMode = 1;
    bool m_bSecondMonitor = false;
    bool m_bClassBarsHidden = false;
};
