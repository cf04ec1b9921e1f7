// Private talk tabs of the forum view: opening and closing with the voice and the notices,
// text lines both ways, the tab in front, blinking, and notices from peers.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>

#include <thread>

#include "discussion/CForumView.h"
#include "discussion/CMessageDlg.h"
#include "discussion/CPrivateTalkDlg.h"
#include "discussion/DiscussionMessages.h"
#include "discussion_fixture.h"
#include "qt_spin.h"

namespace {

using namespace disctest;

class DiscussionPrivateTalk : public ::testing::Test {
  protected:
    DiscussionPrivateTalk() : sender(1) {
        room.Add(MakeMember(2, "ann", "Ann"));
        room.Add(MakeMember(3, "bob", "Bob"));
        view = std::make_unique<CForumView>(room.Env(), &sender, &voice);
    }
    std::vector<DWORD> NoticeWords() {
        std::vector<DWORD> words;
        for (const auto& m : sender.ServerMessages())
            words.push_back(ReadRelay(m).innerWord);
        return words;
    }
    void ReceivePrivate(DWORD from, std::string_view text, bool nul = true) {
        const auto body = Bytes(text, nul);
        view->OnChatCommand(discussion::kSubChatPrivate, from, body.data(),
                            static_cast<int>(body.size()));
    }

