// The classroom tools in the main frame: the teacher's remote commands and lock reach a
// student's computer only from the teacher side, and the remote-command dialog's message goes
// out on the main link between the temporary group's opening and closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameToolsPart.h"
#include "config/CSysParam.h"
#include "frame_world_fixture.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "platform/ProcessList.h"
#include "platform/ProgramRunner.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "tools/CPrintFileDlg.h"
#include "tools/CRemoteCmdDlg.h"
#include "tools/CScreenLockDlg.h"
#include "tools/RemoteCommandMessage.h"
#include "tools/ScreenLockControl.h"

namespace {

using frametest::Bytes;
using frametest::kOtherStudentId;
using frametest::kStudentId;
using frametest::kTeacherId;

struct Runs : ProgramRunner {
    bool Run(const std::string& f, const std::string& p, const std::string& d, int m) override {
        log->push_back(f + "|" + p + "|" + d + "|" + std::to_string(m));
        return true;
    }
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
};

struct Table : ProcessTable {
    std::vector<ProcessEntry> List() override { return {{4000, "edit", 1, false}}; }
    bool MaySignal(const ProcessEntry&) override { return true; }
    void Kill(const ProcessEntry& e) override { killed->push_back(e.pid); }
    std::shared_ptr<std::vector<pid_t>> killed = std::make_shared<std::vector<pid_t>>();
};

struct ToolsFrame : frametest::World {
    explicit ToolsFrame(DWORD role) {
        CSysParam& p = SysParam();
        p.m_Me.id = role == kRoleTeacher ? kTeacherId : kStudentId;
        p.m_Me.role = role;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        p.m_Classroom.id = 7;
        frametest::AddMember(kTeacherId, kRoleTeacher);
        frametest::AddMember(kStudentId, kRoleStudent);
        frametest::AddMember(kOtherStudentId, kRoleStudent);
    }
    bool Make() {
        part = MakeFrame<FrameToolsPart>();
        if (!frame->Create()) return false;
        auto runner = std::make_unique<Runs>();
        runs = runner->log;
        part->SetProgramRunner(std::move(runner));
        auto table = std::make_unique<Table>();
        killed = table->killed;
        part->SetProcessTable(std::move(table));
        return true;
    }
    FrameToolsPart* part = nullptr;
    std::shared_ptr<std::vector<std::string>> runs;
    std::shared_ptr<std::vector<pid_t>> killed;
};

Bytes ExecuteBody(const std::string& file, BYTE mode) {
    Bytes body = remote_command::BuildExecuteBody(CRemoteCommand{"x", file, "-a", "%s", 0, 0});
    body.back() = mode;  // as it arrives, out-of-range modes included
    return body;
}

TEST(FrameTools, OnlyTheTeacherSideRunsKillsAndLocks) {
    ToolsFrame w(kRoleStudent);
    ASSERT_TRUE(w.Make());
    const std::string dir = SysParam().m_szProgramDir;
    struct Case {
        DWORD sender;
        BYTE command;
        Bytes body;
        std::size_t runs, kills;
        bool locked, cover;
    };
    const std::vector<Case> cases = {
        {kOtherStudentId, 25, ExecuteBody("%sTools/edit", 0), 0, 0, false, false},
        {kOtherStudentId, 25, remote_command::BuildKillBody("edit"), 0, 0, false, false},
        {kOtherStudentId, 27, {0, 1}, 0, 0, false, false},
        {kTeacherId, 25, ExecuteBody("%sTools/edit", 2), 1, 0, false, false},
        {kTeacherId, 25, ExecuteBody("edit", 4), 2, 0, false, false},  // mode 4: runs normal
        {kTeacherId, 25, remote_command::BuildKillBody("/usr/bin/EDIT"), 2, 1, false, false},
        {kTeacherId, 27, {0, 1}, 2, 1, true, true},
        {kOtherStudentId, 27, {1}, 2, 1, true, true},  // a student cannot unlock
        {kTeacherId, 27, {1}, 2, 1, false, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        w.Dispatch(c.command, 0, c.sender, c.body);
        EXPECT_EQ(w.runs->size(), c.runs) << i;
        EXPECT_EQ(w.killed->size(), c.kills) << i;
        EXPECT_EQ(w.part->Lock()->IsLocked(), c.locked) << i;
        EXPECT_EQ(w.part->Lock()->Cover() != nullptr, c.cover) << i;
        ++i;
    }
    ASSERT_EQ(w.runs->size(), 2u);
    EXPECT_EQ(w.runs->front(), dir + "Tools/edit|-a|" + dir + "|2");
    EXPECT_EQ(w.runs->back().substr(0, 8), "edit|-a|");
    EXPECT_EQ(w.runs->back().back(), '0');

    // Every activity stopping (the last teacher-side member gone) takes the lock away too.
    w.Dispatch(27, 0, kTeacherId, {0, 1});
    ASSERT_NE(w.part->Lock()->Cover(), nullptr);
    w.frame->Control().StopAllActivities(FALSE);
    EXPECT_FALSE(w.part->Lock()->IsLocked());
    EXPECT_EQ(w.part->Lock()->Cover(), nullptr);
}

TEST(FrameTools, RemoteExGoesOutBetweenOpeningAndClosingTheGroup) {
    ToolsFrame w(kRoleTeacher);
    ASSERT_TRUE(w.ConnectMainLink());
    ASSERT_TRUE(w.Make());
    SysParam().m_RemoteCmds.Clear();
    SysParam().m_RemoteCmds.Add(CRemoteCommand{"Edit", "/usr/bin/edit", "", "", 0, 0});
    w.frame->OnCommand(FrameToolsPart::kCmdRemoteCommand);
    CRemoteCmdDlg* dialog = w.part->RemoteDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SetTargets({kStudentId});
    dialog->List()->topLevelItem(0)->setSelected(true);
    dialog->OnRemoteExecute();
    std::vector<Bytes> messages;
    ASSERT_TRUE(qttest::SpinUntil(
        [&] {
            while (auto m = w.mainServer->NextMessage(10))
                messages.push_back(*m);
            return messages.size() >= 3;
        },
        5000));
    // Open group 6, the relayed command (20-byte relay header and 770 bytes), close group 6.
    EXPECT_EQ(frametest::U32At(messages[0], 4), remote_command::kGroupId);
    ASSERT_EQ(messages[1].size(), 790u);
    EXPECT_EQ(frametest::U32At(messages[1], 0), 0x01230000u);
    EXPECT_EQ(frametest::U32At(messages[1], 4), remote_command::kGroupId);
    EXPECT_EQ(frametest::U32At(messages[1], 12), remote_command::kInnerWord);
    EXPECT_EQ(Bytes(messages[1].begin() + 20, messages[1].end()),
              remote_command::BuildExecuteBody(SysParam().m_RemoteCmds[0]));
    EXPECT_EQ(messages[2].size(), 8u);
    EXPECT_EQ(frametest::U32At(messages[2], 4), remote_command::kGroupId);
    dialog->reject();
}

TEST(FrameTools, PrintCommandAsksForAFileAndPrintsItToPages) {
    ToolsFrame w(kRoleTeacher);
    ASSERT_TRUE(w.Make());
    ScriptedDialogService dialogs;
    ScopedDialogService installed(&dialogs);
    testfs::ScopedEnv cache("XDG_CACHE_HOME", (w.home.Path() / "cache").string());
    const QString pdf = QString::fromStdString((w.home.Path() / "two.pdf").string());
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("one"));
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("two"));
    }
    dialogs.QueueFiles({});  // cancelled: nothing opens
    w.frame->OnCommand(FrameToolsPart::kCmdPrintFile);
    EXPECT_EQ(w.frame->findChild<CPrintFileDlg*>(), nullptr);

    dialogs.QueueFiles({pdf});
    w.frame->OnCommand(FrameToolsPart::kCmdPrintFile);
    QPointer<CPrintFileDlg> dialog = w.frame->findChild<CPrintFileDlg*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->FilePath(), pdf);
    // Done: the dialog closes itself and goes away.
    EXPECT_TRUE(qttest::SpinUntil([&] { return dialog.isNull(); }, 20000));
    EXPECT_TRUE(dialogs.MessageBoxes().empty());
}

}  // namespace
