#include "app/FrameToolsPart.h"

#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/ClientApp.h"

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/PeerCommandDispatcher.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "net/ClassEventSink.h"
#include "panes/CKelvandriumView.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "platform/DialogService.h"
#include "platform/PowerService.h"
#include "platform/ProcessList.h"
#include "platform/ProgramRunner.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"
#include "shell/LangString.h"
#include "tools/CPrintFileDlg.h"
#include "tools/CRemoteCmdDlg.h"
#include "tools/RemoteCommandMessage.h"
#include "tools/RemoteCommandReceiver.h"
#include "tools/RemoteCommandSender.h"
#include "tools/ScreenLockControl.h"

namespace {
constexpr int kClassEventLock = 10;
// The end-to-end tests' teacher: "<program>|<parameters>[|<folder>]" is run on every other
// member, then ended once the file named by kTestKillWhenEnv exists; the computers are then
// locked with black and unlocked once the file named by kTestUnlockWhenEnv exists.
constexpr char kTestRemoteEnv[] = "QUORVEL_TEST_REMOTE_COMMAND";
constexpr char kTestKillWhenEnv[] = "QUORVEL_TEST_REMOTE_KILL_WHEN";
constexpr char kTestUnlockWhenEnv[] = "QUORVEL_TEST_REMOTE_UNLOCK_WHEN";
constexpr int kToolsTestStepMs = 500;

void PrintState(const char* format, const char* text = "") {
    if (!std::getenv(kTestPrintStateEnv)) return;
    std::printf(format, text);
    std::fflush(stdout);
}

bool FileNamedBy(const char* env) {
    const char* path = std::getenv(env);
    return path && std::filesystem::exists(path);
}
}  // namespace

FrameToolsPart::FrameToolsPart(CMainFrame& frame)
    : frame_(frame),
      context_(std::make_unique<QObject>()),
      runner_(std::make_unique<DesktopProgramRunner>()),
      processes_(std::make_unique<SystemProcessTable>()),
      power_(std::make_unique<LogindPowerService>()) {}

FrameToolsPart::~FrameToolsPart() {
    // The class control outlives the parts: nothing may call into this one once it is gone.
    ClassSeams& seams = frame_.Control().Seams();
    seams.unlockComputer = nullptr;
    seams.lockInput = nullptr;
    testTimer_.reset();
    if (testDialogs_) DialogService::Install(nullptr);
}

CRemoteCmdDlg* FrameToolsPart::RemoteDialog() const {
    return remoteDialog_.data();
}

void FrameToolsPart::SetProgramRunner(std::unique_ptr<ProgramRunner> runner) {
    runner_ = std::move(runner);
    MakeReceiver();
}

void FrameToolsPart::SetProcessTable(std::unique_ptr<ProcessTable> table) {
    processes_ = std::move(table);
    MakeReceiver();
}

void FrameToolsPart::SetPowerService(std::unique_ptr<PowerService> power) {
    power_ = std::move(power);
}

void FrameToolsPart::MakeReceiver() {
    receiver_ = std::make_unique<RemoteCommandReceiver>(*runner_, *processes_,
                                                        frame_.Context().param.m_szProgramDir);
}

