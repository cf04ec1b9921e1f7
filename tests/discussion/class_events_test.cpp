// Class event lines in the chat's system pane, and the pane's five-second opening.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>

#include <cstring>

#include "discussion/CChatDlg.h"
#include "discussion/CForumView.h"
#include "discussion_fixture.h"
#include "qt_spin.h"

namespace {

using namespace disctest;

std::vector<BYTE> Event(DWORD id, std::vector<BYTE> fields = {}) {
    std::vector<BYTE> e;
    e.reserve(4 + fields.size());
    for (int i = 0; i < 4; ++i)
        e.push_back(static_cast<BYTE>(id >> (8 * i)));
    for (BYTE b : fields)
        e.push_back(b);
    return e;
}

std::vector<BYTE> U32(DWORD v) {
    std::vector<BYTE> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

class DiscussionClassEvents : public ::testing::Test {
  protected:
    DiscussionClassEvents() {
        room.Add(MakeMember(2, "ann", "Ann"));
        view = std::make_unique<CForumView>(room.Env(), nullptr, nullptr);
        view->SetShowDiscussionRow([this] { ++rowShown; });
    }
    // What one event adds to the system pane ("" for nothing).
    QString Line(int code, const std::vector<BYTE>& event) {
        const QString before = view->Chat()->SystemText();
        view->ShowClassEvent(code, event.data(), static_cast<int>(event.size()));
        QString after = view->Chat()->SystemText();
        after.remove(0, before.size());
        if (after.startsWith('\n')) after.remove(0, 1);
        return after;
    }

    Classroom room;
    std::unique_ptr<CForumView> view;
    int rowShown = 0;
};

TEST_F(DiscussionClassEvents, EventTexts) {
    room.powers = 1 | 8 | 16;
    const QString t = " (09:08:07)";
    const struct {
        int code;
        std::vector<BYTE> event;
        QString line;
    } cases[] = {
        {0, Event(2), "System message:Ann logined the classroom" + t},
        {1, Event(2), "System message:Ann leaved the classroom" + t},
        {2, Event(2), "System message:Ann handup" + t},
        {3, Event(2, {1}), "System message:The teacher authonize Ann to user the whiteboard" + t},
        {3, Event(2, {0}), "System message:The teacher disable Ann to user the whiteboard" + t},
        {4, Event(2, {0}), "System message:The teacher disable Ann to record the course" + t},
        {5, Event(2, {1}), "System message:The teacher start to remote tutor Ann" + t},
        {6, Event(2, {0}), "System message:The teacher canceled the share with Ann" + t},
        {7, Event(2, {1}), "System message:The teacher allow Ann to speaking" + t},
        {8, Event(2, {2}), "System message:The teacher start casting Ann's video is error" + t},
        {8, Event(2, {5}), ""},
        {10, Event(2, {1}), "System message:The teacher lock Ann's computer" + t},
        {12, Event(1),
         "System message:The teacher has modifyed Teacher Tom's power,Cast video control,Run "
         "course,Control student" +
             t},
        {13, Event(2, {1}), "System message:Ann start viewing my video" + t},
        {13, Event(2, {3}), "System message:Ann's video is baned viewing" + t},
        {14, Event(1, {1}), "System message:The teacher start set me as speaker!" + t},
        {14, Event(1, {7}), "System message:The teacher stop set me as speaker!" + t},
        {15, Event(2), ""},
        {-1, Event(2), ""},
        {3, Event(2), ""},   // its flag missing
        {0, {2, 0}, ""},     // no whole member id
        {0, Event(77), ""},  // a member who is not (or no longer) listed
    };
    for (const auto& c : cases)
        EXPECT_EQ(Line(c.code, c.event), c.line) << "code " << c.code;
}

TEST_F(DiscussionClassEvents, Bandwidth) {
    const struct {
        DWORD kbps;
        QString text;
    } cases[] = {{1536, "1.50Mbps"}, {1024, "1.00Mbps"}, {512, "512kbps"}, {0, "No limited"}};
    for (const auto& c : cases)
        EXPECT_EQ(Line(9, Event(2, U32(c.kbps))),
                  "The system limited the bandwidth of the classroom to:" + c.text + " (09:08:07)");
    EXPECT_EQ(Line(9, Event(2, {1, 2})), "");
}

TEST_F(DiscussionClassEvents, NoticeIsShownAsText) {
    std::vector<BYTE> record = Event(1);
    const std::string text = "Exam at <b>ten</b>\r\nSystem message:fake";
    record.insert(record.end(), text.begin(), text.end());
    record.resize(256, 0);
    EXPECT_EQ(Line(11, record),
              "System message:Exam at <b>ten</b>  System message:fake (09:08:07)");
    // Unterminated: taken up to the end of the record, never beyond it.
    std::vector<BYTE> full = Event(1);
    full.resize(400, 'n');
    EXPECT_EQ(Line(11, full), "System message:" + QString(252, 'n') + " (09:08:07)");
}

TEST_F(DiscussionClassEvents, ShownLinesBringBackTheRowAndOpenThePaneForAWhile) {
    view->Chat()->SetSystemPaneInterval(30);
    Line(0, Event(77));
    EXPECT_EQ(rowShown, 0);
    EXPECT_FALSE(view->Chat()->IsSystemPaneShown());
    Line(0, Event(2));
    EXPECT_EQ(rowShown, 1);
    EXPECT_TRUE(view->Chat()->IsSystemPaneShown());
    ASSERT_TRUE(qttest::SpinUntil([&] { return !view->Chat()->IsSystemPaneShown(); }));

    view->Chat()->SysMessageCheck()->click();  // keeps the pane open
    EXPECT_TRUE(view->Chat()->IsSystemPaneShown());
    Line(1, Event(2));
    qttest::SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(view->Chat()->IsSystemPaneShown());
}

TEST_F(DiscussionClassEvents, TheSystemPaneTakesTwoFifthsOnTheRight) {
    view->Chat()->resize(500, 200);
    Line(0, Event(2));
    const QRect sys = view->Chat()->SystemPane()->geometry();
    const QRect display = view->Chat()->Display()->geometry();
    // Both above the bottom row, which is as high as its controls need (20 at least).
    const int row = view->Chat()->SysMessageCheck()->geometry().top();
    EXPECT_LE(row, 180);
    EXPECT_EQ(sys, QRect(300, 0, 200, row));
    EXPECT_EQ(display, QRect(0, 0, 300, row));
    EXPECT_EQ(view->Chat()->SysMessageCheck()->geometry().bottom(), 199);
}

}  // namespace