    Classroom room;
    FakeSender sender;
    FakeVoice voice;
    std::unique_ptr<CForumView> view;
};

TEST_F(DiscussionPrivateTalk, OpeningStartsTheVoiceAndTellsThePeer) {
    ASSERT_TRUE(view->ShowPrivateTab(2, true, true));
    EXPECT_FALSE(view->ShowPrivateTab(2, true, true));  // one tab per member
    EXPECT_EQ(voice.started, std::vector<DWORD>{2});
    EXPECT_EQ(voice.followed, std::vector<DWORD>{2});
    EXPECT_EQ(NoticeWords(), std::vector<DWORD>{discussion::kPrivateVoiceStartWord});
    EXPECT_EQ(ReadRelay(sender.ServerMessages()[0]).target, 2u);
    EXPECT_EQ(view->PaneCount(), 3);
    EXPECT_EQ(view->TabText(2), "Ann");
    EXPECT_EQ(view->CurrentPane(), 2);
    EXPECT_TRUE(view->HasPrivateTab(2));
    EXPECT_EQ(view->GetCurrentPrivateUser(), 2u);

    // Without notify nothing is sent; no tab for a stranger or for me.
    sender.Clear();
    EXPECT_TRUE(view->ShowPrivateTab(3, true, false));
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_FALSE(view->ShowPrivateTab(77, true));
    EXPECT_FALSE(view->ShowPrivateTab(1, true));
}

TEST_F(DiscussionPrivateTalk, ClosingStopsTheVoiceAndTellsThePeer) {
    view->ShowPrivateTab(2, true, false);
    room.me.flags |= kUserFlagSpeaking;  // speaking to the class: the microphone stays
    sender.Clear();
    EXPECT_TRUE(view->ShowPrivateTab(2, false));
    EXPECT_FALSE(view->ShowPrivateTab(2, false));
    EXPECT_EQ(voice.stopped, std::vector<DWORD>{2});
    EXPECT_EQ(voice.keptMicrophone, std::vector<bool>{true});
    EXPECT_EQ(NoticeWords(), std::vector<DWORD>{discussion::kPrivateVoiceStopWord});
    EXPECT_FALSE(view->HasPrivateTab(2));
    EXPECT_EQ(view->GetCurrentPrivateUser(), CForumView::kNoPrivateUser);
}

TEST_F(DiscussionPrivateTalk, ClosingTheShownLastTabShowsTheOneBefore) {
    view->ShowPrivateTab(2, true);
    view->ShowPrivateTab(3, true);
    ASSERT_EQ(view->CurrentPane(), 3);
    voice.followed.clear();
    view->ShowPrivateTab(3, false);
    EXPECT_EQ(view->CurrentPane(), 2);
    EXPECT_EQ(view->GetCurrentPrivateUser(), 2u);
    EXPECT_EQ(voice.followed, std::vector<DWORD>{2});  // the voice follows the tab in front

    view->SelectPane(CForumView::kChatPane);
    view->ShowPrivateTab(2, false);
    EXPECT_EQ(view->CurrentPane(), CForumView::kChatPane);

    view->ShowPrivateTab(2, true);
    view->ShowPrivateTab(3, true);
    view->CloseAllPrivateTabs();
    EXPECT_EQ(view->PaneCount(), 2);
    EXPECT_EQ(view->CurrentPane(), CForumView::kChatPane);
    EXPECT_EQ(voice.stopped.size(), 4u);
}

TEST_F(DiscussionPrivateTalk, LinesGoByUdpAndComeIntoTheirTab) {
    view->ShowPrivateTab(2, true, false);
    CPrivateTalkDlg* pane = view->PrivatePaneOf(2);
    ASSERT_TRUE(pane);
    pane->Input()->setText("  " + QString(250, 'a') + "  ");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(pane->Input(), &enter);
    ASSERT_EQ(sender.sent.size(), 1u);
    const SentMessage& m = sender.sent[0];
    EXPECT_EQ(m.kind, SentMessage::Kind::kPeer);
    EXPECT_EQ(m.ip, 0x0100007Fu);
    EXPECT_EQ(m.port, 0x3412u);
    std::vector<BYTE> expected = {0x02, 0x00, 0x14, 0x01, 1, 0, 0, 0};
    expected.insert(expected.end(), 200, 'a');
    expected.push_back(0);
    EXPECT_EQ(m.bytes, expected);
    pane->Input()->setText("   ");
    EXPECT_FALSE(pane->SendInput());
    EXPECT_EQ(sender.sent.size(), 1u);

    ReceivePrivate(2, "hi\r\nTeacher Tom:fake");
    ReceivePrivate(3, "Bob has no tab");       // dropped
    ReceivePrivate(2, "unterminated", false);  // dropped
    std::thread net([this] { ReceivePrivate(2, "from the net"); });
    net.join();
    ASSERT_TRUE(qttest::SpinUntil([&] { return pane->ConversationText().endsWith("the net"); }));
    EXPECT_EQ(pane->ConversationText(),
              "Teacher Tom:" + QString(200, 'a') + "\nAnn:hi  Teacher Tom:fake\nAnn:from the net");
}

TEST_F(DiscussionPrivateTalk, UnreadFlagClearsOnTheSixthTickAndEveryFifth) {
    view->ShowPrivateTab(2, true, false);
    CPrivateTalkDlg* pane = view->PrivatePaneOf(2);
    pane->SetDirty();
    for (int i = 1; i <= 5; ++i)
        pane->OnTick();
    EXPECT_TRUE(pane->IsDirty());
    pane->OnTick();  // 6
    EXPECT_FALSE(pane->IsDirty());
    pane->SetDirty();
    for (int i = 7; i <= 10; ++i)
        pane->OnTick();
    EXPECT_TRUE(pane->IsDirty());
    pane->OnTick();  // 11
    EXPECT_FALSE(pane->IsDirty());
}

TEST_F(DiscussionPrivateTalk, TabsBlinkForUnreadTalkAndMail) {
    view->ShowPrivateTab(2, true, false);
    view->ShowPrivateTab(3, true, false);  // in front
    view->MarkPrivateUnread(2);
    view->MarkPrivateUnread(3);
    view->OnBlinkTick();
    EXPECT_EQ(view->TabImage(2), CForumView::kImagePrivateUnread);
    EXPECT_EQ(view->TabImage(3), CForumView::kImagePrivate);
    view->OnBlinkTick();
    EXPECT_EQ(view->TabImage(2), CForumView::kImagePrivate);

    const std::vector<BYTE> mail = {0, 0, 0, 0, 'h', 'i', 0};
    view->OnMailCommand(2, mail.data(), static_cast<int>(mail.size()));
    view->OnBlinkTick();
    EXPECT_EQ(view->TabImage(CForumView::kMessagePane), CForumView::kImageMessageUnread);
    view->OnBlinkTick();
    EXPECT_EQ(view->TabImage(CForumView::kMessagePane), CForumView::kImageMessage);
    view->SelectPane(CForumView::kMessagePane);  // reading clears it
    EXPECT_FALSE(view->Mailbox()->IsUnread());
    view->OnBlinkTick();
    EXPECT_EQ(view->TabImage(CForumView::kMessagePane), CForumView::kImageMessage);
}

TEST_F(DiscussionPrivateTalk, PeerNoticesNeverOpenTheMicrophone) {
    view->OnPrivateVoiceNotice(discussion::kSubPrivateVoiceStart, 2);
    EXPECT_FALSE(view->HasPrivateTab(2));
    EXPECT_TRUE(voice.started.empty());

    view->ShowPrivateTab(2, true, false);
    view->SelectPane(CForumView::kChatPane);
    view->OnPrivateVoiceNotice(discussion::kSubPrivateVoiceStart, 2);
    EXPECT_TRUE(view->PrivatePaneOf(2)->IsDirty());
    // The peer closed his side: mine closes too.
    view->OnPrivateVoiceNotice(discussion::kSubPrivateVoiceStop, 2);
    EXPECT_FALSE(view->HasPrivateTab(2));
    EXPECT_EQ(voice.stopped, std::vector<DWORD>{2});
}

TEST_F(DiscussionPrivateTalk, AMemberWhoLeavesLosesHisTab) {
    view->ShowPrivateTab(3, true, false);
    view->OnMemberLeft(3);
    EXPECT_FALSE(view->HasPrivateTab(3));
}

TEST_F(DiscussionPrivateTalk, DestroyingTheViewEndsEveryTalk) {
    view->ShowPrivateTab(2, true, false);
    view->ShowPrivateTab(3, true, false);
    sender.Clear();
    view.reset();
    EXPECT_EQ(voice.stopped.size(), 2u);
    EXPECT_EQ(NoticeWords(), (std::vector<DWORD>{discussion::kPrivateVoiceStopWord,
                                                 discussion::kPrivateVoiceStopWord}));
}

}  // namespace