void FrameToolsPart::OnCreate() {
    MakeReceiver();
    CNetHub& hub = frame_.Context().hub;
    RemoteCommandSender::Link link;
    link.openGroup = [&hub](DWORD group, const std::vector<DWORD>& ids) {
        hub.SendOpenGroup(group, ids);
    };
    link.sendToGroup = [&hub](DWORD group, DWORD word, const std::vector<BYTE>& body) {
        hub.SendPeerToGroup(group, word, body.data(), static_cast<int>(body.size()));
    };
    link.closeGroup = [&hub](DWORD group) { hub.SendCloseGroup(group); };
    sender_ = std::make_unique<RemoteCommandSender>(std::move(link));

    ScreenLockControl::Hooks hooks;
    hooks.lockInput = [this](bool lock) {
        // Without an X display there is no input lock to hold; nothing to retry.
        if (!frame_.HotKeysAvailable()) return true;
        return frame_.LockLocalInput(lock ? TRUE : FALSE) != FALSE;
    };
    hooks.lockEvent = [this](bool locked) {
        PrintState(locked ? "tools: locked 1 cover %s\n" : "tools: locked 0%s\n",
                   lock_ && lock_->Cover() ? "1" : "0");
        ClassEventSink* sink = frame_.Control().EventSink();
        if (!sink) return;
        ByteWriter out;
        out.WriteU32(frame_.Context().param.m_Me.id);
        out.WriteU8(locked ? 1 : 0);
        sink->ShowClassEvent(kClassEventLock, out.Bytes().data(),
                             static_cast<int>(out.Bytes().size()));
    };
    hooks.power = [this](int action) { OnPower(action); };
    // The cover hides the whole screen the program runs on.
    hooks.screenGeometry = [this] { return frame_.Screen().geometry; };
    lock_ = std::make_unique<ScreenLockControl>(std::move(hooks));
    // The class control unlocks when the last teacher-side member leaves and when every
    // activity stops; it shows the class event itself.
    ClassSeams& seams = frame_.Control().Seams();
    seams.unlockComputer = [this] {
        if (lock_) lock_->Unlock(false);
    };
    seams.lockInput = [this](bool lock) {
        if (!lock_) return;
        if (lock)
            lock_->Lock(false);
        else
            lock_->Unlock(false);
    };

    // Both commands are the teacher side's; the dispatcher's gate lets no one else's through,
    // and both arrive on the interface thread.
    PeerCommandDispatcher& d = frame_.Dispatcher();
    d.SetHandler(remote_command::kPeerCommand, [this](const PeerCommand& c) {
        if (receiver_) receiver_->OnCommand(c.body, c.length);
    });
    d.SetHandler(ScreenLockControl::kPeerCommand, [this](const PeerCommand& c) {
        if (lock_) lock_->OnCommand(c.body, c.length);
    });

    if (std::getenv(kTestRemoteEnv)) {
        testDialogs_ = std::make_unique<ScriptedDialogService>();
        DialogService::Install(testDialogs_.get());
        testTimer_ = std::make_unique<QTimer>();
        testTimer_->setInterval(kToolsTestStepMs);
        QObject::connect(testTimer_.get(), &QTimer::timeout, context_.get(),
                         [this] { TestStep(); });
        testTimer_->start();
    }
}

void FrameToolsPart::TestStep() {
    CSysParam& p = frame_.Context().param;
    std::vector<DWORD> others;
    {
        auto lock = p.m_UserList.Lock();
        for (int i = 0; i < p.m_UserList.GetSize(); ++i)
            if (const USER_RECORD* r = p.m_UserList.GetAt(i); r && r->id != p.m_Me.id)
                others.push_back(r->id);
    }
    if (!(p.m_Me.flags & kUserFlagInClassroom) || others.empty()) return;
    CNetHub& hub = frame_.Context().hub;
    switch (testStage_) {
        case 0: {
            // "<program>|<parameters>[|<work folder>]"
            const std::string command = std::getenv(kTestRemoteEnv);
            const std::size_t bar = command.find('|');
            const std::string rest = bar == std::string::npos ? "" : command.substr(bar + 1);
            const std::size_t bar2 = rest.find('|');
            p.m_RemoteCmds.Clear();
            p.m_RemoteCmds.Add(
                CRemoteCommand{"Test", command.substr(0, bar), rest.substr(0, bar2),
                               bar2 == std::string::npos ? "" : rest.substr(bar2 + 1), 0, 0});
            OnRemoteCommand();
            if (!remoteDialog_) return;
            remoteDialog_->SetTargets(others);
            remoteDialog_->List()->topLevelItem(0)->setSelected(true);
            remoteDialog_->OnRemoteExecute();
            PrintState("tools: remote ex%s\n");
            ++testStage_;
            break;
        }
        case 1:
            if (!remoteDialog_) return;
            remoteDialog_->OnRemoteExecute();
            for (const auto& box : testDialogs_->MessageBoxes())
                PrintState("tools: message %s\n", box.text.toUtf8().constData());
            ++testStage_;
            break;
        case 2:
            if (!remoteDialog_ || !FileNamedBy(kTestKillWhenEnv)) return;
            remoteDialog_->OnKill();
            PrintState("tools: kill%s\n");
            ++testStage_;
            break;
        case 3: {
            const BYTE lockBlack[] = {ScreenLockControl::kActionLock, 1};
            for (DWORD id : others)
                hub.SendPeerToUser(id, MakePeerWord(ScreenLockControl::kPeerCommand, 0, 3),
                                   lockBlack, 2);
            PrintState("tools: lock sent%s\n");
            ++testStage_;
            break;
        }
        case 4: {
            if (!FileNamedBy(kTestUnlockWhenEnv)) return;
            const BYTE unlock[] = {ScreenLockControl::kActionUnlock};
            for (DWORD id : others)
                hub.SendPeerToUser(id, MakePeerWord(ScreenLockControl::kPeerCommand, 0, 3), unlock,
                                   1);
            PrintState("tools: unlock sent%s\n");
            ++testStage_;
            break;
        }
        default:
            testTimer_->stop();
            break;
    }
}

