// The mailbox: sent and received messages, the mailbox file (round trip, damaged files, safe
// names), the compose dialog and the way a mail goes out to one, all or several members.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <fstream>

#include "discussion/CMessageDlg.h"
#include "discussion/CSendMessageDlg.h"
#include "discussion/DiscussionMessages.h"
#include "discussion/MailSender.h"
#include "discussion/MailboxStore.h"
#include "discussion_fixture.h"
#include "platform/ScriptedDialogService.h"
#include "qt_spin.h"
#include "shell/LangString.h"
#include "temp_dir_fixture.h"

namespace {

using namespace disctest;

std::vector<BYTE> MailBody(std::string_view text) {
    std::vector<BYTE> body;
    body.reserve(4 + text.size() + 1);
    for (BYTE b : {0x10, 0x20, 0x30, 0x40})
        body.push_back(b);
    for (char c : text)
        body.push_back(static_cast<BYTE>(c));
    body.push_back(0);
    return body;
}

class DiscussionMailbox : public ::testing::Test {
  protected:
    DiscussionMailbox() : env(room.Env()), box(env) {
        room.Add(MakeMember(2, "ann", "Ann"));
        room.Add(MakeMember(3, "bob", "Bob"));
    }
    bool Receive(DWORD from, std::string_view text) {
        const auto body = MailBody(text);
        return box.AddReceivedMessage(from, body.data(), static_cast<int>(body.size()));
    }

    Classroom room;
    DiscussionEnvironment env;
    CMessageDlg box;
};

TEST_F(DiscussionMailbox, ReceivedMessagesNewestFirst) {
    ASSERT_TRUE(Receive(2, "Hello there, teacher"));
    room.now = room.now.addSecs(5);
    ASSERT_TRUE(Receive(3, "Hi"));
    EXPECT_FALSE(Receive(77, "from a stranger"));
    const std::vector<BYTE> damaged = {1, 2, 3, 4, 'x'};
    EXPECT_FALSE(box.AddReceivedMessage(2, damaged.data(), static_cast<int>(damaged.size())));
    EXPECT_FALSE(box.AddReceivedMessage(2, nullptr, 0));

    ASSERT_EQ(box.Received().size(), 2u);
    EXPECT_EQ(box.Received()[0].senderName, "Bob");
    EXPECT_EQ(box.Received()[0].summary, "Hi...");
    EXPECT_EQ(box.Received()[1].summary, "Hello ther...");
    EXPECT_EQ(box.Received()[1].text, "Hello there, teacher");
    EXPECT_EQ(box.Received()[1].senderId, 2u);
    EXPECT_TRUE(box.IsUnread());
    EXPECT_EQ(room.sounds, (std::vector<std::pair<UINT, bool>>{{5, false}, {5, false}}));

    box.SelectNode(CMessageDlg::kInboxNode);
    ASSERT_EQ(box.List()->topLevelItemCount(), 2);
    EXPECT_EQ(box.List()->topLevelItem(0)->text(0), "Bob");
    EXPECT_EQ(box.List()->topLevelItem(0)->text(2), "2026-12-17 09:08:12");
    Receive(2, "third");  // shown at the top while the inbox is open
    EXPECT_EQ(box.List()->topLevelItem(0)->text(1), "third...");
    box.SelectRow(2);
    EXPECT_EQ(box.ShownText(), "Hello there, teacher");

    box.SelectNode(CMessageDlg::kRootNode);
    EXPECT_EQ(box.List()->topLevelItem(0)->text(1), "03");
    EXPECT_EQ(box.List()->topLevelItem(1)->text(1), "00");
}

TEST_F(DiscussionMailbox, MailTextIsPlain) {
    ASSERT_TRUE(Receive(2, "<img src=x>\r\nline two\x1b[31m"));
    EXPECT_EQ(box.Received()[0].text, "<img src=x>\nline two [31m");
    EXPECT_EQ(box.Received()[0].summary, "<img src=x...");
}

TEST_F(DiscussionMailbox, SentMessages) {
    EXPECT_TRUE(box.AddSentMessage({}, "To everyone", true));
    EXPECT_TRUE(box.AddSentMessage({3, 2}, "Five!", false));
    EXPECT_FALSE(box.AddSentMessage({77}, "gone", false));
    EXPECT_FALSE(box.AddSentMessage({}, "nobody", false));
    ASSERT_EQ(box.Sent().size(), 2u);
    EXPECT_EQ(box.Sent()[0].recipientName, "Bob");
    EXPECT_EQ(box.Sent()[0].summary, "Five!...");
    EXPECT_EQ(box.Sent()[1].recipientName, "All member");
    EXPECT_FALSE(box.IsUnread());
    box.SelectNode(CMessageDlg::kSentNode);
    EXPECT_EQ(box.List()->headerItem()->text(0), "Receiver");
    EXPECT_EQ(box.List()->topLevelItem(1)->text(0), "All member");
}

TEST_F(DiscussionMailbox, StoreRoundTrip) {
    testfs::TempDir dir;
    const auto path = MailboxStore::PathFor(dir.Path(), "ann");
    ASSERT_EQ(path, dir.Path() / "ann" / "Mailbox.qmb");
    box.SetStore(std::make_unique<MailboxStore>(path));
    Receive(2, "first: äöü €");
    Receive(3, "second");
    box.AddSentMessage({2}, "reply", false);
    ASSERT_TRUE(std::filesystem::exists(path));

    CMessageDlg again(env);
    ASSERT_TRUE(again.SetStore(std::make_unique<MailboxStore>(path)));
    ASSERT_EQ(again.Received().size(), 2u);
    ASSERT_EQ(again.Sent().size(), 1u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again.Received()[i].text, box.Received()[i].text);
        EXPECT_EQ(again.Received()[i].senderName, box.Received()[i].senderName);
        EXPECT_EQ(again.Received()[i].senderId, box.Received()[i].senderId);
        EXPECT_EQ(again.Received()[i].summary, box.Received()[i].summary);
        EXPECT_EQ(again.Received()[i].time, box.Received()[i].time);
    }
    EXPECT_EQ(again.Sent()[0].recipientName, "Ann");
    EXPECT_EQ(again.Sent()[0].text, "reply");
}

