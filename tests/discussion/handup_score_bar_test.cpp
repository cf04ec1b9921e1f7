// The hand-up list, the score dialog and the status bar.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "discussion/CHandUpDlg.h"
#include "discussion/CScoreDlg.h"
#include "discussion/CStudentBarDlg.h"
#include "discussion_fixture.h"
#include "platform/ScriptedDialogService.h"

namespace {

using namespace disctest;

USER_RECORD WithHandUp(USER_RECORD r, BYTE h, BYTE m, BYTE s) {
    r.flags |= kUserFlagHandUp;
    r.handUpTime[0] = h;
    r.handUpTime[1] = m;
    r.handUpTime[2] = s;
    return r;
}

class DiscussionHandUp : public ::testing::Test {
  protected:
    DiscussionHandUp() : scoped(&dialogs) {
        room.Add(WithHandUp(MakeMember(2, "ann", "Ann"), 9, 5, 7));
        room.Add(MakeMember(3, "bob", "Bob"));
        room.Add(WithHandUp(MakeMember(4, "cy", "Cy", kRoleStudent, kUserFlagSpeaking), 10, 0, 0));
        env = room.Env();
        CHandUpDlg::FrameHooks hooks;
        hooks.selectMember = [this](DWORD id) { selected.push_back(id); };
        hooks.postCommand = [this](UINT command) { posted.push_back(command); };
        hooks.auditionRunning = [this] { return auditionRunning; };
        dlg = std::make_unique<CHandUpDlg>(env, hooks);
    }
    std::vector<QString> Boxes() {
        std::vector<QString> texts;
        for (const auto& b : dialogs.MessageBoxes())
            texts.push_back(b.text);
        return texts;
    }

    ScriptedDialogService dialogs;
    ScopedDialogService scoped;
    Classroom room;
    DiscussionEnvironment env;
    std::vector<DWORD> selected;
    std::vector<UINT> posted;
    bool auditionRunning = false;
    std::unique_ptr<CHandUpDlg> dlg;
};

TEST_F(DiscussionHandUp, RowsFollowRaisedHandsInListOrder) {
    EXPECT_EQ(dlg->Rows(), (std::vector<DWORD>{2, 4}));
    EXPECT_EQ(dlg->StatusText(0), "9:5:7");
    EXPECT_TRUE(dlg->ClearButton()->isEnabled());
    EXPECT_FALSE(dlg->AllowButton()->isEnabled());

    room.Find(3)->flags |= kUserFlagHandUp;   // Bob raises his hand
    room.Find(2)->flags &= ~kUserFlagHandUp;  // Ann lowers hers
    dlg->Fill();
    EXPECT_EQ(dlg->Rows(), (std::vector<DWORD>{3, 4}));

    room.Find(3)->flags = 0;
    room.Find(4)->flags = 0;
    dlg->Fill();
    EXPECT_TRUE(dlg->Rows().empty());
    EXPECT_FALSE(dlg->ClearButton()->isEnabled());
}

TEST_F(DiscussionHandUp, AllowSpeaking) {
    dlg->AllowSpeaking();
    EXPECT_EQ(Boxes(), std::vector<QString>{"Please select a student!"});
    EXPECT_TRUE(posted.empty());
    dlg->SelectRow(1);  // Cy already speaks
    EXPECT_FALSE(dlg->AllowButton()->isEnabled());
    dlg->SelectRow(0);
    EXPECT_TRUE(dlg->AllowButton()->isEnabled());
    dlg->AllowSpeaking();
    EXPECT_EQ(selected, std::vector<DWORD>{2});
    EXPECT_EQ(posted, std::vector<UINT>{CHandUpDlg::kAllowSpeakingCommand});
}

TEST_F(DiscussionHandUp, Audition) {
    dlg->Audition();
    dlg->SelectRow(1);
    dlg->Audition();  // speaking
    dlg->SelectRow(0);
    auditionRunning = true;
    dlg->Audition();
    auditionRunning = false;
    dlg->Audition();
    EXPECT_EQ(Boxes(), (std::vector<QString>{"Please select a student!",
                                             "The student is broadcasting his voice, can not "
                                             "audition!",
                                             "You are audition another student!"}));
    EXPECT_EQ(posted, std::vector<UINT>{CHandUpDlg::kAuditionCommand});
}

TEST(DiscussionScore, ValuesFromZeroToHundred) {
    ScriptedDialogService dialogs;
    ScopedDialogService scoped(&dialogs);
    CScoreDlg dlg("Add score to Ann, Bob");
    EXPECT_EQ(dlg.Amount(), 5);
    EXPECT_EQ(dlg.Prompt(), "Add score to Ann, Bob");
    const struct {
        const char* typed;
        bool taken;
        int amount;
    } cases[] = {{"0", true, 0},    {"100", true, 100}, {" 42 ", true, 42}, {"101", false, 42},
                 {"-1", false, 42}, {"abc", false, 42}, {"", false, 42},    {"7.5", false, 42}};
    for (const auto& c : cases) {
        dlg.setResult(QDialog::Rejected);
        dlg.Edit()->setText(c.typed);
        dlg.accept();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.taken) << c.typed;
        EXPECT_EQ(dlg.Amount(), c.amount) << c.typed;
    }
    EXPECT_EQ(dialogs.MessageBoxes().size(), 5u);
}