bool FrameToolsPart::OnCommand(int id) {
    switch (id) {
        case kCmdRemoteCommand:
            OnRemoteCommand();
            return true;
        case kCmdPrintFile:
            OnPrintFile();
            return true;
        default:
            return false;
    }
}

void FrameToolsPart::OnClose() {
    frame_.Dispatcher().SetHandler(remote_command::kPeerCommand, nullptr);
    frame_.Dispatcher().SetHandler(ScreenLockControl::kPeerCommand, nullptr);
    if (remoteDialog_) remoteDialog_->reject();
    if (lock_ && lock_->IsLocked()) lock_->Unlock();
    context_ = std::make_unique<QObject>();  // drops pending power steps
}

void FrameToolsPart::OnRemoteCommand() {
    CSysParam& p = frame_.Context().param;
    if (!p.IsTeacherSide() || !sender_) return;
    if (remoteDialog_) {
        remoteDialog_->raise();
        return;
    }
    // The members chosen in the list; with none chosen, every member.
    std::vector<DWORD> targets;
    if (CSeatView* seat = frame_.SeatView()) {
        targets = seat->MemberList()->GetSelectedIds();
        if (targets.empty()) targets = seat->MemberList()->GetAllMemberIds();
    }
    auto* dialog = new CRemoteCmdDlg(p.m_RemoteCmds, *sender_, *runner_, p.m_szProgramDir, &frame_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetTargets(targets);
    remoteDialog_ = dialog;
    // Window-modal: the frame keeps handling the network meanwhile.
    dialog->open();
}

void FrameToolsPart::OnPrintFile() {
    const QString path = DialogService::Current().GetOpenFileName(
        &frame_, QString(), QString(), QStringLiteral("AllFiles(*.*)|*.*||"));
    if (path.isEmpty()) return;
    auto* dialog = new CPrintFileDlg(&frame_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetFilePath(path);
    dialog->SetPrintRate(frame_.Context().param.m_nPrintRate);
    // The frame takes WM_USER+108 and hands the pages to its printed-pages part.
    dialog->SetNotifyWindow(&frame_);
    dialog->open();
}

void FrameToolsPart::OnPower(int action) {
    CSysParam& p = frame_.Context().param;
    if (p.m_Me.flags & kUserFlagLoggedIn) frame_.Context().hub.Logout();
    QTimer::singleShot(kPowerDelayMs, context_.get(), [this, action] {
        if (!power_) return;
        if (action == ScreenLockControl::kActionRestart)
            power_->Reboot();
        else
            power_->PowerOff();
    });
}