TEST_F(DiscussionMailbox, FileLayout) {
    testfs::TempDir dir;
    MailboxStore store(dir.Path() / "m.qmb");
    std::vector<MESSAGE_ITEM> in(1), out(1);
    in[0].senderId = 2;
    in[0].senderName = "Ann";
    in[0].text = "hello";
    in[0].time = QDateTime::fromMSecsSinceEpoch(0x0102030405LL);
    out[0].recipientName = "All";
    out[0].text = "re";
    out[0].time = QDateTime::fromMSecsSinceEpoch(1);
    ASSERT_TRUE(store.Save(in, out));
    std::ifstream file(dir.Path() / "m.qmb", std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    const std::vector<BYTE> expected = {
        'Q', 'V', 'M', 'B', 1,   0,   0,   0,   2,   0,   0,   0,     // header, 2 items
        0,   2,   0,   0,   0,   5,   4,   3,   2,   1,   0,   0, 0,  // received, from 2
        3,   0,   0,   0,   'A', 'n', 'n', 0,   0,   0,   0,          // names
        5,   0,   0,   0,   'h', 'e', 'l', 'l', 'o',                  // text
        1,   0,   0,   0,   0,   1,   0,   0,   0,   0,   0,   0, 0,  // sent
        0,   0,   0,   0,   3,   0,   0,   0,   'A', 'l', 'l', 2, 0, 0, 0, 'r', 'e'};
    EXPECT_EQ(bytes, expected);
    std::vector<MESSAGE_ITEM> r, s;
    std::string error;
    ASSERT_TRUE(MailboxStore::Parse(bytes.data(), bytes.size(), &r, &s, &error));
    EXPECT_EQ(r[0].summary, "hello...");
    EXPECT_EQ(s[0].text, "re");
}

TEST_F(DiscussionMailbox, NamesNeverLeaveTheDataFolder) {
    testfs::TempDir dir;
    for (const char* login : {"../../etc", "/abs/path", "..", "a/b\\c"}) {
        const auto path = MailboxStore::PathFor(dir.Path(), login);
        ASSERT_FALSE(path.empty()) << login;
        EXPECT_EQ(path.parent_path().parent_path(), dir.Path()) << login;
        EXPECT_EQ(path.filename(), "Mailbox.qmb");
    }
    EXPECT_TRUE(MailboxStore::PathFor(dir.Path(), "").empty());
}

TEST_F(DiscussionMailbox, DamagedFilesAreRefusedWhole) {
    testfs::TempDir dir;
    const auto good = dir.Path() / "good.qmb";
    {
        MailboxStore store(good);
        std::vector<MESSAGE_ITEM> in(1), out;
        in[0].text = "text";
        in[0].senderName = "Ann";
        ASSERT_TRUE(store.Save(in, out));
    }
    std::ifstream file(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());

    auto withU32 = [&](std::size_t at, std::uint32_t v) {
        std::string b = bytes;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    const std::size_t firstText = 12 + 1 + 4 + 8;  // header, box, sender id, time
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"truncated", bytes.substr(0, bytes.size() - 2)},
        {"trailing bytes", bytes + "x"},
        {"wrong magic", "XXXX" + bytes.substr(4)},
        {"other version", withU32(4, 2)},
        {"count too large", withU32(8, 0xFFFFFFFF)},
        {"count beyond the items", withU32(8, 2)},
        {"huge name length", withU32(firstText, 0x7FFFFFFF)},
        {"bad box",
         [&] {
             std::string b = bytes;
             b[12] = 7;
             return b;
         }()},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const auto path = dir.Path() / "bad.qmb";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        MailboxStore store(path);
        std::vector<MESSAGE_ITEM> in(3), out(3);
        EXPECT_FALSE(store.Load(&in, &out)) << c.name;
        EXPECT_TRUE(in.empty() && out.empty()) << c.name;
        EXPECT_FALSE(store.Error().empty()) << c.name;
    }
    // A missing file is an empty mailbox.
    MailboxStore missing(dir.Path() / "none.qmb");
    std::vector<MESSAGE_ITEM> in, out;
    EXPECT_TRUE(missing.Load(&in, &out));

    // The pane starts empty on a damaged file and replaces it at the next change.
    const auto path = dir.Path() / "bad.qmb";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "junk";
    EXPECT_FALSE(box.SetStore(std::make_unique<MailboxStore>(path)));
    Receive(2, "fresh");
    CMessageDlg again(env);
    EXPECT_TRUE(again.SetStore(std::make_unique<MailboxStore>(path)));
    EXPECT_EQ(again.Received().size(), 1u);
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(DiscussionMailbox, BarsAreDraggedWithinTheirMargins) {
    box.resize(600, 400);
    box.show();
    qttest::Settle();
    // The tree starts as wide as its names need, never narrower than its set width.
    const int split = box.VerticalSplit();
    EXPECT_GE(split, CMessageDlg::kTreeWidth);
    ASSERT_LT(split, 240);
    EXPECT_EQ(box.Tree()->geometry(), QRect(0, 0, split, 400));
    EXPECT_EQ(box.List()->geometry(), QRect(split + 5, 0, 600 - split - 5, 200));

    Mouse(&box, QEvent::MouseButtonPress, {split + 2, 50});
    Mouse(&box, QEvent::MouseMove, {250, 50});
    EXPECT_EQ(box.Tree()->width(), split);  // the controls follow on release
    Mouse(&box, QEvent::MouseButtonRelease, {250, 50});
    EXPECT_EQ(box.VerticalSplit(), 250);
    EXPECT_EQ(box.Tree()->geometry(), QRect(0, 0, 250, 400));
    EXPECT_EQ(box.List()->geometry().left(), 255);

    Mouse(&box, QEvent::MouseButtonPress, {252, 50});
    Mouse(&box, QEvent::MouseMove, {2, 50});
    Mouse(&box, QEvent::MouseButtonRelease, {2, 50});
    EXPECT_EQ(box.VerticalSplit(), CMessageDlg::kMinBarMargin);

    Mouse(&box, QEvent::MouseButtonPress, {300, 202});
    Mouse(&box, QEvent::MouseMove, {300, 399});
    Mouse(&box, QEvent::MouseButtonRelease, {300, 399});
    EXPECT_EQ(box.HorizontalSplit(), 400 - CMessageDlg::kMinBarMargin - CMessageDlg::kBarSize);
    EXPECT_EQ(box.List()->height(), box.HorizontalSplit());

    // A press elsewhere moves nothing.
    Mouse(&box, QEvent::MouseButtonPress, {400, 100});
    Mouse(&box, QEvent::MouseMove, {450, 150});
    Mouse(&box, QEvent::MouseButtonRelease, {450, 150});
    EXPECT_EQ(box.VerticalSplit(), CMessageDlg::kMinBarMargin);
}

class DiscussionMailSend : public ::testing::Test {
  protected:
    DiscussionMailSend() : sender(5), mail(&sender) {
        mail.SetGroupSettleMs(5);
        mail.SetClock([] { return 0x01020304u; });
    }
    FakeSender sender;
    MailSender mail;
};

TEST_F(DiscussionMailSend, ToAllAndToOneGoAtOnce) {
    ASSERT_TRUE(mail.Send({2, 3}, true, "all"));
    ASSERT_TRUE(mail.Send({3}, false, "one"));
    ASSERT_EQ(sender.sent.size(), 2u);
    const Relay all = ReadRelay(sender.sent[0].bytes);
    EXPECT_EQ(all.target, kGroupWholeClass);
    EXPECT_EQ(all.innerWord, discussion::kMailWord);
    EXPECT_EQ(all.payload, (std::vector<BYTE>{4, 3, 2, 1, 'a', 'l', 'l', 0}));
    const Relay one = ReadRelay(sender.sent[1].bytes);
    EXPECT_EQ(one.relayWord, kRelayWordToUser);
    EXPECT_EQ(one.target, 3u);
    EXPECT_FALSE(mail.Send({}, false, "nobody"));
}

TEST_F(DiscussionMailSend, SeveralMembersGoThroughOneTemporaryGroup) {
    ASSERT_TRUE(mail.Send({2, 3}, false, "first"));
    ASSERT_TRUE(mail.Send({3, 4}, false, "second"));
    ASSERT_TRUE(qttest::SpinUntil([&] { return !mail.Busy(); }));
    using K = SentMessage::Kind;
    ASSERT_EQ(sender.sent.size(), 6u);
    const DWORD group = (5u << 24) | 3;
    const K kinds[] = {K::kOpenGroup, K::kServer, K::kCloseGroup,
                       K::kOpenGroup, K::kServer, K::kCloseGroup};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(sender.sent[i].kind, kinds[i]) << i;
    EXPECT_EQ(sender.sent[0].group, group);
    EXPECT_EQ(sender.sent[0].members, (std::vector<DWORD>{2, 3}));
    EXPECT_EQ(ReadRelay(sender.sent[1].bytes).target, group);
    EXPECT_EQ(sender.sent[2].group, group);
    EXPECT_EQ(sender.sent[3].members, (std::vector<DWORD>{3, 4}));
}

TEST_F(DiscussionMailSend, ComposeDialog) {
    ScriptedDialogService dialogs;
    ScopedDialogService scoped(&dialogs);
    CSendMessageDlg dlg(nullptr, {3}, false, mail);
    dlg.Editor()->setPlainText("   \n  ");
    dlg.accept();
    ASSERT_EQ(dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs.MessageBoxes()[0].text, "You can not send an empty message!");
    EXPECT_EQ(dialogs.MessageBoxes()[0].caption, "Information");
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    dlg.Editor()->setPlainText("  two\nlines  ");
    QKeyEvent plainEnter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.Editor(), &plainEnter);
    EXPECT_TRUE(sender.sent.empty());
    QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::sendEvent(dlg.Editor(), &ctrlEnter);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Text(), "two\nlines");
    const Relay r = ReadRelay(sender.sent[0].bytes);
    EXPECT_EQ(std::string(r.payload.begin() + 4, r.payload.end()), std::string("two\nlines\0", 10));
}

}  // namespace

