#include "app/FrameControlPart.h"

#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/ClientApp.h"
#include "app/FrameScreenPart.h"
#include "app/FrameToolsPart.h"
#include "app/PeerCommandDispatcher.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "net/ClassEventSink.h"
#include "net/ServerMessageHandler.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "platform/DialogService.h"
#include "protocol/UserRecord.h"
#include "screen/CCastPanelDlg.h"
#include "screen/CScreenWnd.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"
#include "tools/RemoteCommandSender.h"

namespace {

constexpr char kCaption[] = "Information";
constexpr char kSharedText[] = "The teacher share the program with you!";
constexpr char kShareEndedText[] = "The teacher canceled the share with you!";
constexpr char kTutorBusyText[] = "The student is remote controled by another!";
constexpr DWORD kNoClassroom = 0xFFFFFFFF;

// What happened here, for whoever follows the program's reports.
void Report(const CMainFrame& frame, const char* what, int value) {
    if (frame.Watched())
        frame.Report(QStringLiteral("control: %1 %2").arg(QLatin1String(what)).arg(value));
}

}  // namespace

FrameControlPart::FrameControlPart(CMainFrame& frame)
    : frame_(frame), context_(std::make_unique<QObject>()) {}

FrameControlPart::~FrameControlPart() {
    // The class control outlives the parts.
    frame_.Control().Seams().stopRemoteTutor = nullptr;
}

void FrameControlPart::OnCreate() {
    screen_ = frame_.FindPart<FrameScreenPart>();
    tools_ = frame_.FindPart<FrameToolsPart>();
    PeerCommandDispatcher& d = frame_.Dispatcher();
    d.SetHandler(kPeerShare, [this](const PeerCommand& c) { OnPeerShare(c); });
    d.SetHandler(kPeerKicked, [this](const PeerCommand& c) { OnPeerKicked(c); });
    d.SetHandler(kPeerTutor, [this](const PeerCommand& c) { OnPeerTutor(c); });
    // Tutoring answers count only from the member tutored from here.
    d.SetTutoredMember([this] { return frame_.Context().param.m_nTutorUser; });
    if (screen_) {
        screen_->SetStopTutorHook([this] { StopRemoteTutor(); });
        screen_->SetEndShareHook([this] {
            const int partner = frame_.Context().param.m_nShareUser;
            if (partner != -1) EndShareWith(static_cast<DWORD>(partner));
        });
    }
    frame_.Control().Seams().stopRemoteTutor = [this] { StopRemoteTutor(); };
    if (CSeatView* seat = frame_.SeatView()) {
        QObject::connect(seat->MemberList(), &QListWidget::itemSelectionChanged, context_.get(),
                         [this] { UpdateCommandStates(); });
    }
    UpdateCommandStates();
}

void FrameControlPart::OnClose() {
    PeerCommandDispatcher& d = frame_.Dispatcher();
    for (BYTE command : {kPeerShare, kPeerKicked, kPeerTutor})
        d.SetHandler(command, nullptr);
    d.SetTutoredMember(nullptr);
    frame_.Control().Seams().stopRemoteTutor = nullptr;
    if (screen_) {
        screen_->SetStopTutorHook(nullptr);
        screen_->SetEndShareHook(nullptr);
    }
    StopRemoteTutor();
    context_ = std::make_unique<QObject>();  // drops pending steps
}

bool FrameControlPart::OnCommand(int id) {
    static constexpr BYTE kNormal = 0;
    static constexpr BYTE kBlack = 1;
    switch (id) {
        case kCmdLockComputer:
            ControlStudentComputers(kActionLock, &kNormal, 1);
            return true;
        case kCmdLockAndBlack:
            ControlStudentComputers(kActionLock, &kBlack, 1);
            return true;
        case kCmdUnlockComputer:
            ControlStudentComputers(kActionUnlock, nullptr, 0);
            return true;
        case kCmdRestartComputer:
            ControlStudentComputers(kActionRestart, nullptr, 0);
            return true;
        case kCmdShutDownComputer:
            ControlStudentComputers(kActionShutDown, nullptr, 0);
            return true;
        case kCmdRemoteTutor:
            OnRemoteTutor();
            return true;
        case kCmdShareProgram:
            OnShareProgram();
            return true;
        default:
            return false;
    }
}

