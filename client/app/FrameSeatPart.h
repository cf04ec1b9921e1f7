// The seat pane's share of the main frame: its page buttons (member list or course tree), the
// member list's view, sort, colour and find commands, and the commands that act on the members
// selected in it (allow speaking, audition, recording and whiteboard rights, kick-out).
#pragma once

#include <QPointer>

#include "app/FramePart.h"
#include "base/BaseTypes.h"

class CFindDlg;
class CMainFrame;

class FrameSeatPart : public FramePart {
  public:
    static constexpr int kCmdMemberListPage = 32770;
    static constexpr int kCmdCourseTreePage = 32771;
    static constexpr int kCmdAllowSpeaking = 32803;
    static constexpr int kCmdBigIcon = 32831;
    static constexpr int kCmdReportList = 32832;
    static constexpr int kCmdBackgroundColour = 32833;
    static constexpr int kCmdFind = 32861;
    static constexpr int kCmdAudition = 32877;
    static constexpr int kCmdSort = 32892;
    // Rights and kick-out on the selection.
    static constexpr int kCmdKickOut = 32834;
    static constexpr int kCmdAuthoriseRecord = 32848;
    static constexpr int kCmdAuthoriseWhiteboard = 32849;
    static constexpr int kCmdAllowRecord = 32850;
    static constexpr int kCmdAllowWhiteboard = 32851;
    static constexpr int kCmdDisableRecord = 32852;
    static constexpr int kCmdDisableWhiteboard = 32853;

    explicit FrameSeatPart(CMainFrame& frame);
    ~FrameSeatPart() override;
    FrameSeatPart(const FrameSeatPart&) = delete;
    FrameSeatPart& operator=(const FrameSeatPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    void OnClose() override;

    CFindDlg* FindDialog() const;

  private:
    void OnFind();
    // "Big icon" and "Report list": the one the list shows is ticked and disabled.
    void ShowViewItems();

    CMainFrame& frame_;
    QPointer<CFindDlg> find_;
};
