// The classroom tools' share of the main frame: the teacher's remote-command dialog (member
// list command 32836 on the chosen students), printing a document to the whiteboard (command
// 32899), and on a student's computer the teacher's remote commands (peer command 25) and
// lock, unlock, restart and shut down (peer command 27) with the black lock cover.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "app/FramePart.h"

class CMainFrame;
class CRemoteCmdDlg;
class PowerService;
class ProcessTable;
class ProgramRunner;
class RemoteCommandReceiver;
class RemoteCommandSender;
class ScreenLockControl;

class FrameToolsPart : public FramePart {
  public:
    static constexpr int kCmdRemoteCommand = 32836;
    static constexpr int kCmdPrintFile = 32899;
    // The logout reaches the server before the computer goes down.
    static constexpr int kPowerDelayMs = 500;

    explicit FrameToolsPart(CMainFrame& frame);
    ~FrameToolsPart() override;
    FrameToolsPart(const FrameToolsPart&) = delete;
    FrameToolsPart& operator=(const FrameToolsPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    void OnClose() override;

    // Test seams: what starts programs, lists and ends processes, and restarts the computer.
    void SetProgramRunner(std::unique_ptr<ProgramRunner> runner);
    void SetProcessTable(std::unique_ptr<ProcessTable> table);
    void SetPowerService(std::unique_ptr<PowerService> power);

    ScreenLockControl* Lock() const { return lock_.get(); }
    CRemoteCmdDlg* RemoteDialog() const;
    RemoteCommandReceiver* Receiver() const { return receiver_.get(); }
    // The one sender of group-6 messages (remote commands and computer control share the
    // group, so their sequences queue); null before OnCreate.
    RemoteCommandSender* GroupSender() const { return sender_.get(); }

    // The remote-command dialog on the members chosen in the member list (teacher side).
    void OnRemoteCommand();

  private:
    void OnPrintFile();
    void OnPower(int action);
    void MakeReceiver();

    CMainFrame& frame_;
    std::unique_ptr<QObject> context_;  // timers and queued calls of this part
    std::unique_ptr<ProgramRunner> runner_;
    std::unique_ptr<ProcessTable> processes_;
    std::unique_ptr<PowerService> power_;
    std::unique_ptr<RemoteCommandReceiver> receiver_;
    std::unique_ptr<RemoteCommandSender> sender_;
    std::unique_ptr<ScreenLockControl> lock_;
    QPointer<CRemoteCmdDlg> remoteDialog_;
};
