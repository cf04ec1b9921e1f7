// The teacher side's control of student computers and the student's side of it: locking,
// unlocking, restarting and shutting down the chosen computers (member list commands 32838,
// 32859, 32840, 32839, 32841, sent to temporary group 6), remote tutoring of one student
// (32837; the screen window's stop 32864) and sharing a program with one student (32826).
// On a student: program sharing (peer command 22), being sent out of the classroom (23) and
// remote tutoring (26); the tutor takes the answers of 26. Lock, restart, shut down and remote
// commands themselves are received by the tools part; the screen part owns the cast panel and
// the screen window this part starts and stops.
//
// On X11 nothing filters the local input during tutoring and sharing (no system-wide hooks):
// the student keeps his keyboard and mouse while the teacher drives his screen.
//
// Everything runs on the interface thread (all commands here are delivery class 3).
#pragma once

#include <QObject>

#include <memory>
#include <vector>

#include "app/FramePart.h"
#include "base/BaseTypes.h"

class CMainFrame;
class FrameScreenPart;
class FrameToolsPart;
struct PeerCommand;

class FrameControlPart : public FramePart {
  public:
    // Member list commands.
    static constexpr int kCmdShareProgram = 32826;
    static constexpr int kCmdRemoteTutor = 32837;
    static constexpr int kCmdLockComputer = 32838;
    static constexpr int kCmdRestartComputer = 32839;
    static constexpr int kCmdUnlockComputer = 32840;
    static constexpr int kCmdShutDownComputer = 32841;
    static constexpr int kCmdLockAndBlack = 32859;
    static constexpr int kCmdScreenFit = 32797;

    // Peer commands.
    static constexpr BYTE kPeerShare = 22;
    static constexpr BYTE kPeerKicked = 23;
    static constexpr BYTE kPeerTutor = 26;
    // Relayed inner words (class 3).
    static constexpr DWORD kControlWord = 0x01341B00;
    static constexpr DWORD kTutorRequestWord = 0x01341A01;
    static constexpr DWORD kTutorAnswerWord = 0x01341A00;
    static constexpr DWORD kShareStartWord = 0x01341601;
    static constexpr DWORD kShareStopWord = 0x01341600;
    // Server command 24 sub 0: "I was sent out", with the minutes.
    static constexpr DWORD kKickedReplyWord = 0x01211800;

    // Computer-control actions.
    static constexpr BYTE kActionLock = 0;
    static constexpr BYTE kActionUnlock = 1;
    static constexpr BYTE kActionRestart = 2;
    static constexpr BYTE kActionShutDown = 3;
    // Answers of a tutoring request.
    static constexpr BYTE kTutorStopped = 0;
    static constexpr BYTE kTutorStarted = 1;
    static constexpr BYTE kTutorBusy = 0xFF;
    // The tutored student gets the stop before the next one the start.
    static constexpr int kSwitchTutorMs = 300;

    // Class event codes.
    static constexpr int kEventTutor = 5;
    static constexpr int kEventShare = 6;

    // The screen and tools parts it works with are found in the frame when it is made.
    explicit FrameControlPart(CMainFrame& frame);
    ~FrameControlPart() override;
    FrameControlPart(const FrameControlPart&) = delete;
    FrameControlPart& operator=(const FrameControlPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    void OnServerEvent(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // ---- teacher side ----
    // The chosen computers (all when none is chosen): flag 0x200 for students on lock and
    // unlock, then group 6 opened, the message 500 ms later, the group closed 300 ms after.
    void ControlStudentComputers(BYTE action, const BYTE* extra, int extraLen);
    void OnRemoteTutor();
    void StopRemoteTutor();
    void OnShareProgram();
    // The states of 32837 (enabled) and 32826 (ticked) for the member list's selection.
    void UpdateCommandStates();

    // ---- the messages (for the tests' golden bytes) ----
    static std::vector<BYTE> ControlBody(BYTE action, const BYTE* extra, int extraLen);
    // u8 1, u32 address, u16 port.
    static std::vector<BYTE> TutorStartBody(DWORD ip, WORD port);
    static std::vector<BYTE> KickedReply(DWORD minutes);

    // ---- student side (dispatched; the gate has checked the sender) ----
    void OnPeerShare(const PeerCommand& command);
    void OnPeerKicked(const PeerCommand& command);
    void OnPeerTutor(const PeerCommand& command);

  private:
    std::vector<DWORD> Targets() const;
    std::vector<DWORD> Selected() const;
    void SendTutorStart(DWORD member);
    void Answer(DWORD member, BYTE answer);
    void ShowEvent(int code, BYTE flag);
    // A message box after the handler has returned.
    void Inform(const char* text, bool overScreen);
    void EndShareWith(DWORD member);

    CMainFrame& frame_;
    FrameScreenPart* screen_ = nullptr;
    FrameToolsPart* tools_ = nullptr;
    std::unique_ptr<QObject> context_;  // timers and queued calls of this part
};
