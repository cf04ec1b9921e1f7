// The whiteboard's tool strip: boxes and colour buttons change the model's tool and style and
// restyle the selected object at every member; the tool bar's commands obey the drawing
// right; tips; collapsing.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include "shell/CColourPicker.h"
#include "shell/CColourPickerPopup.h"
#include "shell/CImageComboBox.h"
#include "temp_dir_fixture.h"
#include "whiteboard/CWhiteBoardToolDlg.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphRecord.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

namespace {

class Strip : public ::testing::Test {
  protected:
    Strip() {
        settings_.graph.receiveDir = dir_.Path();
        settings_.ownUserId = 100;
        window_ = std::make_unique<CWhiteBoardWnd>(settings_, &view_);
        window_->CreateBoard(&view_, QRect(0, 0, 600, 400), true);
        window_->SetRecordSender(
            [this](const BYTE* r, int n, bool) { sent_.emplace_back(r, r + n); });
        WhiteboardRights rights;
        rights.inClassroom = true;
        rights.inCharge = true;
        rights.role = WhiteboardRights::kRoleTeacher;
        window_->SetRights(rights);
        view_.resize(800, 500);
        strip_ = window_->CreateToolBar(&view_);
        strip_->SetCommandForwarder([this](UINT id) { forwarded_.push_back(id); });
    }
    ~Strip() override { CWhiteBoardToolDlg::SetFontChooser(nullptr); }
    CGraphManager& Model() { return window_->Model(); }
    static void Choose(CImageComboBox* box, int entry) {
        box->setCurrentIndex(entry);
        emit box->activated(entry);
    }
    // A rectangle drawn and left selected.
    void SelectedRect() {
        Model().tool = CGraphManager::kToolRect;
        Model().OnLButtonDown(nullptr, 0, 100, 100);
        Model().OnMouseMove(nullptr, 0, 200, 200);
        Model().OnLButtonUp(nullptr, 0, 200, 200);
        sent_.clear();
    }
    void Student(bool adminMode) {
        WhiteboardRights rights;
        rights.inClassroom = true;
        rights.role = WhiteboardRights::kRoleStudent;
        rights.adminMode = adminMode;
        window_->SetRights(rights);
    }

    testfs::TempDir dir_;
    WhiteboardSettings settings_;
    QWidget view_;
    std::unique_ptr<CWhiteBoardWnd> window_;
    CWhiteBoardToolDlg* strip_ = nullptr;
    std::vector<std::vector<BYTE>> sent_;
    std::vector<UINT> forwarded_;
};

}  // namespace

TEST_F(Strip, OpensWithThePencilAndTheDefaultStyleShown) {
    EXPECT_EQ(window_->CreateToolBar(&view_), strip_);
    EXPECT_EQ(strip_->parentWidget(), &view_);
    EXPECT_EQ(strip_->ToolBox()->count(), 8);
    EXPECT_EQ(strip_->ToolBox()->currentIndex(), 1);
    EXPECT_EQ(strip_->WidthBox()->count(), 5);
    EXPECT_EQ(strip_->PenStyleBox()->count(), 5);
    EXPECT_EQ(strip_->BrushBox()->count(), 8);
    EXPECT_EQ(strip_->PenColourButton()->GetColour(), 0u);
    EXPECT_EQ(strip_->FillColourButton()->GetColour(), 0xFF0000u);
    // The boxes write only when the user changes them: the model keeps width 2.
    EXPECT_EQ(Model().penWidth, 2);
    std::vector<UINT> ids;
    for (QAction* a : strip_->Bar()->actions())
        ids.push_back(a->data().toUInt());
    EXPECT_EQ(ids, (std::vector<UINT>{3000, 3103, 32908, 3104, 32835, 32843}));
}

TEST_F(Strip, ToolBoxEntriesAndTheObjectButton) {
    for (int entry = 0; entry < 8; ++entry) {
        Choose(strip_->ToolBox(), entry);
        EXPECT_EQ(Model().tool, 3001 + entry);
    }
    Choose(strip_->ToolBox(), 2);
    strip_->OnCommand(ID_WB_OBJECT);
    EXPECT_TRUE(strip_->IsObjectMode());
    EXPECT_EQ(Model().tool, CGraphManager::kToolObject);
    strip_->OnCommand(ID_WB_OBJECT);
    EXPECT_FALSE(strip_->IsObjectMode());
    EXPECT_EQ(Model().tool, CGraphManager::kToolLine);
    strip_->OnCommand(ID_WB_OBJECT);
    Choose(strip_->ToolBox(), 4);
    EXPECT_FALSE(strip_->IsObjectMode());
    EXPECT_EQ(Model().tool, CGraphManager::kToolRoundRect);
}

TEST_F(Strip, WidthAndPenStyleKeepEachOtherConsistent) {
    Choose(strip_->WidthBox(), 2);
    EXPECT_EQ(Model().penWidth, 5);
    Choose(strip_->PenStyleBox(), 2);  // dash
    EXPECT_EQ(Model().penStyle, PS_DASH);
    EXPECT_EQ(Model().penWidth, 1);
    EXPECT_EQ(strip_->WidthBox()->currentIndex(), 0);
    Choose(strip_->PenStyleBox(), 1);  // dot
    Choose(strip_->WidthBox(), 3);
    EXPECT_EQ(Model().penWidth, 8);
    EXPECT_EQ(Model().penStyle, PS_SOLID);
    EXPECT_EQ(strip_->PenStyleBox()->currentIndex(), 0);
    for (int entry = 0; entry < 8; ++entry) {
        Choose(strip_->BrushBox(), entry);
        EXPECT_EQ(Model().brushStyle, CWhiteBoardToolDlg::kBrushes[entry]);
    }
}

