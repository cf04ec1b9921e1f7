#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTreeWidget>

#include <chrono>

#include "app/CClassInfoDlg.h"
#include "app/CSelectClassDlg.h"
#include "config/CSysParam.h"
#include "net/ClassroomDialogHost.h"
#include "net/ShellServices.h"
#include "protocol/ServerCommands.h"
#include "qt_spin.h"
#include "server_messages_fixture.h"

namespace {

using qttest::Settle;
using qttest::SpinUntil;

using namespace srvmsgtest;
namespace sc = server_cmd;

class FakeHost : public ClassroomDialogHost {
  public:
    void EndModalState() override { ++modalEnds; }
    void ExitSystem() override { ++exits; }
    int modalEnds = 0;
    int exits = 0;
};

class MarkingShell : public ShellServices {
  public:
    QString Text(std::string_view english) override {
        return "[" + ShellServices::Text(english) + "]";
    }
    void TranslateWindow(QWidget*) override { ++translated; }
    int translated = 0;
};

struct DialogWorld {
    DialogWorld() {
        SysParam().m_Me.id = 11;
        SysParam().m_Me.role = kRoleStudent;
        world.Send(sc::kClassroomList, 0,
                   ClassroomListBody({ClassroomRecordBytes(1, "Room one", 1, 1, 3, 40),
                                      ClassroomRecordBytes(2, "Room two", 5, 0, 0, 30)},
                                     2));
        dialog = OpenClassroomSelection(context, nullptr, &host);
        dialog->SetEnterSender([this](DWORD id) {
            sent.push_back(id);
            return 8;
        });
    }
    ~DialogWorld() { delete dialog.data(); }
    void Select(int row) { dialog->List()->setCurrentItem(dialog->List()->topLevelItem(row)); }
    ClientWorld world;
    ClientContext context{SysParam(), world.hub, world.handler};
    FakeHost host;
    QPointer<CSelectClassDlg> dialog;
    std::vector<DWORD> sent;
};

TEST(ClassroomDialog, ListsTheClassroomsTranslatedAndUpdatesOneRow) {
    MarkingShell shell;
    ShellServices* previous = ShellServices::Install(&shell);
    {
        DialogWorld w;
        EXPECT_EQ(shell.translated, 1);
        EXPECT_EQ(w.dialog->List()->headerItem()->text(1), "[Online number]");
        ASSERT_EQ(w.dialog->List()->topLevelItemCount(), 2);
        QTreeWidgetItem* one = w.dialog->List()->topLevelItem(0);
        QTreeWidgetItem* two = w.dialog->List()->topLevelItem(1);
        EXPECT_EQ(one->text(0), "Room one");
        EXPECT_EQ(one->text(1), "3/40");
        EXPECT_EQ(one->text(2), "[The teacher is online]");
        EXPECT_EQ(two->text(2), "[The teacher is not online]");
        w.world.Send(sc::kClassroomChanged, 0, ClassroomRecordBytes(2, "Room two", 5, 1, 4, 30));
        EXPECT_EQ(two->text(1), "4/30");
        EXPECT_EQ(two->text(2), "[The teacher is online]");
        EXPECT_EQ(one->text(1), "3/40");
        // A new full list refills the rows.
        w.world.Send(sc::kClassroomList, 0,
                     ClassroomListBody({ClassroomRecordBytes(3, "Three", 1, 0, 0, 9)}, 1));
        ASSERT_EQ(w.dialog->List()->topLevelItemCount(), 1);
        EXPECT_EQ(w.dialog->List()->topLevelItem(0)->text(0), "Three");
    }
    ShellServices::Install(previous);
}

// German texts, longer than the English ones.
class GermanShell : public ShellServices {
  public:
    QString Text(std::string_view english) override {
        if (english == "Online number") return "Anzahl der Teilnehmer online";
        if (english == "The teacher is not online") return "Der Lehrer ist nicht angemeldet";
        if (english == "The teacher is online") return "Der Lehrer ist angemeldet";
        return ShellServices::Text(english);
    }
};

TEST(ClassroomDialog, EveryTextFitsItsColumnAndTheListShowsEveryColumn) {
    GermanShell shell;
    ShellServices* previous = ShellServices::Install(&shell);
    {
        DialogWorld w;
        QTreeWidget* list = w.dialog->List();
        ASSERT_TRUE(SpinUntil([&] { return w.dialog->isVisible(); }));
        w.world.Send(sc::kClassroomChanged, 0,
                     ClassroomRecordBytes(2, "Klassenzimmer mit langem Namen", 5, 0, 12, 300));
        Settle();
        const QFontMetrics fm = list->fontMetrics();
        int total = 0;
        for (int c = 0; c < 3; ++c) {
            const int column = list->columnWidth(c);
            total += column;
            QStyleOptionHeader opt;
            opt.initFrom(list->header());
            opt.text = list->headerItem()->text(c);
            const int header =
                list->style()
                    ->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), list->header())
                    .width();
            EXPECT_LE(header, column) << "header " << c;
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                const QString text = list->topLevelItem(r)->text(c);
                EXPECT_LE(fm.horizontalAdvance(text), column) << text.toStdString();
            }
        }
        EXPECT_EQ(list->topLevelItem(1)->text(1), "12/300");
        EXPECT_LE(total, list->viewport()->width());
    }
    ShellServices::Install(previous);
}