// With German names the folder tree and the mailbox list show every text whole.
TEST(DiscussionMailboxLayout, GermanNamesFitTheTreeAndTheColumns) {
    testfs::TempDir dir;
    const auto path = dir.Path() / "Language" / "German.ini";
    testfs::WriteFile(path,
                      "[Language]\r\nMessage system=Nachrichtensystem\r\nInbox=Posteingang\r\n"
                      "Send messages=Nachrichten senden\r\nMailbox=Postfach\r\nTotal=Gesamt\r\n");
    LangSetFile(path);
    {
        Classroom room;
        CMessageDlg dlg(room.Env());
        dlg.resize(700, 160);
        dlg.show();
        QCoreApplication::processEvents();
        QTreeWidget* tree = dlg.Tree();
        const QFontMetrics fm = tree->fontMetrics();
        for (QTreeWidgetItem* item : {tree->topLevelItem(0), tree->topLevelItem(0)->child(0),
                                      tree->topLevelItem(0)->child(1)}) {
            const QRect shown = tree->visualItemRect(item);
            EXPECT_LE(shown.left() + fm.horizontalAdvance(item->text(0)), tree->viewport()->width())
                << item->text(0).toStdString();
        }
        QTreeWidget* list = dlg.List();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(1)->text(0), "Nachrichten senden");
        for (int c = 0; c < list->columnCount(); ++c)
            for (int r = 0; r < list->topLevelItemCount(); ++r)
                EXPECT_LE(fm.horizontalAdvance(list->topLevelItem(r)->text(c)),
                          list->columnWidth(c));
    }
    LangSetFile({});
}
