// Talk request and answer between two members wired back to back: each side's messages reach
// the other side's handlers as the frame would route them.
#include <gtest/gtest.h>

#include <QTimer>

#include "discussion/CForumView.h"
#include "discussion/CTalkAnswerDlg.h"
#include "discussion/CTalkRequestDlg.h"
#include "discussion/DiscussionMessages.h"
#include "discussion/PrivateTalkRequests.h"
#include "discussion_fixture.h"
#include "platform/ScriptedDialogService.h"
#include "qt_spin.h"

namespace {

using namespace disctest;

// One member's side: his classroom view, sender, forum view and talk requests.
struct Side : DiscussionSide {
    Side(DWORD id, const char* login, const char* name, const USER_RECORD& other)
        : DiscussionSide(id, kRoleStudent) {
        room.me = MakeMember(id, login, name);
        room.members.DeleteAll();
        room.Add(room.me);
        room.Add(other);
        MakeViews();
        talks->SetOnTalkAgreed(
            [this](DWORD member, bool iAsked) { forum->ShowPrivateTab(member, true, iAsked); });
    }
    // Server messages sent so far, as their inner words and payloads.
    std::vector<std::pair<DWORD, std::vector<BYTE>>> Sent() const {
        std::vector<std::pair<DWORD, std::vector<BYTE>>> out;
        for (const auto& m : sender.ServerMessages()) {
            const Relay r = ReadRelay(m);
            out.emplace_back(r.innerWord, r.payload);
        }
        return out;
    }
    // What the frame does with a relayed command 11 from the other side.
    void Deliver(const std::vector<BYTE>& message) {
        const Relay r = ReadRelay(message);
        const BYTE sub = WordSubCode(r.innerWord);
        if (WordCommand(r.innerWord) != discussion::kCommandPrivateTalk) return;
        if (sub <= discussion::kSubPrivateVoiceStart)
            forum->OnPrivateVoiceNotice(sub, r.sender);
        else
            talks->OnTalkCommand(sub, r.sender, r.payload.data(),
                                 static_cast<int>(r.payload.size()));
    }
};

class DiscussionTalkRequest : public ::testing::Test {
  protected:
    DiscussionTalkRequest()
        : scoped(&dialogs),
          asker(1, "alice", "Alice", MakeMember(2, "bert", "Bert")),
          asked(2, "bert", "Bert", MakeMember(1, "alice", "Alice")) {
        // Delivered later, as by the network; dropped once the receiving side is gone.
        asker.sender.onServer = [this](const std::vector<BYTE>& m) {
            QTimer::singleShot(0, asked.forum.get(), [this, m] { asked.Deliver(m); });
        };
        asked.sender.onServer = [this](const std::vector<BYTE>& m) {
            QTimer::singleShot(0, asker.forum.get(), [this, m] { asker.Deliver(m); });
        };
    }
    ~DiscussionTalkRequest() override {
        // What the sides still send while they close goes nowhere.
        asker.sender.onServer = nullptr;
        asked.sender.onServer = nullptr;
    }
    CTalkAnswerDlg* OnlyAnswer() {
        const auto answers = asked.talks->AnswerDialogs();
        return answers.size() == 1 ? answers[0] : nullptr;
    }
    void Settle() { qttest::Settle(); }

