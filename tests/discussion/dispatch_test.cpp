// The frame's one entry for the discussion tools' peer commands, from any thread, and the
// forum view's mailbox file.
#include <gtest/gtest.h>

#include <thread>

#include "discussion/CForumView.h"
#include "discussion/CMessageDlg.h"
#include "discussion/CPrivateTalkDlg.h"
#include "discussion/CTalkAnswerDlg.h"
#include "discussion/DiscussionMessages.h"
#include "discussion/DiscussionPeerCommands.h"
#include "discussion/PrivateTalkRequests.h"
#include "discussion_fixture.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"

namespace {

using namespace disctest;

class DiscussionDispatch : public ::testing::Test, public DiscussionSide {
  protected:
    DiscussionDispatch() {
        room.Add(MakeMember(2, "ann", "Ann"));
        MakeViews();
    }
    bool Dispatch(BYTE command, BYTE sub, DWORD from, const std::vector<BYTE>& body) {
        return DispatchDiscussionPeerCommand(*forum, *talks, command, sub, from, body.data(),
                                             static_cast<int>(body.size()));
    }
};

TEST_F(DiscussionDispatch, EachCommandReachesItsWindow) {
    forum->ShowPrivateTab(2, true, false);
    EXPECT_TRUE(Dispatch(0, 0, 2, Bytes("Ann: all\r\n")));
    EXPECT_EQ(forum->Chat()->DiscussionText(), "Ann: all");
    EXPECT_TRUE(Dispatch(0, 2, 2, Bytes("only you")));
    EXPECT_EQ(forum->PrivatePaneOf(2)->ConversationText(), "Ann:only you");
    EXPECT_TRUE(Dispatch(4, 0, 2, {0, 0, 0, 0, 'm', 0}));
    EXPECT_EQ(forum->Mailbox()->Received().size(), 1u);
    EXPECT_TRUE(Dispatch(11, 2, 2, {1}));
    EXPECT_EQ(talks->AnswerDialogs().size(), 1u);
    EXPECT_TRUE(Dispatch(11, 2, 2, {0}));  // withdrawn
    qttest::Settle();
    EXPECT_TRUE(talks->AnswerDialogs().empty());
    EXPECT_TRUE(Dispatch(11, 0, 2, {}));  // the peer ended the talk
    EXPECT_FALSE(forum->HasPrivateTab(2));
    EXPECT_FALSE(Dispatch(5, 0, 2, {1, 2, 3}));
    EXPECT_FALSE(Dispatch(9, 1, 2, {}));
}

TEST_F(DiscussionDispatch, CommandsFromANetworkThreadAreCarriedOver) {
    std::thread net([this] {
        Dispatch(11, 2, 2, {1});
        Dispatch(4, 0, 2, {0, 0, 0, 0, 'n', 0});
        Dispatch(0, 0, 2, Bytes("Ann: net\r\n"));
    });
    net.join();
    ASSERT_TRUE(qttest::SpinUntil([&] {
        return talks->AnswerDialogs().size() == 1 && forum->Mailbox()->Received().size() == 1 &&
               !forum->Chat()->DiscussionText().isEmpty();
    }));
    EXPECT_EQ(talks->AnswerDialogs()[0]->thread(), forum->thread());
}

TEST_F(DiscussionDispatch, MailboxFileKeepsMailAcrossRuns) {
    testfs::TempDir dir;
    ASSERT_TRUE(forum->KeepMailboxIn(dir.Path(), "me"));
    Dispatch(4, 0, 2, {0, 0, 0, 0, 'k', 'e', 'p', 't', 0});
    forum.reset();
    CForumView again(env, nullptr, nullptr);
    EXPECT_TRUE(again.KeepMailboxIn(dir.Path(), "me"));
    ASSERT_EQ(again.Mailbox()->Received().size(), 1u);
    EXPECT_EQ(again.Mailbox()->Received()[0].text, "kept");
    EXPECT_FALSE(again.KeepMailboxIn(dir.Path(), ""));
}

}  // namespace
