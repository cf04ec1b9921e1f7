#include "app/FrameToolsPart.h"

#include <QTimer>
#include <QTreeWidget>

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
        if (frame_.Watched())
            frame_.Report(locked ? QStringLiteral("tools: locked 1 cover %1")
                                       .arg(lock_ && lock_->Cover() ? 1 : 0)
                                 : QStringLiteral("tools: locked 0"));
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
