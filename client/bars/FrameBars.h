// Every docking bar of the main frame, made and docked the way the frame has always started:
// the top (115) and bottom (117) panes, the own-video bar (109) and the eight video bars
// (500 to 507, numbered 1 to 8) on the video side, the member list (110) on the other side.
// The video side is the right one when the member list docks left ([m_bDockSeatLeft]).
// Bars are 200 pixels square, 160 on screens at most 600 pixels high.
//
// The frame owns the object for its whole life; the bars are the frame's children.
// User-interface thread only.
#pragma once

#include <array>
#include <vector>

#include "bars/CRVideoBar.h"
#include "bars/CZControlBarG.h"

class CSysParam;
class QMainWindow;

class FrameBars {
  public:
    static constexpr UINT kOwnVideoId = 109;
    static constexpr UINT kMemberListId = 110;
    static constexpr UINT kTopId = 115;
    static constexpr UINT kBottomId = 117;
    static constexpr UINT kOwnVideoViewId = 106;
    static constexpr UINT kMemberListViewId = 107;
    static constexpr UINT kTopViewId = 112;
    static constexpr UINT kBottomViewId = 114;
    static constexpr int kBarSide = 200;
    static constexpr int kSmallScreenBarSide = 160;
    static constexpr int kSmallScreenHeight = 600;
    static constexpr QSize kMemberListSize{150, 200};
    static constexpr QSize kPaneSize{10, 30};

    // The views the bars host (owned by their bars from now on); any may be null.
    struct Views {
        QWidget* ownVideo = nullptr;
        QWidget* memberList = nullptr;
        QWidget* top = nullptr;
        QWidget* bottom = nullptr;
    };

    FrameBars() = default;
    FrameBars(const FrameBars&) = delete;
    FrameBars& operator=(const FrameBars&) = delete;

    // Makes, captions, skins and docks the bars. False when frame already has them.
    bool Create(QMainWindow& frame, const CSysParam& param, Views views, int screenHeight);
    // The skin's pane sizes: the top and bottom panes and the member list keep their pictures'
    // sizes (also after a skin change).
    void ApplySkinSizes(const CSysParam& param);

    CZControlBarG* OwnVideo() const { return m_barAV; }
    CZControlBarG* MemberList() const { return m_barSeat; }
    CZControlBarG* Top() const { return m_barTop; }
    CZControlBarG* Bottom() const { return m_barBottom; }
    const std::array<CRVideoBar*, CRVideoBar::kBarCount>& VideoBars() const { return m_VideoBars; }
    std::vector<CRVideoBar*> VideoBarList() const;
    // Every bar, for the bar state and the layouts.
    std::vector<CZControlBar*> All() const;
    // The bar showing a member's video, and the first bar showing none; null when there is none.
    CRVideoBar* BarOfUser(DWORD userId) const;
    CRVideoBar* FreeBar() const;

  private:
    CZControlBarG* m_barAV = nullptr;
    CZControlBarG* m_barSeat = nullptr;
    CZControlBarG* m_barTop = nullptr;
    CZControlBarG* m_barBottom = nullptr;
    std::array<CRVideoBar*, CRVideoBar::kBarCount> m_VideoBars{};
};