void FrameControlPart::OnServerEvent(WPARAM wParam, LPARAM lParam) {
    // Flags (0x40) and the member list may have changed.
    UpdateCommandStates();
    // The member the screen page controls leaves (or the list lost him): nothing more comes
    // from him.
    CScreenWnd* window = screen_ ? screen_->ScreenWindow() : nullptr;
    if (!window || !window->Controlling()) return;
    CSysParam& p = frame_.Context().param;
    const DWORD watched = window->WatchedMember();
    bool present = false;
    if ((wParam & 0xFFFF) == ServerMessageHandler::kEventMemberLeaving && lParam) {
        present = reinterpret_cast<const USER_RECORD*>(lParam)->id != watched;
    } else {
        auto lock = p.m_UserList.Lock();
        present = p.m_UserList.FindUser(watched) != nullptr;
    }
    if (present) return;
    if (p.m_nTutorUser == static_cast<int>(watched)) p.m_nTutorUser = -1;
    screen_->SetTutorUser(p.m_nTutorUser);
    window->Reset();
}

// ---- the messages ----

std::vector<BYTE> FrameControlPart::ControlBody(BYTE action, const BYTE* extra, int extraLen) {
    ByteWriter out;
    out.WriteU8(action);
    if (extra && extraLen > 0) out.WriteBytes(extra, static_cast<std::size_t>(extraLen));
    return out.Bytes();
}

std::vector<BYTE> FrameControlPart::TutorStartBody(DWORD ip, WORD port) {
    ByteWriter out;
    out.WriteU8(kTutorStarted);
    out.WriteU32(ip);
    out.WriteU16(port);
    return out.Bytes();
}

std::vector<BYTE> FrameControlPart::KickedReply(DWORD minutes) {
    ByteWriter out;
    out.WriteU32(kKickedReplyWord);
    out.WriteU32(minutes);
    return out.Bytes();
}

// ---- teacher side ----

std::vector<DWORD> FrameControlPart::Selected() const {
    if (!frame_.SeatView()) return {};
    return frame_.SeatView()->MemberList()->GetSelectedIds();
}

std::vector<DWORD> FrameControlPart::Targets() const {
    std::vector<DWORD> ids = Selected();
    if (ids.empty() && frame_.SeatView()) ids = frame_.SeatView()->MemberList()->GetAllMemberIds();
    const DWORD me = frame_.Context().param.m_Me.id;
    std::erase(ids, me);
    return ids;
}

void FrameControlPart::ControlStudentComputers(BYTE action, const BYTE* extra, int extraLen) {
    CSysParam& p = frame_.Context().param;
    if (!p.IsTeacherSide()) return;
    const std::vector<DWORD> targets = Targets();
    if (targets.empty()) return;
    CNetHub& hub = frame_.Context().hub;
    if (action == kActionLock || action == kActionUnlock) {
        // Only students are marked locked; restart and shut down go to everyone chosen.
        std::vector<DWORD> students;
        {
            auto lock = p.m_UserList.Lock();
            for (DWORD id : targets)
                if (p.m_UserList.FindUser(id) && !p.m_UserList.IsTeacherSideUser(id))
                    students.push_back(id);
        }
        for (DWORD id : students)
            hub.SetUserFlag(id, kUserFlagComputerLocked, action == kActionLock ? TRUE : FALSE);
    }
    RemoteCommandSender* sender = tools_ ? tools_->GroupSender() : nullptr;
    if (!sender) return;
    sender->SendSequence(targets, kControlWord, ControlBody(action, extra, extraLen),
                         RemoteCommandSender::kControlSetUpMs,
                         RemoteCommandSender::kControlBeforeCloseMs);
}

void FrameControlPart::SendTutorStart(DWORD member) {
    CSysParam& p = frame_.Context().param;
    // Behind a proxy nobody can reach the listen port: the student casts through the server.
    DWORD ip = 0;
    WORD port = 0;
    if (p.m_Me.connectionType == kConnectDirect) {
        ip = p.m_dwMyIP;
        port = static_cast<WORD>(p.m_nListenPort);
    }
    const std::vector<BYTE> body = TutorStartBody(ip, port);
    frame_.Context().hub.SendPeerToUser(member, kTutorRequestWord, body.data(),
                                        static_cast<int>(body.size()));
}

