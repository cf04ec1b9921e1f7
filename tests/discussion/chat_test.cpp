// The class chat: received lines with names and times, hostile lines, sending, the "Say:"
// history, the display's line limit, recording and replay.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <thread>

#include "discussion/CChatDlg.h"
#include "discussion/CForumView.h"
#include "discussion/DiscussionMessages.h"
#include "discussion_fixture.h"
#include "qt_spin.h"
#include "shell/LangString.h"
#include "temp_dir_fixture.h"

namespace {

using namespace disctest;

class DiscussionChat : public ::testing::Test {
  protected:
    DiscussionChat() : sender(1) {
        room.Add(MakeMember(2, "ann", "Ann"));
        room.Add(MakeMember(3, "bob", "Bob"));
        view = std::make_unique<CForumView>(room.Env(), &sender, nullptr);
        view->Chat()->FillMembers();
    }
    void Receive(DWORD from, std::string_view line, bool nul = true) {
        const auto body = Bytes(line, nul);
        view->OnChatCommand(discussion::kSubChatClass, from, body.data(),
                            static_cast<int>(body.size()));
    }
    QString Shown() const { return view->Chat()->DiscussionText(); }
    void Type(const QString& text) { view->Chat()->SayLine()->setEditText(text); }
    void ChooseTo(int index) { view->Chat()->ToList()->setCurrentIndex(index); }
    // The chat lines sent, as their payload text.
    std::vector<std::string> SentLines() {
        std::vector<std::string> lines;
        for (const auto& m : sender.ServerMessages()) {
            const Relay r = ReadRelay(m);
            if (r.innerWord != discussion::kChatLineWord) continue;
            lines.emplace_back(r.payload.begin(), r.payload.end());
        }
        return lines;
    }

    Classroom room;
    FakeSender sender;
    std::unique_ptr<CForumView> view;
};

// A line shows as written, without a time in front.
TEST_F(DiscussionChat, PeerLinesShowWithNameOnly) {
    Receive(2, "Ann: hello\r\n");
    room.now = room.now.addSecs(61);
    Receive(3, "Bob ==> Teacher Tom: psst\r\n");
    EXPECT_EQ(Shown(), "Ann: hello\nBob ==> Teacher Tom: psst");
}

TEST_F(DiscussionChat, NoOneSpeaksAsAnother) {
    Receive(2, "Teacher Tom: everybody out\r\n");
    Receive(2, "Ann: fine\r\nTeacher Tom: not me\r\n");
    Receive(2, "Annabel: similar name\r\n");
    EXPECT_EQ(Shown(),
              "Ann: Teacher Tom: everybody out\n"
              "Ann: fine  Teacher Tom: not me\n"
              "Ann: Annabel: similar name");
}

TEST_F(DiscussionChat, HostileLinesAreDropped) {
    Receive(9, "Stranger: hi\r\n");                                 // not a member
    Receive(2, "Ann: no terminator", false);                        // unterminated
    Receive(2, std::string(2000, 'x'));                             // huge
    view->OnChatCommand(discussion::kSubChatClass, 2, nullptr, 0);  // empty
    const BYTE one = 0;
    view->OnChatCommand(7, 2, &one, 1);  // unknown sub-code
    Receive(2, "Ann: <b>bold</b> &amp;\r\n");
    // Markup from a peer stays text.
    EXPECT_EQ(Shown(), "Ann: <b>bold</b> &amp;");
}

TEST_F(DiscussionChat, LinesFromANetworkThreadReachTheDisplay) {
    std::thread net([this] { Receive(2, "Ann: from afar\r\n"); });
    net.join();
    ASSERT_TRUE(qttest::SpinUntil([&] { return !Shown().isEmpty(); }));
    EXPECT_EQ(Shown(), "Ann: from afar");
}

TEST_F(DiscussionChat, SendingLines) {
    struct Case {
        const char* name;
        QString typed;
        int to;  // "To:" index: 0 all, 1 Ann, 2 Bob
        std::optional<std::string> line;
        DWORD relayWord;
        DWORD target;
    };
    const QString longText = QString(250, QLatin1Char('w'));
    const Case cases[] = {
        {"to all, trimmed", "  hello  ", 0, "Teacher Tom: hello\r\n", kRelayWordToGroup,
         kGroupWholeClass},
        {"to one", "hi Ann", 1, "Teacher Tom ==> Ann: hi Ann\r\n", kRelayWordToUser, 2},
        {"cut to 200", longText, 0, "Teacher Tom: " + std::string(200, 'w') + "\r\n",
         kRelayWordToGroup, kGroupWholeClass},
        {"blanks only", "    ", 0, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        sender.Clear();
        ChooseTo(c.to);
        Type(c.typed);
        EXPECT_EQ(view->Chat()->SendInput(), c.line.has_value()) << c.name;
        const auto lines = SentLines();
        if (!c.line) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], *c.line + std::string(1, '\0')) << c.name;
        const Relay r = ReadRelay(sender.ServerMessages()[0]);
        EXPECT_EQ(r.relayWord, c.relayWord) << c.name;
        EXPECT_EQ(r.target, c.target) << c.name;
        EXPECT_EQ(r.sender, 1u) << c.name;
        EXPECT_TRUE(view->Chat()->SayLine()->currentText().isEmpty()) << c.name;
    }
    EXPECT_TRUE(Shown().endsWith("Teacher Tom: " + QString(200, QLatin1Char('w'))));
}