TEST(ClassroomDialog, JoinWaitsAndTheEntryReplyClosesIt) {
    DialogWorld w;
    w.dialog->OnOK();  // nothing selected
    EXPECT_TRUE(w.sent.empty());
    w.Select(1);
    w.dialog->OnOK();
    EXPECT_EQ(w.sent, (std::vector<DWORD>{2}));
    EXPECT_TRUE(w.dialog->IsWaiting());
    EXPECT_EQ(w.dialog->windowTitle(), "Connecting the server......");
    EnterReplyFields f;
    f.classroomId = 2;
    w.world.Send(sc::kEnterReply, 1, EnterReplyBody(f));
    EXPECT_EQ(w.host.modalEnds, 1);
    EXPECT_TRUE(SpinUntil([&] { return w.dialog.isNull() || !w.dialog->isVisible(); }));
    if (w.dialog) {
        EXPECT_EQ(w.dialog->result(), QDialog::Accepted);
        EXPECT_EQ(w.dialog->windowTitle(), "Please select a classroom");
    }
    EXPECT_EQ(SysParam().m_Classroom.id, 2u);
}

TEST(ClassroomDialog, AlreadyInThatClassroomSendsNothing) {
    DialogWorld w;
    SysParam().m_Classroom.id = 1;
    w.Select(0);
    w.dialog->OnOK();
    EXPECT_TRUE(w.sent.empty());
    const auto boxes = w.world.dialogs.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "You have already in the classroom!");
    EXPECT_EQ(boxes[0].caption, "Information");
}

TEST(ClassroomDialog, AnEntryWithoutAnswerTimesOut) {
    DialogWorld w;
    w.dialog->SetEnterTimeoutForTesting(50);
    w.Select(0);
    w.dialog->OnOK();
    ASSERT_TRUE(w.dialog->IsWaiting());
    EXPECT_TRUE(SpinUntil([&] { return !w.dialog->IsWaiting(); }));
    EXPECT_EQ(w.dialog->windowTitle(), "Please select a classroom");
    EXPECT_TRUE(w.dialog->isVisible());
    const auto boxes = w.world.dialogs.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.indexOf("did not answer"), -1);
    // A failed send ends the wait at once.
    w.dialog->SetEnterSender([](DWORD) { return 0; });
    w.dialog->OnOK();
    EXPECT_FALSE(w.dialog->IsWaiting());
    EXPECT_EQ(w.world.dialogs.MessageBoxes().size(), 2u);
}

TEST(ClassroomDialog, ClosingWithoutAClassroomAsksAndNoKeepsIt) {
    DialogWorld w;
    w.world.dialogs.QueueAnswer(IDNO);
    w.dialog->close();
    EXPECT_TRUE(w.dialog->isVisible());
    EXPECT_EQ(w.host.exits, 0);
    ASSERT_EQ(w.world.dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(w.world.dialogs.MessageBoxes()[0].flags & MB_TYPEMASK, MB_YESNO);
    w.world.dialogs.QueueAnswer(IDYES);
    w.dialog->close();
    EXPECT_EQ(w.host.exits, 1);
    EXPECT_EQ(w.host.modalEnds, 1);
}

// A slow server: the classroom list arrives after the dialog opened. The classroom named on the
// command line is still entered by itself, once.
TEST(ClassroomDialog, TheNamedClassroomIsEnteredWhenTheListComesLate) {
    ClientWorld world;
    ClientContext context{SysParam(), world.hub, world.handler};
    SysParam().m_Me.id = 11;
    SysParam().m_Me.role = kRoleStudent;
    SysParam().m_strCmdLine = "127.0.0.1;s1;;2;7070;";
    SysParam().m_nEnterClassroom = 2;
    FakeHost host;
    QPointer<CSelectClassDlg> dialog = OpenClassroomSelection(context, nullptr, &host);
    std::vector<DWORD> sent;
    dialog->SetEnterSender([&](DWORD id) {
        sent.push_back(id);
        return 8;
    });
    Settle();
    EXPECT_TRUE(sent.empty());
    const Bytes list = ClassroomListBody({ClassroomRecordBytes(1, "Room one", 1, 1, 3, 40),
                                          ClassroomRecordBytes(2, "Room two", 5, 0, 0, 30)},
                                         2);
    world.Send(sc::kClassroomList, 0, list);
    ASSERT_TRUE(SpinUntil([&] { return !sent.empty(); }));
    EXPECT_EQ(sent, std::vector<DWORD>{2});
    world.Send(sc::kClassroomList, 0, list);
    Settle();
    EXPECT_EQ(sent.size(), 1u);
    delete dialog.data();
}

TEST(ClassInfoDialog, TakesAtMost250Characters) {
    CClassInfoDlg dialog;
    dialog.SetText(QString(300, 'x'));
    EXPECT_EQ(dialog.Edit()->text().size(), 250);
    dialog.Edit()->setText(QString(251, 'y'));
    EXPECT_EQ(dialog.Edit()->text().size(), 250);
    dialog.accept();
    EXPECT_EQ(dialog.Text(), QString(250, 'y'));
}

}  // namespace