void FrameControlPart::OnRemoteTutor() {
    CSysParam& p = frame_.Context().param;
    if (!p.IsTeacherSide()) return;
    const std::vector<DWORD> selected = Selected();
    if (selected.size() != 1 || selected.front() == p.m_Me.id) return;
    UpdateCommandStates();
    if (!frame_.Commands().IsEnabled(kCmdRemoteTutor)) return;
    const DWORD member = selected.front();
    if (screen_ && screen_->CastPanel()) screen_->CloseCastPanel();
    if (p.m_nTutorUser == static_cast<int>(member)) {
        StopRemoteTutor();
        return;
    }
    CNetHub& hub = frame_.Context().hub;
    const int previous = p.m_nTutorUser;
    p.m_nTutorUser = static_cast<int>(member);
    if (screen_) screen_->SetTutorUser(p.m_nTutorUser);
    if (previous == -1) {
        SendTutorStart(member);
        return;
    }
    // The previous student is told first; the next start follows on a timer.
    const BYTE stop = kTutorStopped;
    hub.SendPeerToUser(static_cast<DWORD>(previous), kTutorRequestWord, &stop, 1);
    if (screen_ && screen_->ScreenWindow()) screen_->ScreenWindow()->Reset();
    QTimer::singleShot(kSwitchTutorMs, context_.get(), [this, member] {
        if (frame_.Context().param.m_nTutorUser == static_cast<int>(member)) SendTutorStart(member);
    });
}

void FrameControlPart::StopRemoteTutor() {
    CSysParam& p = frame_.Context().param;
    if (p.m_nTutorUser == -1) return;
    const BYTE stop = kTutorStopped;
    frame_.Context().hub.SendPeerToUser(static_cast<DWORD>(p.m_nTutorUser), kTutorRequestWord,
                                        &stop, 1);
    p.m_nTutorUser = -1;
    if (screen_) {
        screen_->SetTutorUser(-1);
        // The student's answer no longer counts once he is not tutored: stop watching now.
        if (screen_->ScreenWindow()) screen_->ScreenWindow()->Reset();
    }
    frame_.ShowMainPage(CMainFrame::kPageWhiteboard);
}

void FrameControlPart::EndShareWith(DWORD member) {
    CSysParam& p = frame_.Context().param;
    frame_.Context().hub.SendPeerToUser(member, kShareStopWord);
    if (p.m_nShareUser == static_cast<int>(member)) p.m_nShareUser = -1;
    // What the partner still held down on this computer is let go.
    if (screen_) screen_->ReleaseRemoteInput();
    UpdateCommandStates();
}

void FrameControlPart::OnShareProgram() {
    CSysParam& p = frame_.Context().param;
    const std::vector<DWORD> selected = Selected();
    if (selected.size() != 1 || selected.front() == p.m_Me.id) return;
    const DWORD member = selected.front();
    if (p.m_nShareUser == static_cast<int>(member)) {
        EndShareWith(member);
        return;
    }
    if (p.m_nShareUser != -1) EndShareWith(static_cast<DWORD>(p.m_nShareUser));
    p.m_nShareUser = static_cast<int>(member);
    frame_.Context().hub.SendPeerToUser(member, kShareStartWord);
    if (screen_) screen_->RaiseSharedWindow();
    UpdateCommandStates();
}

void FrameControlPart::UpdateCommandStates() {
    CSysParam& p = frame_.Context().param;
    const std::vector<DWORD> selected = Selected();
    bool enabled = selected.size() == 1;
    const ClassSeams& seams = frame_.Control().Seams();
    if (seams.playingBack && seams.playingBack()) enabled = false;
    if (enabled) {
        // Nobody else may be casting or controlled.
        auto lock = p.m_UserList.Lock();
        for (int i = 0; i < p.m_UserList.GetSize(); ++i) {
            const USER_RECORD* u = p.m_UserList.GetAt(i);
            if (u && u->id != selected.front() && (u->flags & kUserFlagScreenCastAllowed))
                enabled = false;
        }
    }
    CommandStates& states = frame_.Commands();
    states.SetEnabled(kCmdRemoteTutor, enabled);
    states.SetPressed(kCmdShareProgram,
                      !selected.empty() && p.m_nShareUser == static_cast<int>(selected.front()));
}

// ---- student side ----

void FrameControlPart::Answer(DWORD member, BYTE answer) {
    frame_.Context().hub.SendPeerToUser(member, kTutorAnswerWord, &answer, 1);
}

void FrameControlPart::ShowEvent(int code, BYTE flag) {
    ClassEventSink* sink = frame_.Control().EventSink();
    if (!sink) return;
    ByteWriter out;
    out.WriteU32(frame_.Context().param.m_Me.id);
    out.WriteU8(flag);
    sink->ShowClassEvent(code, out.Bytes().data(), static_cast<int>(out.Bytes().size()));
}

void FrameControlPart::Inform(const char* text, bool overScreen) {
    QTimer::singleShot(0, context_.get(), [this, text, overScreen] {
        QWidget* owner = &frame_;
        if (overScreen && screen_ && screen_->ScreenWindow() &&
            screen_->ScreenWindow()->isVisible())
            owner = screen_->ScreenWindow();
        LangMessageBox(owner, text, kCaption, MB_OK | MB_ICONINFORMATION);
    });
}