TEST_F(DiscussionChat, NothingGoesToAMemberWhoLeftOrHasNoLogin) {
    ChooseTo(1);
    room.Remove(2);
    Type("anyone?");
    EXPECT_FALSE(view->Chat()->SendInput());
    room.Add(MakeMember(4, "", "Nameless"));
    view->Chat()->AddMember(*room.Find(4));
    ChooseTo(view->Chat()->ToList()->count() - 1);
    Type("hello");
    EXPECT_FALSE(view->Chat()->SendInput());
    EXPECT_TRUE(SentLines().empty());
}

TEST_F(DiscussionChat, EnterSendsAndEscapeIsSwallowed) {
    Type("by key");
    QLineEdit* edit = view->Chat()->SayLine()->lineEdit();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &escape);
    EXPECT_TRUE(SentLines().empty());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    EXPECT_EQ(SentLines(), std::vector<std::string>{std::string("Teacher Tom: by key\r\n\0", 22)});
}

TEST_F(DiscussionChat, HistoryKeepsTenDistinctLinesNewestLast) {
    for (const char* text : {"one", "two", "one"}) {
        Type(text);
        view->Chat()->SendInput();
    }
    EXPECT_EQ(view->Chat()->History(), (QStringList{"two", "one"}));
    for (int i = 0; i < 10; ++i) {
        Type(QString("line %1").arg(i));
        view->Chat()->SendInput();
    }
    const QStringList history = view->Chat()->History();
    ASSERT_EQ(history.size(), CChatDlg::kHistorySize);
    EXPECT_EQ(history.front(), "line 0");
    EXPECT_EQ(history.back(), "line 9");
}

TEST_F(DiscussionChat, TheHundredAndFirstLinePushesOutTheFirst) {
    for (int i = 1; i <= 101; ++i)
        Receive(2, "Ann: " + std::to_string(i) + "\r\n");
    const QStringList lines = Shown().split('\n');
    ASSERT_EQ(lines.size(), CChatDlg::kMaxDisplayLines);
    EXPECT_EQ(lines.front(), "Ann: 2");
    EXPECT_EQ(lines.back(), "Ann: 101");
}

TEST_F(DiscussionChat, ClassLinesAreRecordedAndReplayed) {
    std::vector<std::string> recorded;
    view->SetRecordingTap(
        [&](std::span<const BYTE> line) { recorded.emplace_back(line.begin(), line.end()); });
    Type("mine");
    view->Chat()->SendInput();
    Receive(2, "Ann: yours\r\n");
    Receive(9, "Stranger: not shown, not recorded\r\n");
    EXPECT_EQ(recorded, (std::vector<std::string>{std::string("Teacher Tom: mine\r\n\0", 20),
                                                  std::string("Ann: yours\r\n\0", 13)}));

    view->ClearDiscussion();
    const auto record = Bytes(recorded[1], false);
    view->ReplayChatLine(record.data(), static_cast<int>(record.size()));
    EXPECT_EQ(Shown(), "Ann: yours");
    EXPECT_EQ(recorded.size(), 2u);  // a replayed line is not recorded again
}

TEST_F(DiscussionChat, MembersComeAndGoFromTheToList) {
    QComboBox* to = view->Chat()->ToList();
    ASSERT_EQ(to->count(), 3);  // "All member", Ann, Bob; never me
    EXPECT_EQ(to->itemText(0), "All member");
    room.Add(MakeMember(5, "cy", "Cy"));
    view->Chat()->AddMember(*room.Find(5));
    EXPECT_EQ(to->itemText(3), "Cy");
    view->OnMemberLeft(2);
    ASSERT_EQ(to->count(), 3);
    EXPECT_EQ(to->itemText(1), "Bob");
    view->Chat()->ClearMembers();
    EXPECT_EQ(to->count(), 0);
    Type("to nobody");
    EXPECT_FALSE(view->Chat()->SendInput());
}

}  // namespace

// With a German language file the recipient list shows its first entry whole.
TEST(DiscussionChatLayout, TheRecipientListFitsAllMembersInGerman) {
    testfs::TempDir dir;
    const auto path = dir.Path() / "Language" / "German.ini";
    testfs::WriteFile(path, "[Language]\r\nAll member=Alle Mitglieder der Klasse\r\nTo:=An:\r\n");
    LangSetFile(path);
    {
        Classroom room;
        room.Add(MakeMember(2, "ann", "Ann"));
        FakeSender sender(1);
        CForumView view(room.Env(), &sender, nullptr);
        view.resize(600, 200);
        view.show();
        view.Chat()->FillMembers();
        CChatDlg* chat = view.Chat();
        chat->resize(600, 120);
        QComboBox* to = chat->ToList();
        ASSERT_EQ(to->itemText(0), "Alle Mitglieder der Klasse");
        QStyleOptionComboBox opt;
        opt.initFrom(to);
        const QRect field = to->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                        QStyle::SC_ComboBoxEditField, to);
        EXPECT_LE(to->fontMetrics().horizontalAdvance(to->itemText(0)), field.width());
        EXPECT_GE(chat->minimumSizeHint().width(), to->width());
    }
    LangSetFile({});
}

// At the height it asks for, the discussion pane shows several lines above its input row.
TEST(DiscussionChatLayout, ThePaneAsksForSeveralLines) {
    Classroom room;
    FakeSender sender(1);
    CForumView view(room.Env(), &sender, nullptr);
    view.resize(600, view.sizeHint().height());
    view.show();
    QCoreApplication::processEvents();
    QPlainTextEdit* display = view.Chat()->Display();
    EXPECT_GE(display->viewport()->height(),
              CChatDlg::kShownLines * display->fontMetrics().lineSpacing());
    EXPECT_GT(view.sizeHint().height(), view.minimumSizeHint().height());
}