class DiscussionStatusBar : public ::testing::Test {
  protected:
    DiscussionStatusBar() : room(1, kRoleTeacher), env(room.Env()), bar(env) {
        bar.SetScreenRect(QRect(0, 0, 1000, 700));
        bar.SetPointerInside([this] { return pointerInside; });
        bar.resize(300, 30);
        bar.show();
    }
    Classroom room;
    DiscussionEnvironment env;
    CStudentBarDlg bar;
    bool pointerInside = false;
};

TEST_F(DiscussionStatusBar, CountsHandsNeverBelowZero) {
    bar.SetHandUp(true);
    bar.SetHandUp(true);
    bar.SetHandUp(false);
    EXPECT_EQ(bar.HandUpCount(), 1);
    bar.SetHandUp(false);
    bar.SetHandUp(false);
    EXPECT_EQ(bar.HandUpCount(), 0);
    EXPECT_EQ(room.sounds, (std::vector<std::pair<UINT, bool>>{{0, false}, {0, false}}));
}

TEST_F(DiscussionStatusBar, SitsAtTheTopAndSlidesAway) {
    EXPECT_EQ(bar.pos(), QPoint(1000 - 200 - 300, 0));
    pointerInside = true;
    bar.Tick();
    EXPECT_FALSE(bar.IsSlidUp());
    pointerInside = false;
    bar.Tick();
    EXPECT_TRUE(bar.IsSlidUp());
    EXPECT_EQ(bar.y(), 4 - bar.height());
    bar.AutoHide(true);
    EXPECT_FALSE(bar.IsSlidUp());
    EXPECT_EQ(bar.y(), 0);
}

TEST_F(DiscussionStatusBar, ARaisedHandKeepsTheBarDownForFiveSeconds) {
    bar.AutoHide(false);
    ASSERT_TRUE(bar.IsSlidUp());
    bar.SetHandUp(true);
    EXPECT_FALSE(bar.IsSlidUp());
    for (int i = 0; i < CStudentBarDlg::kHoldSeconds; ++i) {
        bar.Tick();
        EXPECT_FALSE(bar.IsSlidUp()) << i;
    }
    bar.Tick();
    EXPECT_TRUE(bar.IsSlidUp());
}

TEST_F(DiscussionStatusBar, ShowInfoHidesAnEmptyBar) {
    room.showInfo = true;
    bar.AutoHide(false);  // the frame's slide keeps it shown
    EXPECT_TRUE(bar.isVisible());
    bar.AutoHide(true);
    bar.OnHide();
    EXPECT_TRUE(bar.IsSlidUp());
    EXPECT_FALSE(bar.isVisible());
    bar.show();
    bar.AutoHide(true);
    bar.SetHandUp(true);
    bar.OnHide();
    EXPECT_TRUE(bar.isVisible());  // a hand is up
    room.showInfo = false;
    bar.SetHandUp(false);
    bar.OnHide();
    EXPECT_TRUE(bar.isVisible());
}

TEST_F(DiscussionStatusBar, StudentTexts) {
    room.me.role = kRoleStudent;
    const struct {
        DWORD flags;
        const char* text;
    } cases[] = {{0, "Logined classroom"},
                 {kUserFlagSpeaking, "Please speaking......"},
                 {kUserFlagVideoCasting, "Casting you video......"},
                 {kUserFlagSpeaking | kUserFlagVideoCasting, "Please speaking......"}};
    for (const auto& c : cases) {
        room.me.flags = c.flags;
        EXPECT_EQ(bar.StatusText(), c.text) << c.flags;
    }
    // A student doing neither has the bar hidden; one who speaks keeps it.
    room.me.flags = kUserFlagSpeaking;
    bar.Tick();
    EXPECT_TRUE(bar.isVisible());
    room.me.flags = 0;
    bar.Tick();
    EXPECT_FALSE(bar.isVisible());
}

}  // namespace