void FrameControlPart::OnPeerShare(const PeerCommand& c) {
    CSysParam& p = frame_.Context().param;
    BYTE flag = 0;
    if (c.subCode == 1) {
        p.m_nShareUser = static_cast<int>(p.m_Me.id);
        if (screen_ && screen_->ScreenWindow()) screen_->ScreenWindow()->WatchUser(c.sender);
        Inform(kSharedText, true);
        flag = 1;
    } else if (p.m_nShareUser == static_cast<int>(p.m_Me.id)) {
        p.m_nShareUser = -1;
        if (screen_ && screen_->ScreenWindow()) screen_->ScreenWindow()->Reset();
        Inform(kShareEndedText, true);
        frame_.Commands().SetEnabled(kCmdScreenFit, true);
    }
    ShowEvent(kEventShare, flag);
    Report(frame_, "shared", flag);
}

void FrameControlPart::OnPeerKicked(const PeerCommand& c) {
    if (!c.body || c.length < 4) return;
    ByteReader in(c.body, static_cast<std::size_t>(c.length));
    const DWORD minutes = in.ReadU32();
    if (!in.Ok()) return;
    CSysParam& p = frame_.Context().param;
    // The server hears of it before anything here goes.
    frame_.Context().hub.SendServerMessage(KickedReply(minutes));
    // One box tells it: the server's kick notice may arrive while this one is open.
    p.m_bKickedOut = TRUE;
    if (CSeatView* seat = frame_.SeatView()) seat->MemberList()->ClearMembers();
    frame_.Control().StopAllActivities(TRUE);
    p.m_Me.flags = 0;
    p.m_Classroom.id = kNoClassroom;
    const QString text = ServerMessageHandler::KickedMinutesText(static_cast<double>(minutes));
    QTimer::singleShot(0, context_.get(), [this, text] {
        DialogService::Current().MessageBox(&frame_, text, LangQString(kCaption),
                                            MB_OK | MB_ICONINFORMATION);
        frame_.CloseWithoutQuestion();
    });
}

void FrameControlPart::OnPeerTutor(const PeerCommand& c) {
    if (!c.body || c.length < 1) return;
    CSysParam& p = frame_.Context().param;
    const BYTE action = c.body[0];
    if (c.subCode != 1) {
        // The answer of the member tutored from here (the gate let no one else's through).
        Report(frame_, "tutor answer", action);
        if (!screen_ || !screen_->ScreenWindow()) return;
        if (action == kTutorStarted && p.m_nTutorUser != -1) {
            screen_->SetTutorUser(p.m_nTutorUser);
            screen_->ScreenWindow()->WatchUser(static_cast<DWORD>(p.m_nTutorUser));
        } else if (action == kTutorStopped) {
            screen_->ScreenWindow()->Reset();
        } else if (action == kTutorBusy) {
            // Nothing will come: the member is not tutored from here.
            p.m_nTutorUser = -1;
            screen_->SetTutorUser(-1);
            LangMessageBox(&frame_, kTutorBusyText, kCaption, MB_OK | MB_ICONINFORMATION);
        }
        return;
    }
    if (action == kTutorStarted) {
        if (screen_ && screen_->CastPanel()) {
            Answer(c.sender, kTutorBusy);
            return;
        }
        DWORD ip = 0;
        WORD port = 0;
        if (c.length > 1) {
            ByteReader in(c.body + 1, static_cast<std::size_t>(c.length - 1));
            ip = in.ReadU32();
            port = in.ReadU16();
            if (!in.Ok()) ip = port = 0;
        }
        p.m_nTutorUser = static_cast<int>(p.m_Me.id);
        // The port travels as a number; the caster takes it in network order.
        const bool started =
            screen_ && screen_->OpenTutorPanel(c.sender, ip, qToBigEndian<quint16>(port));
        if (!started) {
            // Nothing casts here: the tutor is told it stopped, not that it runs.
            p.m_nTutorUser = -1;
            if (screen_) screen_->CloseCastPanel();
            Answer(c.sender, kTutorStopped);
            ShowEvent(kEventTutor, 0);
            return;
        }
        Answer(c.sender, kTutorStarted);
        ShowEvent(kEventTutor, 1);
        Report(frame_, "tutored", 1);
        return;
    }
    Answer(c.sender, kTutorStopped);
    p.m_nTutorUser = -1;
    // Only the tutoring's own panel goes; a broadcast of this member's stays. Closing it lets
    // go of every key and button the tutor still held here.
    if (screen_ && screen_->CastPanel() && screen_->CastPanel()->SingleViewer())
        screen_->CloseCastPanel();
    ShowEvent(kEventTutor, 0);
    Report(frame_, "tutored", 0);
}