    ScriptedDialogService dialogs;
    ScopedDialogService scoped;
    Side asker;
    Side asked;
};

using Words = std::vector<DWORD>;
Words WordsOf(const Side& side) {
    Words w;
    for (const auto& [word, payload] : side.Sent())
        w.push_back(word);
    return w;
}

TEST_F(DiscussionTalkRequest, AcceptedTalkOpensBothTabs) {
    ASSERT_TRUE(asker.talks->RequestTalk(2));
    EXPECT_FALSE(asker.talks->RequestTalk(2));  // one request at a time
    EXPECT_EQ(asker.room.sounds, (std::vector<std::pair<UINT, bool>>{{2, true}}));
    ASSERT_TRUE(qttest::SpinUntil([&] { return OnlyAnswer() != nullptr; }));
    CTalkAnswerDlg* answer = OnlyAnswer();
    EXPECT_EQ(answer->FromText(), "alice");
    EXPECT_EQ(answer->SecondsLeft(), 30);
    EXPECT_EQ(asked.room.sounds, (std::vector<std::pair<UINT, bool>>{{3, true}}));

    answer->Accept();
    EXPECT_TRUE(asked.forum->HasPrivateTab(1));
    ASSERT_TRUE(qttest::SpinUntil([&] { return asker.forum->HasPrivateTab(2); }));
    Settle();
    EXPECT_TRUE(asked.talks->AnswerDialogs().empty());
    EXPECT_EQ(asker.voice.started, std::vector<DWORD>{2});
    EXPECT_EQ(asked.voice.started, std::vector<DWORD>{1});
    EXPECT_EQ(WordsOf(asker),
              (Words{discussion::kTalkRequestWord, discussion::kPrivateVoiceStartWord}));
    EXPECT_EQ(asker.Sent()[0].second, std::vector<BYTE>{1});
    EXPECT_EQ(WordsOf(asked), Words{discussion::kTalkReplyWord});
    EXPECT_EQ(asked.Sent()[0].second, std::vector<BYTE>{1});
    // The start notice found the tab open: still one tab each.
    EXPECT_EQ(asked.forum->PrivatePaneCount(), 1);
    EXPECT_TRUE(dialogs.MessageBoxes().empty());
    ASSERT_TRUE(qttest::SpinUntil([&] { return asker.talks->Request() == nullptr; }));
}

TEST_F(DiscussionTalkRequest, RefusalIsShownAndClosesTheRequest) {
    asker.talks->RequestTalk(2);
    ASSERT_TRUE(qttest::SpinUntil([&] { return OnlyAnswer() != nullptr; }));
    OnlyAnswer()->Refuse();
    ASSERT_TRUE(qttest::SpinUntil([&] { return !dialogs.MessageBoxes().empty(); }));
    EXPECT_EQ(dialogs.MessageBoxes()[0].text, "The user refuse your request!");
    EXPECT_EQ(dialogs.MessageBoxes()[0].caption, "Information");
    Settle();
    EXPECT_FALSE(asker.forum->HasPrivateTab(2));
    EXPECT_FALSE(asked.forum->HasPrivateTab(1));
    EXPECT_EQ(WordsOf(asker), Words{discussion::kTalkRequestWord});  // no withdrawal
    EXPECT_EQ(asked.Sent()[0].second, std::vector<BYTE>{0});
    EXPECT_TRUE(asker.voice.started.empty());
}

TEST_F(DiscussionTalkRequest, CancellingWithdrawsTheRequest) {
    asker.talks->RequestTalk(2);
    ASSERT_TRUE(qttest::SpinUntil([&] { return OnlyAnswer() != nullptr; }));
    CTalkRequestDlg* request = asker.talks->Request();
    for (int i = 0; i < 10; ++i)
        request->Tick();
    EXPECT_EQ(request->SecondsLeft(), 20);
    request->reject();  // Cancel
    ASSERT_TRUE(qttest::SpinUntil([&] { return asked.talks->AnswerDialogs().empty(); }));
    EXPECT_EQ(WordsOf(asker), (Words{discussion::kTalkRequestWord, discussion::kTalkRequestWord}));
    EXPECT_EQ(asker.Sent()[1].second, std::vector<BYTE>{0});
    EXPECT_TRUE(asked.Sent().empty());  // the withdrawn request is not answered
    EXPECT_GE(asker.room.soundStops, 1);
}

TEST_F(DiscussionTalkRequest, ExpiredCountdownsSendNothing) {
    asker.talks->RequestTalk(2);
    ASSERT_TRUE(qttest::SpinUntil([&] { return OnlyAnswer() != nullptr; }));
    CTalkAnswerDlg* answer = OnlyAnswer();
    for (int i = 0; i < CTalkAnswerDlg::kSeconds; ++i)
        answer->Tick();
    CTalkRequestDlg* request = asker.talks->Request();
    for (int i = 0; i < CTalkRequestDlg::kSeconds; ++i)
        request->Tick();
    EXPECT_TRUE(request->Ended());
    Settle();
    EXPECT_EQ(WordsOf(asker), Words{discussion::kTalkRequestWord});
    EXPECT_TRUE(asked.Sent().empty());
    EXPECT_TRUE(asked.talks->AnswerDialogs().empty());
    // A late acceptance finds no request and opens nothing.
    const BYTE yes = 1;
    asker.talks->OnTalkCommand(discussion::kSubTalkReply, 2, &yes, 1);
    EXPECT_FALSE(asker.forum->HasPrivateTab(2));
}

TEST_F(DiscussionTalkRequest, TwoRequestsTwoDialogsOneAcceptanceClosesBoth) {
    const BYTE yes = 1;
    asked.talks->OnTalkCommand(discussion::kSubTalkRequest, 1, &yes, 1);
    asked.talks->OnTalkCommand(discussion::kSubTalkRequest, 1, &yes, 1);
    asked.talks->OnTalkCommand(discussion::kSubTalkRequest, 1, &yes, 1);  // beyond the cap
    auto answers = asked.talks->AnswerDialogs();
    ASSERT_EQ(answers.size(), 2u);
    answers[1]->Accept();
    Settle();
    EXPECT_TRUE(asked.talks->AnswerDialogs().empty());
    EXPECT_EQ(WordsOf(asked), Words{discussion::kTalkReplyWord});
    EXPECT_TRUE(asked.forum->HasPrivateTab(1));
}

TEST_F(DiscussionTalkRequest, StrayMessagesChangeNothing) {
    const BYTE yes = 1;
    // An acceptance nobody asked for: no tab, no microphone.
    asker.talks->OnTalkCommand(discussion::kSubTalkReply, 2, &yes, 1);
    EXPECT_FALSE(asker.forum->HasPrivateTab(2));
    EXPECT_TRUE(asker.voice.started.empty());
    // While asking Bert, an acceptance from someone else does not count.
    asker.room.Add(MakeMember(3, "carl", "Carl"));
    asker.talks->RequestTalk(2);
    asker.talks->OnTalkCommand(discussion::kSubTalkReply, 3, &yes, 1);
    EXPECT_FALSE(asker.forum->HasPrivateTab(3));
    EXPECT_FALSE(asker.talks->Request()->Ended());
    // Requests from strangers, from myself or without a flag make no dialog.
    asked.talks->OnTalkCommand(discussion::kSubTalkRequest, 77, &yes, 1);
    asked.talks->OnTalkCommand(discussion::kSubTalkRequest, 2, &yes, 1);
    asked.talks->OnTalkCommand(discussion::kSubTalkRequest, 1, nullptr, 0);
    EXPECT_TRUE(asked.talks->AnswerDialogs().empty());
}

}  // namespace
