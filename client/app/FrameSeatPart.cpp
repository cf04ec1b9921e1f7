#include "app/FrameSeatPart.h"

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "courseware/CCourseTreeCtrl.h"
#include "panes/CFindDlg.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "protocol/UserRecord.h"
#include "shell/CommandStates.h"

FrameSeatPart::FrameSeatPart(CMainFrame& frame) : frame_(frame) {}

FrameSeatPart::~FrameSeatPart() {
    delete find_.data();
}

void FrameSeatPart::OnCreate() {
    ShowViewItems();
}

void FrameSeatPart::ShowViewItems() {
    CSeatView* seat = frame_.SeatView();
    if (!seat) return;
    const bool report = seat->MemberList()->IsReportView();
    CommandStates& states = frame_.Commands();
    states.SetPressed(kCmdBigIcon, !report);
    states.SetEnabled(kCmdBigIcon, report);
    states.SetPressed(kCmdReportList, report);
    states.SetEnabled(kCmdReportList, !report);
}

CFindDlg* FrameSeatPart::FindDialog() const {
    return find_.data();
}

bool FrameSeatPart::OnCommand(int id) {
    CSeatView* seat = frame_.SeatView();
    if (!seat) return false;
    CMemberListCtrl* list = seat->MemberList();
    switch (id) {
        case kCmdMemberListPage:
            seat->SelectTab(1);
            return true;
        case kCmdCourseTreePage:
            seat->SelectTab(0);
            return true;
        case kCmdSort:
            seat->SortMemberList();
            return true;
        case kCmdBigIcon:
            list->SetIconView();
            ShowViewItems();
            return true;
        case kCmdReportList:
            list->SetReportView();
            ShowViewItems();
            return true;
        case kCmdBackgroundColour:
            list->ChooseBackgroundColor();
            return true;
        case kCmdFind:
            OnFind();
            return true;
        case kCmdAllowSpeaking: {
            const std::vector<DWORD> ids = list->GetSelectedIds();
            if (ids.size() == 1 && !list->IsAllMembersSelected())
                frame_.Control().OnAllowSpeaking(ids.front());
            return true;
        }
        case kCmdAuthoriseRecord:
        case kCmdAuthoriseWhiteboard:
            frame_.Control().OnToggleStudentRight(
                id == kCmdAuthoriseRecord ? kUserFlagRecordAllowed : kUserFlagWhiteboardBanned,
                list->GetSelectedIds());
            return true;
        case kCmdAllowRecord:
        case kCmdDisableRecord:
        case kCmdAllowWhiteboard:
        case kCmdDisableWhiteboard: {
            const bool record = id == kCmdAllowRecord || id == kCmdDisableRecord;
            // The whiteboard flag is a ban: allowing clears it.
            const bool set = id == kCmdAllowRecord || id == kCmdDisableWhiteboard;
            frame_.Control().OnClassRight(
                record ? kUserFlagRecordAllowed : kUserFlagWhiteboardBanned, set,
                list->GetSelectedIds(), list->IsAllMembersSelected() != 0);
            return true;
        }
        case kCmdKickOut:
            frame_.Control().OnKickOut(list->GetSelectedIds());
            return true;
        case kCmdAudition:
            if (!list->IsAllMembersSelected()) frame_.Control().OnAudition(list->GetSelectedIds());
            return true;
        default:
            return false;
    }
}

// One find dialog: left alone while it shows; a hidden one is made again for the page now shown.
void FrameSeatPart::OnFind() {
    if (find_ && find_->isVisible()) return;
    delete find_.data();
    CSeatView* seat = frame_.SeatView();
    auto* dialog = new CFindDlg(&frame_);
    dialog->SetMemberList(seat->MemberList());
    auto* tree = dynamic_cast<CCourseTreeCtrl*>(seat->CourseTree());
    if (tree) {
        QPointer<CCourseTreeCtrl> guarded(tree);
        dialog->SetCourseSearch(
            [guarded](const std::string& text) {
                return guarded && guarded->FindNext(QString::fromStdString(text)) != FALSE;
            },
            tree);
    }
    dialog->SetSearchMembers(seat->CurrentPage() == 1 || !tree ? TRUE : FALSE);
    find_ = dialog;
    dialog->Open();
}

void FrameSeatPart::OnClose() {
    if (find_) find_->hide();
}