TEST_F(Strip, StyleChangesRestyleTheSelectedObjectOnly) {
    SelectedRect();
    SendMessage(strip_, WM_COLOUR_PICKED, 0, CWhiteBoardToolDlg::IDC_PEN_COLOUR);
    EXPECT_TRUE(sent_.empty());  // the same colour sends nothing
    SendMessage(strip_, WM_COLOUR_PICKED, 0x0000FF, CWhiteBoardToolDlg::IDC_PEN_COLOUR);
    ASSERT_EQ(sent_.size(), 1u);
    const auto r = ReadGraphRecord(sent_[0]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, kGraphRect);
    EXPECT_EQ(r->id2, 0u);
    EXPECT_EQ(Model().ObjectAt(0)->GetPenColour(), 0x0000FFu);
    SendMessage(strip_, WM_COLOUR_PICKED, 0x00FF00, CWhiteBoardToolDlg::IDC_FILL_COLOUR);
    EXPECT_EQ(Model().fillColour, 0x00FF00u);
    Choose(strip_->WidthBox(), 4);
    EXPECT_EQ(Model().ObjectAt(0)->GetPenWidth(), 15);
    EXPECT_EQ(sent_.size(), 3u);

    // With nothing selected only later objects change.
    Model().tool = CGraphManager::kToolPencil;
    Model().OnLButtonDown(nullptr, 0, 500, 500);
    Model().OnLButtonUp(nullptr, 0, 510, 510);
    Model().GotoPage(0);  // forgets the current object
    sent_.clear();
    Choose(strip_->BrushBox(), 1);
    EXPECT_TRUE(sent_.empty());
}

TEST_F(Strip, FontChosenGoesToTheModelAndTheSelectedText) {
    CWhiteBoardToolDlg::SetFontChooser([](QWidget*, LOGFONTA* font) {
        font->lfHeight = -30;
        return true;
    });
    Model().AddText(nullptr, "abc", 10, 10);
    sent_.clear();
    strip_->OnCommand(ID_WB_FONT);
    EXPECT_EQ(Model().font.lfHeight, -30);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(ReadGraphRecord(sent_[0])->type, kGraphTextBox);
}

TEST_F(Strip, CommandsObeyTheDrawingRight) {
    for (UINT id : {ID_WB_REFRESH, ID_WB_REFRESH_ALL, ID_WB_PASTE, ID_WB_OPEN})
        strip_->OnCommand(id);
    EXPECT_EQ(forwarded_, (std::vector<UINT>{3103, 32908, 32835, 32843}));
    EXPECT_EQ(strip_->ToolTipText(ID_WB_PASTE), QStringLiteral("Paste"));

    Student(true);
    forwarded_.clear();
    bool fontAsked = false;
    CWhiteBoardToolDlg::SetFontChooser([&](QWidget*, LOGFONTA*) { return fontAsked = true; });
    for (UINT id : {ID_WB_REFRESH, ID_WB_REFRESH_ALL, ID_WB_PASTE, ID_WB_OPEN, ID_WB_FONT})
        strip_->OnCommand(id);
    EXPECT_TRUE(forwarded_.empty());
    EXPECT_FALSE(fontAsked);
    EXPECT_EQ(strip_->ToolTipText(ID_WB_OPEN),
              QStringLiteral("Open----Adminstrator mode,can not draw"));
    // The boxes still change the style.
    Choose(strip_->WidthBox(), 4);
    EXPECT_EQ(Model().penWidth, 15);
    // Enter, Escape and the ignored command leave the strip alone.
    strip_->OnCommand(CWhiteBoardToolDlg::kIgnoredCommand);
    EXPECT_FALSE(strip_->isHidden());
}

TEST_F(Strip, CollapsesToAThinLineAndExpands) {
    strip_->move(0, 400);
    const QRect full = strip_->geometry();
    strip_->OnTimerTick(QPoint(-5000, -5000));
    EXPECT_FALSE(strip_->IsCollapsed());  // auto-hide is off
    strip_->SetAutoHide(true);
    strip_->OnTimerTick(strip_->mapToGlobal(QPoint(2, 2)));
    EXPECT_FALSE(strip_->IsCollapsed());  // the cursor is over it
    strip_->OnTimerTick(QPoint(-5000, -5000));
    EXPECT_TRUE(strip_->IsCollapsed());
    EXPECT_EQ(strip_->height(), CWhiteBoardToolDlg::kCollapsedHeight);
    EXPECT_EQ(strip_->geometry().bottom(), full.bottom());
    strip_->Expand();
    EXPECT_EQ(strip_->geometry(), full);
}

TEST_F(Strip, ShowBoardShowsAndHidesTheStripToo) {
    view_.show();
    window_->ShowBoard(false);
    EXPECT_FALSE(strip_->isVisible());
    EXPECT_FALSE(window_->isVisible());
    window_->ShowBoard(true);
    EXPECT_TRUE(strip_->isVisible());
}
