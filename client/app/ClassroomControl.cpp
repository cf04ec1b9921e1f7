#include "app/ClassroomControl.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTime>
#include <QTimer>

#include <arpa/inet.h>

#include <cstring>

#include <QWidget>
#include <algorithm>
#include <bit>
#include <cstdint>

#include "app/CClassInfoDlg.h"
#include "base/ByteOrder.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "net/ClassEventSink.h"
#include "platform/DialogService.h"
#include "protocol/CUserList.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/ServerCommands.h"
#include "protocol/UserRecord.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"
#include "transport/CConnectSocket.h"
#include "transport/CUDPCastSocket.h"
#include "transport/CUDPSocket.h"
#include "transport/TransportSettings.h"

namespace {

constexpr BYTE kClassControl = kClassQueued;               // class 2
constexpr BYTE kClassQueuedOnly = kClassQueuedNoLanRelay;  // class 3

// The five power bits and the question a request for each asks the teacher.
struct PowerQuestion {
    DWORD bit;
    const char* question;
};
constexpr PowerQuestion kPowerQuestions[] = {
    {power::kCastVideo, "The assistant ask for video control power,would you like to give it?"},
    {power::kCastVoice, "The assistant ask for voice control power,would you like to give it?"},
    {power::kCastScreen, "The assistant ask for screen cast power,would you like to give it?"},
    {power::kRunCourse, "The assistant ask for coursewave power,would you like to give it?"},
    {power::kControlStudents,
     "The assistant ask for student control power,would you like to give it?"},
};

constexpr DWORD PeerCastComputerId() {
    return 0xFFFFFFFF;
}

bool IsPowerBit(DWORD bit) {
    for (const PowerQuestion& q : kPowerQuestions)
        if (q.bit == bit) return true;
    return false;
}

}  // namespace

ClassroomControl::ClassroomControl(ClientContext& context, CommandStates& states, QWidget* owner,
                                   QObject* parent)
    : QObject(parent), context_(context), states_(states), owner_(owner) {}

bool ClassroomControl::IsTeacher() const {
    return context_.param.m_Me.role == kRoleTeacher;
}

bool ClassroomControl::InCharge() const {
    return (context_.param.m_Me.flags & kUserFlagInCharge) != 0;
}

bool ClassroomControl::TeacherOnly() {
    if (IsTeacher()) return true;
    LangMessageBox(owner_, "You can't use this function!", "Information",
                   MB_OK | MB_ICONINFORMATION);
    PressModeButtons();
    return false;
}

void ClassroomControl::PressModeButtons() {
    const CSysParam& p = context_.param;
    states_.SetPressed(frame_cmd::kSpeakMode, p.m_bSpeakMode != 0);
    states_.SetPressed(frame_cmd::kAdminMode, p.m_bAdminMode != 0);
}

void ClassroomControl::ShowClassEvent(int code, DWORD memberId, const std::vector<BYTE>& data) {
    if (!eventSink_) return;
    ByteWriter out;
    out.WriteU32(memberId);
    if (!data.empty()) out.WriteBytes(data.data(), data.size());
    eventSink_->ShowClassEvent(code, out.Bytes().data(), static_cast<int>(out.Bytes().size()));
}

void ClassroomControl::SendToClassPeer(BYTE command, BYTE subCode, BYTE deliveryClass) {
    context_.hub.SendPeerToGroup(kGroupWholeClass, MakePeerWord(command, subCode, deliveryClass));
}

void ClassroomControl::SendToMember(DWORD memberId, BYTE command, BYTE subCode, BYTE deliveryClass,
                                    const std::vector<BYTE>& body) {
    context_.hub.SendPeerToUser(memberId, MakePeerWord(command, subCode, deliveryClass),
                                body.data(), static_cast<int>(body.size()));
}

// ---- modes ----

void ClassroomControl::OnSpeakMode() {
    CSysParam& p = context_.param;
    if (IsTeacher()) {
        p.m_bSpeakMode = p.m_bSpeakMode ? 0 : 1;
        SendToClassPeer(kPeerSpeakMode, static_cast<BYTE>(p.m_bSpeakMode), kClassControl);
    } else {
        TeacherOnly();
    }
    PressModeButtons();
}

void ClassroomControl::ApplySpeakMode() {
    CSysParam& p = context_.param;
    if (!IsTeacher() && !InCharge() && !p.m_bSpeakMode && (p.m_Me.flags & kUserFlagSpeaking)) {
        if (seams_.stopVoiceTalk) seams_.stopVoiceTalk();
        p.m_Me.flags &= ~kUserFlagSpeaking;
        states_.SetPressed(frame_cmd::kCastVoice, false);
    }
    if (p.m_bSpeakMode)
        states_.SetEnabled(frame_cmd::kCastVoice, true);
    else if (p.m_Teacher.id != 0 || p.m_Assistant.id != 0)
        states_.SetEnabled(frame_cmd::kCastVoice, false);
    PressModeButtons();
    if (InCharge() || IsTeacher()) states_.SetEnabled(frame_cmd::kCastVoice, true);
}

void ClassroomControl::OnAdminMode() {
    if (!TeacherOnly()) return;
    CSysParam& p = context_.param;
    if (seams_.cameraCasting && seams_.cameraCasting()) {
        if (seams_.stopCameraCast) seams_.stopCameraCast();
        states_.SetPressed(frame_cmd::kCastVideo, false);
        p.m_Me.flags &= ~kUserFlagVideoCasting;
    }
    p.m_bAdminMode = p.m_bAdminMode ? 0 : 1;
    SendToClassPeer(kPeerAdminMode, static_cast<BYTE>(p.m_bAdminMode), kClassControl);
    PressModeButtons();
    ApplyAdminMode();
}

void ClassroomControl::ApplyAdminMode() {
    CSysParam& p = context_.param;
    static constexpr int kBrowserTop[] = {frame_cmd::kBrowserBack, frame_cmd::kBrowserForward,
                                          frame_cmd::kBrowserRefresh};
    static constexpr int kBrowserBar[] = {frame_cmd::kBrowserHome, frame_cmd::kBrowserGo,
                                          frame_cmd::kBrowserStop};
    static constexpr int kPages[] = {frame_cmd::kWhiteboardPage, frame_cmd::kCoursewarePage,
                                     frame_cmd::kScreenPage};
    if (!IsTeacher()) {
        if (!p.m_bAdminMode || InCharge()) {
            if (seams_.coursewareVisible && seams_.coursewareVisible()) {
                for (int id : kBrowserTop)
                    states_.SetEnabled(id, true);
                for (int id : kBrowserBar)
                    states_.SetEnabled(id, true);
                states_.SetEnabled(frame_cmd::kAddressBox, true);
            }
            for (int id : kPages)
                states_.SetEnabled(id, true);
        } else {
            for (int id : kBrowserTop)
                states_.SetEnabled(id, false);
            for (int id : kBrowserBar)
                states_.SetEnabled(id, false);
            for (int id : kPages)
                states_.SetEnabled(id, false);
            states_.SetEnabled(frame_cmd::kAddressBox, false);
        }
        if (seams_.stopCameraCast) seams_.stopCameraCast();
        if (seams_.enableDrawing)
            seams_.enableDrawing(!p.m_bAdminMode && !(p.m_Me.flags & kUserFlagWhiteboardBanned));
    }
    if (p.m_bAdminMode) {
        if (seams_.stopAutoMonitor) seams_.stopAutoMonitor();
        if (seams_.clearMonitoredUsers) seams_.clearMonitoredUsers();
        if (IsTeacher() || InCharge()) states_.SetEnabled(frame_cmd::kCastVideo, true);
    } else {
        if (p.m_Me.flags & kUserFlagVideoCasting) {
            p.m_Me.flags &= ~kUserFlagVideoCasting;
            states_.SetPressed(frame_cmd::kCastVideo, false);
        }
        // A camera cast from the button needs admin mode, the teacher's included.
        states_.SetEnabled(frame_cmd::kCastVideo, false);
    }
    PressModeButtons();
}

void ClassroomControl::OnMainPageShown(bool courseware, bool screen) {
    const CSysParam& p = context_.param;
    states_.SetEnabled(frame_cmd::kScreenFit, screen);
    states_.SetEnabled(static_cast<int>(panecmd::kFullScreen), screen);
    // A student held off by admin mode stays so on every page.
    if (!IsTeacher() && p.m_bAdminMode && !InCharge()) return;
    for (int id : {frame_cmd::kBrowserBack, frame_cmd::kBrowserForward, frame_cmd::kBrowserStop,
                   frame_cmd::kBrowserRefresh, frame_cmd::kBrowserHome})
        states_.SetEnabled(id, courseware);
}

void ClassroomControl::OnPeerAdminMode(BYTE mode) {
    if (IsTeacher()) return;
    context_.param.m_bAdminMode = mode ? 1 : 0;
    ApplyAdminMode();
}

void ClassroomControl::OnPeerSpeakMode(BYTE mode) {
    if (IsTeacher()) return;
    context_.param.m_bSpeakMode = mode ? 1 : 0;
    ApplySpeakMode();
}

void ClassroomControl::OnPeerSpeaker(BYTE subCode) {
    const CSysParam& p = context_.param;
    static constexpr int kButtons[] = {frame_cmd::kBrowserBack,    frame_cmd::kBrowserForward,
                                       frame_cmd::kBrowserRefresh, frame_cmd::kBrowserHome,
                                       frame_cmd::kBrowserStop,    frame_cmd::kBrowserGo,
                                       frame_cmd::kAddressBox};
    static constexpr int kPages[] = {frame_cmd::kWhiteboardPage, frame_cmd::kCoursewarePage,
                                     frame_cmd::kScreenPage};
    if (subCode == 1) {
        if (p.m_bAdminMode) {
            if (seams_.coursewareVisible && seams_.coursewareVisible())
                for (int id : kButtons)
                    states_.SetEnabled(id, true);
            for (int id : kPages)
                states_.SetEnabled(id, true);
        }
    } else {
        RevokeScreenCast(FALSE);
        if (p.m_bAdminMode) {
            for (int id : kButtons)
                states_.SetEnabled(id, false);
            for (int id : kPages)
                states_.SetEnabled(id, false);
        }
    }
    ShowClassEvent(class_event::kSpeaker, p.m_Me.id, {subCode, 0, 0, 0});
}

// ---- start of class, hand-up, class information ----

void ClassroomControl::SendClassStarted(bool started) {
    ByteWriter out;
    out.WriteU32(MakeServerWord(kServerClassStarted));
    out.WriteU32(context_.param.m_Classroom.id);
    out.WriteU8(started ? 1 : 0);
    context_.hub.SendServerMessage(out.Bytes());
}

void ClassroomControl::OnStartClass() {
    if (!TeacherOnly()) return;
    CSysParam& p = context_.param;
    classStarted_ = !classStarted_;
    if (classStarted_) {
        if (!p.m_bAdminMode) OnAdminMode();
        if (!(seams_.cameraCasting && seams_.cameraCasting()) && seams_.videoCastCommand)
            seams_.videoCastCommand();
        if (!(p.m_Me.flags & kUserFlagSpeaking) && seams_.voiceCastCommand)
            seams_.voiceCastCommand();
        SendClassStarted(true);
        SendToClassPeer(kPeerStartClassSound, 0, kClassQueuedOnly);
    } else {
        if (p.m_bAdminMode) OnAdminMode();
        if ((p.m_Me.flags & kUserFlagSpeaking) && seams_.voiceCastCommand)
            seams_.voiceCastCommand();
        SendClassStarted(false);
    }
    states_.SetPressed(frame_cmd::kStartClass, classStarted_);
}

void ClassroomControl::OnPeerStartClassSound() {
    context_.param.PlayEventSound(kStartClassSound, FALSE);
}

void ClassroomControl::OnHandUp() {
    CSysParam& p = context_.param;
    if (p.IsTeacherSide()) {
        if (seams_.showHandUpList) seams_.showHandUpList();
        return;
    }
    const bool wasUp = (p.m_Me.flags & kUserFlagHandUp) != 0;
    context_.hub.SetUserFlag(p.m_Me.id, kUserFlagHandUp, wasUp ? FALSE : TRUE);
    states_.SetPressed(frame_cmd::kHandUp, !wasUp);
}

void ClassroomControl::OnClassInformation() {
    if (!context_.param.IsTeacherSide()) return;
    EditClassNotice(owner_, context_);
}

void ClassroomControl::OnAudition(const std::vector<DWORD>& selected) {
    if (selected.size() != 1) return;
    CSysParam& p = context_.param;
    if (p.m_Me.flags & kUserFlagSpeaking) {
        if (LangMessageBox(owner_,
                           "You must stop broadcasting you voice,and then can do audition! "
                           "Would you like to continue?",
                           "Information", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (seams_.stopVoiceTalk) seams_.stopVoiceTalk();
        p.m_Me.flags &= ~kUserFlagSpeaking;
        states_.SetPressed(frame_cmd::kCastVoice, false);
    }
    int speaking = 0;
    {
        auto lock = p.m_UserList.Lock();
        for (int i = 0; i < p.m_UserList.GetSize(); ++i)
            if (p.m_UserList.GetAt(i)->flags & kUserFlagSpeaking) ++speaking;
    }
    if (speaking < p.m_nMaxVocChannel) {
        if (seams_.openAudition) seams_.openAudition(selected.front());
        return;
    }
    QString text = LangQString("There are %d people in speaking,Please cancel one!");
    text.replace("%d", QString::number(p.m_nMaxVocChannel));
    DialogService::Current().MessageBox(owner_, text, LangQString("Information"),
                                        MB_OK | MB_ICONINFORMATION);
}

void ClassroomControl::OnAllowSpeaking(DWORD memberId) {
    CSysParam& p = context_.param;
    if (!p.IsTeacherSide() || memberId == p.m_Me.id) return;
    if (seams_.stopPlayback) seams_.stopPlayback();
    bool speaks = false;
    int others = 0;
    bool known = false;
    {
        auto lock = p.m_UserList.Lock();
        for (int i = 0; i < p.m_UserList.GetSize(); ++i) {
            const USER_RECORD* u = p.m_UserList.GetAt(i);
            if (u->id == memberId) {
                known = true;
                speaks = (u->flags & kUserFlagSpeaking) != 0;
            } else if (u->id != p.m_Me.id && (u->flags & kUserFlagSpeaking)) {
                ++others;
            }
        }
    }
    if (!known) return;
    if (seams_.auditionPartner && seams_.auditionPartner() == memberId) {
        LangMessageBox(owner_, "The student is in audition , can not broadcast his voice!",
                       "Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!speaks) {
        if (p.m_Me.flags & kUserFlagSpeaking) ++others;
        if (others >= p.m_nMaxVocChannel) {
            QString text = LangQString("There are %d people in speaking,Please cancel one!");
            text.replace("%d", QString::number(p.m_nMaxVocChannel));
            DialogService::Current().MessageBox(owner_, text, LangQString("Information"),
                                                MB_OK | MB_ICONINFORMATION);
            return;
        }
    }
    const BYTE sub = speaks ? 0 : 1;
    if (memberId == PeerCastComputerId()) {
        // The cast computer is reached on its own link, with the voice format it is to use.
        ByteWriter out;
        const auto header =
            MakeDirectHeader(MakePeerWord(kPeerAllowSpeaking, sub, kClassControl), p.m_Me.id);
        out.WriteBytes(header.data(), header.size());
        out.WriteU8(static_cast<BYTE>(p.m_nVoiceCompressStyle));
        out.WriteU8(static_cast<BYTE>(p.m_bDSV ? 1 : 0));
        out.WriteU8(static_cast<BYTE>(p.m_nVocPack));
        // The flag follows only what reached the link: a lost link leaves it as it was.
        const int sent = context_.hub.AssistantLink().Send(
            out.Bytes().data(), static_cast<int>(out.Bytes().size()), 1, 0, 1);
        if (sent <= 0) return;
        if (USER_RECORD* r = p.m_UserList.FindUser(memberId)) r->flags ^= kUserFlagSpeaking;
        MembersUpdated({memberId});
        return;
    }
    context_.hub.SetUserFlag(memberId, kUserFlagSpeaking, speaks ? FALSE : TRUE);
    SendToMember(memberId, kPeerAllowSpeaking, sub, kClassControl);
}

// ---- rights and kick-out ----

namespace {

// The ids of the listed members that are students.
std::vector<DWORD> StudentsOf(const CUserList& users, const std::vector<DWORD>& ids) {
    std::vector<DWORD> out;
    auto lock = users.Lock();
    for (DWORD id : ids)
        if (const USER_RECORD* u = users.FindUser(id); u && u->role == kRoleStudent)
            out.push_back(id);
    return out;
}

}  // namespace

void ClassroomControl::OnToggleStudentRight(DWORD flag, const std::vector<DWORD>& selected) {
    CSysParam& p = context_.param;
    if (!p.IsTeacherSide()) return;
    for (DWORD id : StudentsOf(p.m_UserList, selected)) {
        bool has = false;
        {
            auto lock = p.m_UserList.Lock();
            if (const USER_RECORD* u = p.m_UserList.FindUser(id)) has = (u->flags & flag) != 0;
        }
        context_.hub.SetUserFlag(id, flag, has ? FALSE : TRUE);
    }
}

void ClassroomControl::OnClassRight(DWORD flag, bool set, const std::vector<DWORD>& selected,
                                    bool all) {
    CSysParam& p = context_.param;
    if (!p.IsTeacherSide()) return;
    for (DWORD id : StudentsOf(p.m_UserList, selected))
        context_.hub.SetUserFlag(id, flag, set ? TRUE : FALSE);
    if (!all) return;
    // The whiteboard flag is a ban: setting it takes the right away.
    if (flag == kUserFlagRecordAllowed) defaultRecordRight = set;
    if (flag == kUserFlagWhiteboardBanned) defaultWhiteboardRight = !set;
}

void ClassroomControl::OnKickOut(const std::vector<DWORD>& selected) {
    CSysParam& p = context_.param;
    if (!p.IsTeacherSide()) return;
    std::vector<DWORD> ids;
    {
        auto lock = p.m_UserList.Lock();
        for (DWORD id : selected) {
            const USER_RECORD* u = p.m_UserList.FindUser(id);
            if (id == PeerCastComputerId() || (u && u->role == kRoleStudent)) ids.push_back(id);
        }
    }
    if (ids.size() == 1 && ids.front() == PeerCastComputerId()) {
        // The cast computer is let go: its link and its entry.
        p.m_szAssistTarget.clear();
        context_.hub.AssistantLink().Close();
        RemoveCastComputer();
        return;
    }
    ids.erase(std::remove(ids.begin(), ids.end(), PeerCastComputerId()), ids.end());
    // One kick-out at a time: a second group 5 would replace the first one's before its
    // members were told.
    if (ids.empty() || kickRunning_) return;
    kickRunning_ = true;
    ByteWriter score;
    score.WriteU32(MakeServerWord(kServerScore));
    score.WriteU8(kScoreOperation);
    score.WriteU32(p.m_Classroom.id);
    score.WriteI32(-p.m_nKickoutScore);
    score.WriteU32(static_cast<DWORD>(ids.size()));
    for (DWORD id : ids)
        score.WriteU32(id);
    context_.hub.SendServerMessage(score.Bytes());
    // The group is opened, told and closed a moment apart, so that the server has the group
    // before the message and the message before the members are sent away.
    context_.hub.SendOpenGroup(kKickGroup, ids);
    const DWORD minutes = static_cast<DWORD>(std::max(p.m_nKickoutTime, 0));
    // The second step is timed from the start, so a late first step does not delay the end.
    QElapsedTimer started;
    started.start();
    QTimer::singleShot(kKickStepMs, Qt::PreciseTimer, this, [this, ids, minutes, started] {
        ByteWriter body;
        body.WriteU32(minutes);
        context_.hub.SendPeerToGroup(kKickGroup, MakePeerWord(kPeerKicked, 0, kClassQueuedOnly),
                                     body.Bytes().data(), static_cast<int>(body.Bytes().size()));
        const qint64 left = std::max<qint64>(0, 2 * qint64{kKickStepMs} - started.elapsed());
        QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, this, [this, ids] {
            context_.hub.SendCloseGroup(kKickGroup);
            ByteWriter kick;
            kick.WriteU32(MakeServerWord(kServerKickOut, 1));
            kick.WriteU32(static_cast<DWORD>(ids.size()));
            for (DWORD id : ids)
                kick.WriteU32(id);
            context_.hub.SendServerMessage(kick.Bytes());
            kickRunning_ = false;
        });
    });
}

void ClassroomControl::OnStopClass() {
    if (classStarted_) OnStartClass();
}

// ---- revoking ----

DWORD ClassroomControl::FirstOtherMemberWith(DWORD flag) const {
    const CSysParam& p = context_.param;
    auto lock = p.m_UserList.Lock();
    for (int i = 0; i < p.m_UserList.GetSize(); ++i) {
        const USER_RECORD* u = p.m_UserList.GetAt(i);
        if (u->id != p.m_Me.id && (u->flags & flag)) return u->id;
    }
    return 0;
}

void ClassroomControl::RevokeSpeaking(BOOL all) {
    CSysParam& p = context_.param;
    if (all) {
        const DWORD first = FirstOtherMemberWith(kUserFlagSpeaking);
        if (first != 0) {
            context_.hub.SetUserFlag(first, kUserFlagSpeaking, FALSE);
            SendToMember(first, kPeerAllowSpeaking, 0, kClassControl);
        }
    }
    if (p.m_Me.flags & kUserFlagSpeaking) {
        if (seams_.stopVoiceTalk) seams_.stopVoiceTalk();
        states_.SetPressed(frame_cmd::kCastVoice, false);
        p.m_Me.flags &= ~kUserFlagSpeaking;
        context_.hub.SetUserFlag(p.m_Me.id, kUserFlagSpeaking, FALSE);
    }
}

void ClassroomControl::RevokeVideoCast(BOOL all) {
    CSysParam& p = context_.param;
    if (all) {
        std::vector<DWORD> casting;
        {
            auto lock = p.m_UserList.Lock();
            for (int i = 0; i < p.m_UserList.GetSize(); ++i) {
                const USER_RECORD* u = p.m_UserList.GetAt(i);
                if (u->flags & kUserFlagVideoCasting) casting.push_back(u->id);
            }
        }
        for (DWORD id : casting) {
            context_.hub.SetUserFlag(id, kUserFlagVideoCasting, FALSE);
            SendToMember(id, kPeerAllowVideo, 0, kClassControl);
        }
    }
    if (seams_.cameraCasting && seams_.cameraCasting() && seams_.stopCameraCast)
        seams_.stopCameraCast();
    if (seams_.closeAllRemoteVideos) seams_.closeAllRemoteVideos();
    states_.SetPressed(frame_cmd::kCastVideo, false);
}

void ClassroomControl::RevokeScreenCast(BOOL notify) {
    if (seams_.castPanelOpen && seams_.castPanelOpen() && seams_.destroyCastPanel)
        seams_.destroyCastPanel();
    if (!notify) return;
    const DWORD first = FirstOtherMemberWith(kUserFlagScreenCastAllowed);
    if (first == 0) return;
    context_.hub.SetUserFlag(first, kUserFlagScreenCastAllowed, FALSE);
    SendToMember(first, kPeerScreenPermission, 0, kClassControl);
}

// ---- powers ----

DWORD ClassroomControl::AutoAuthorisedPowers() const {
    const CSysParam& p = context_.param;
    DWORD mask = 0;
    if (p.m_bAutoAuthorizeCastVideo) mask |= power::kCastVideo;
    if (p.m_bAutoAuthorizeCastVoice) mask |= power::kCastVoice;
    if (p.m_bAutoAuthorizeCastScr) mask |= power::kCastScreen;
    if (p.m_bAutoAuthorizeRunCourse) mask |= power::kRunCourse;
    if (p.m_bAutoAuthorizeControlStu) mask |= power::kControlStudents;
    return mask;
}

BOOL ClassroomControl::ReturnPower(DWORD memberId) {
    if (memberId == 0) return FALSE;
    const CSysParam& p = context_.param;
    ByteWriter body;
    body.WriteU32(p.m_dwPowers);
    SendToMember(memberId, kPeerPowers, static_cast<BYTE>(p.m_bAdminMode ? 1 : 0), kClassControl,
                 body.Bytes());
    return TRUE;
}

void ClassroomControl::RequestPower(DWORD bit) {
    const CSysParam& p = context_.param;
    if (p.m_Teacher.id == 0) return;
    ByteWriter body;
    body.WriteU32(bit);
    SendToMember(p.m_Teacher.id, kPeerPowerRequest, static_cast<BYTE>(p.m_bAdminMode ? 1 : 0),
                 kClassControl, body.Bytes());
}

void ClassroomControl::OnGrantPower(DWORD bit) {
    if (!IsPowerBit(bit) || !IsTeacher()) return;
    CSysParam& p = context_.param;
    p.m_dwPowers ^= bit;
    ReturnPower(p.m_Assistant.id);
    states_.SetPressed(frame_cmd::kGrantVideoPower + std::countr_zero(bit),
                       (p.m_dwPowers & bit) != 0);
}

std::optional<bool> ClassroomControl::PowerItemTicked(int id) const {
    const DWORD mask = context_.param.m_dwPowers;
    if (id >= frame_cmd::kGrantVideoPower && id < frame_cmd::kGrantVideoPower + 5)
        return (mask & (1u << (id - frame_cmd::kGrantVideoPower))) != 0;
    if (id >= frame_cmd::kRequestVideoPower && id < frame_cmd::kRequestVideoPower + 5)
        return (mask & (1u << (id - frame_cmd::kRequestVideoPower))) != 0;
    return std::nullopt;
}

std::optional<bool> ClassroomControl::PowerItemEnabled(int id) const {
    if (id >= frame_cmd::kRequestVideoPower && id < frame_cmd::kRequestVideoPower + 5)
        return (context_.param.m_dwPowers & (1u << (id - frame_cmd::kRequestVideoPower))) == 0;
    return std::nullopt;
}

void ClassroomControl::OnRequestPower(DWORD bit) {
    if (!IsPowerBit(bit)) return;
    RequestPower(bit);
    LangMessageBox(owner_,
                   "Your request has been sended to the teacher!please wait for the teacher "
                   "authonize!",
                   "Information", MB_OK | MB_ICONINFORMATION);
}

void ClassroomControl::OnPeerPowers(const BYTE* body, int length) {
    ByteReader in(body, static_cast<std::size_t>(std::max(length, 0)));
    const DWORD mask = in.ReadU32();
    if (!in.Ok()) return;
    CSysParam& p = context_.param;
    if (mask == p.m_dwPowers && !IsTeacher()) return;
    p.m_dwPowers = mask;
    if (p.m_Me.role == kRoleAssistant) {
        ShowClassEvent(class_event::kPowers, p.m_Me.id);
        auto stopped = [this](const char* text) {
            LangMessageBox(owner_, text, "Information", MB_OK | MB_ICONINFORMATION);
        };
        if (!(mask & power::kCastScreen) && seams_.castPanelOpen && seams_.castPanelOpen()) {
            if (seams_.destroyCastPanel) seams_.destroyCastPanel();
            stopped("The teacher has stoped your screen cast power!");
        }
        if (!(mask & power::kCastVideo) && (p.m_Me.flags & kUserFlagVideoCasting)) {
            if (seams_.videoCastCommand) seams_.videoCastCommand();
            stopped("The teacher has stoped your video cast power!");
        }
        if (!(mask & power::kCastVoice) && (p.m_Me.flags & kUserFlagSpeaking)) {
            if (seams_.voiceCastCommand) seams_.voiceCastCommand();
            stopped("The teacher has stoped your voice cast power!");
        }
        if (!(mask & power::kControlStudents) && seams_.stopRemoteTutor) seams_.stopRemoteTutor();
        for (int i = 0; i < 5; ++i) {
            const DWORD bit = 1u << i;
            states_.SetPressed(frame_cmd::kRequestVideoPower + i, (mask & bit) != 0);
            states_.SetEnabled(frame_cmd::kRequestVideoPower + i, !(mask & bit));
        }
    } else if (IsTeacher()) {
        p.m_dwPowers |= AutoAuthorisedPowers();
        if (p.m_dwPowers != mask && p.m_Assistant.id != 0) ReturnPower(p.m_Assistant.id);
    }
}

void ClassroomControl::OnPeerPowerRequest(const BYTE* body, int length) {
    ByteReader in(body, static_cast<std::size_t>(std::max(length, 0)));
    const DWORD bit = in.ReadU32();
    if (!in.Ok()) return;
    for (const PowerQuestion& q : kPowerQuestions) {
        if (q.bit != bit) continue;
        if (LangMessageBox(owner_, q.question, "Information", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        CSysParam& p = context_.param;
        p.m_dwPowers |= bit;
        if (p.m_Assistant.id != 0) ReturnPower(p.m_Assistant.id);
        return;
    }
}

// ---- server events ----

void ClassroomControl::OnMemberJoined(const USER_RECORD& joined) {
    CSysParam& p = context_.param;
    // The frame has given the newcomer his row; the others keep theirs as they are.
    MembersUpdated({joined.id});
    SendStateToNewMember(joined.id);
    if (joined.id == p.m_Me.id) return;
    ShowClassEvent(class_event::kJoined, joined.id);
    USER_RECORD* r = p.m_UserList.FindUser(joined.id);
    if (!r) return;
    if (r->role == kRoleTeacher) {
        // A teacher entering takes the in-charge token.
        r->flags |= kUserFlagInCharge;
        if (InCharge()) context_.hub.SetUserFlag(p.m_Me.id, kUserFlagInCharge, FALSE);
    } else {
        r->flags |= kUserFlagRecordAllowed;
    }
}

void ClassroomControl::OnEntered(DWORD classroomId) {
    CSysParam& p = context_.param;
    if (classroomId != p.m_Classroom.id) {
        if (seams_.clearChatInput) seams_.clearChatInput();
        if (seams_.clearWhiteboard) seams_.clearWhiteboard();
        if (seams_.navigateCourseware) seams_.navigateCourseware("");
    }
    StopAllActivities(TRUE);
    p.m_Me.flags = kUserFlagLoggedIn | kUserFlagRecordAllowed | kUserFlagInClassroom;
    if (IsTeacher()) {
        p.m_Me.flags |= kUserFlagInCharge;
        context_.hub.SetUserFlag(p.m_Me.id, kUserFlagInCharge, TRUE);
        states_.SetEnabled(frame_cmd::kCastVideo, p.m_bAdminMode != 0);
    } else {
        states_.SetEnabled(frame_cmd::kAdminMode, false);
        states_.SetEnabled(frame_cmd::kSpeakMode, false);
        states_.SetEnabled(frame_cmd::kStartClass, false);
        states_.SetEnabled(frame_cmd::kCastVideo, InCharge());
    }
    const bool inCharge = InCharge();
    states_.SetEnabled(frame_cmd::kCastVoice, p.m_bSpeakMode || IsTeacher() || inCharge);
    states_.SetEnabled(frame_cmd::kRecordCourse, (p.m_Me.flags & kUserFlagRecordAllowed) != 0);
    states_.SetEnabled(frame_cmd::kSendFile, inCharge);
    states_.SetEnabled(frame_cmd::kCastProgram, inCharge);
    states_.SetEnabled(frame_cmd::kCastScreen, inCharge);
    states_.SetPressed(frame_cmd::kSpeakMode, p.m_bSpeakMode != 0);
    states_.SetPressed(frame_cmd::kPreviewVideo, seams_.openCamera && seams_.openCamera());
    if (!p.m_strStartPage.empty() && seams_.navigateCourseware)
        seams_.navigateCourseware(p.m_strStartPage);
}

void ClassroomControl::OnMemberLeaving(const USER_RECORD& left) {
    CSysParam& p = context_.param;
    if (p.IsTeacherSide() && (left.flags & kUserFlagHandUp) && seams_.handUpBar)
        seams_.handUpBar(false);
    bool noTeacherSide = false;
    if (left.role == kRoleAssistant) {
        p.m_Assistant = USER_RECORD{};
        noTeacherSide = p.m_Teacher.id == 0;
    } else if (left.role == kRoleTeacher) {
        p.m_Teacher = USER_RECORD{};
        noTeacherSide = p.m_Assistant.id == 0;
        if (InCharge()) {
            p.m_Me.flags &= ~kUserFlagInCharge;
            context_.hub.SetUserFlag(p.m_Me.id, kUserFlagInCharge, FALSE);
        }
    } else if ((left.flags & kUserFlagInCharge) && IsTeacher()) {
        context_.hub.SetUserFlag(p.m_Me.id, kUserFlagInCharge, TRUE);
    }
    if (noTeacherSide) {
        if (p.m_Me.flags & kUserFlagComputerLocked) {
            if (seams_.unlockComputer) seams_.unlockComputer();
            context_.hub.SetUserFlag(p.m_Me.id, kUserFlagComputerLocked, FALSE);
            ShowClassEvent(class_event::kComputerUnlocked, p.m_Me.id, {0, 0, 0, 0});
        }
        StopAllActivities(FALSE);
    }
    // A student whose only viewer (his tutor) left: the tutoring ends here, and what the tutor
    // still held down on this computer is let go with the panel.
    if (!p.IsTeacherSide() && seams_.castPanelSoleViewer &&
        seams_.castPanelSoleViewer() == left.id) {
        p.m_nTutorUser = -1;
        if (seams_.destroyCastPanel) seams_.destroyCastPanel();
    }
    if (p.IsTeacherSide()) {
        if (p.m_nShareUser == static_cast<int>(left.id)) p.m_nShareUser = -1;
        if (p.m_nTutorUser == static_cast<int>(left.id)) p.m_nTutorUser = -1;
    }
    if (seams_.closeRemoteVideoOf && seams_.closeRemoteVideoOf(left.id)) {
        if (seams_.monitoredVideo) seams_.monitoredVideo(left.id, false);
        return;
    }
    if (left.id != p.m_Me.id) ShowClassEvent(class_event::kLeft, left.id);
}

void ClassroomControl::OnMemberFlags(const BYTE* body, int length) {
    ByteReader in(body, static_cast<std::size_t>(std::max(length, 0)));
    const DWORD bits = in.ReadU32();
    const BYTE set = in.ReadU8();
    DWORD count = in.ReadU32();
    if (!in.Ok()) return;
    CSysParam& p = context_.param;
    const bool on = set != 0;
    UpdateListedMembers(in, count, [&](DWORD id, USER_RECORD& r) {
        if ((bits & kUserFlagHandUp) && p.IsTeacherSide()) {
            if (seams_.handUpBar) seams_.handUpBar(on);
            const QTime now = QTime::currentTime();
            r.handUpTime[0] = on ? static_cast<BYTE>(now.hour()) : 0;
            r.handUpTime[1] = on ? static_cast<BYTE>(now.minute()) : 0;
            r.handUpTime[2] = on ? static_cast<BYTE>(now.second()) : 0;
            if (on) ShowClassEvent(class_event::kHandUp, id);
        } else if (bits & kUserFlagRecordAllowed) {
            ShowClassEvent(class_event::kRecordRight, id, {static_cast<BYTE>(on), 0, 0, 0});
            // Only the local member's own right stops his recording and sets his button: the
            // teacher withdrawing a student's right must not end the teacher's recording.
            if (id == p.m_Me.id) {
                if (!on && seams_.recording && seams_.recording() && seams_.recordCourseCommand)
                    seams_.recordCourseCommand();
                if (!IsTeacher()) states_.SetEnabled(frame_cmd::kRecordCourse, on);
            }
        } else if ((bits & kUserFlagWhiteboardBanned) && !IsTeacher()) {
            ShowClassEvent(class_event::kWhiteboardRight, id, {static_cast<BYTE>(!on), 0, 0, 0});
        }
        r.flags = on ? (r.flags | bits) : (r.flags & ~bits);
        if (id == p.m_Me.id) {
            p.m_Me.flags = r.flags;
            if (bits & kUserFlagHandUp) states_.SetPressed(frame_cmd::kHandUp, on);
            if (bits == kUserFlagWhiteboardBanned && !IsTeacher() && seams_.enableDrawing)
                seams_.enableDrawing(!(p.m_Me.flags & kUserFlagWhiteboardBanned));
            if ((bits & kUserFlagSpeaking) && p.IsTeacherSide())
                states_.SetPressed(frame_cmd::kCastVoice, (p.m_Me.flags & kUserFlagSpeaking) != 0);
            if (bits & kUserFlagInCharge) {
                const bool inCharge = InCharge();
                if (!IsTeacher()) {
                    states_.SetEnabled(frame_cmd::kCastVoice, p.m_bSpeakMode || inCharge);
                    states_.SetEnabled(frame_cmd::kCastVideo, p.m_bAdminMode && inCharge);
                }
                states_.SetEnabled(frame_cmd::kSendFile, inCharge);
                states_.SetEnabled(frame_cmd::kCastProgram, inCharge);
                states_.SetEnabled(frame_cmd::kCastScreen, inCharge);
            }
        } else if (bits & kUserFlagVideoCasting) {
            if (seams_.monitoredVideo) seams_.monitoredVideo(id, on);
            if (!on && seams_.closeRemoteVideoOf) seams_.closeRemoteVideoOf(id);
        }
    });
}

void ClassroomControl::UpdateListedMembers(ByteReader& in, DWORD count,
                                           const std::function<void(DWORD, USER_RECORD&)>& f) {
    // No more ids than the message holds.
    count = std::min<DWORD>(count, static_cast<DWORD>(in.Remaining() / 4));
    std::vector<DWORD> changed;
    for (DWORD k = 0; k < count; ++k) {
        const DWORD id = in.ReadU32();
        USER_RECORD* r = context_.param.m_UserList.FindUser(id);
        if (!r) continue;
        changed.push_back(id);
        f(id, *r);
    }
    MembersUpdated(changed);
}

void ClassroomControl::MembersUpdated(const std::vector<DWORD>& ids) {
    if (seams_.membersUpdated)
        seams_.membersUpdated(ids);
    else if (seams_.membersChanged)
        seams_.membersChanged();
}

void ClassroomControl::OnScores(const BYTE* body, int length) {
    ByteReader in(body, static_cast<std::size_t>(std::max(length, 0)));
    in.Skip(4);  // the classroom
    const std::int32_t delta = in.ReadI32();
    DWORD count = in.ReadU32();
    if (!in.Ok()) return;
    UpdateListedMembers(in, count, [delta](DWORD, USER_RECORD& r) {
        const std::int64_t sum = static_cast<std::int64_t>(r.score) + delta;
        r.score = sum > 0 ? static_cast<DWORD>(std::min<std::int64_t>(sum, 0x7FFFFFFF)) : 0;
    });
}

void ClassroomControl::OnBandwidth(BYTE subCode, const BYTE* body, int length) {
    if (subCode != 0) return;
    ByteReader in(body, static_cast<std::size_t>(std::max(length, 0)));
    const DWORD kbps = in.ReadU32();
    if (!in.Ok()) return;
    CSysParam& p = context_.param;
    p.m_nServerBandwidth = static_cast<int>(kbps);
    bmnet::SetBandWidth(static_cast<int>(kbps));
    ByteWriter value;
    value.WriteU32(kbps);
    ShowClassEvent(class_event::kBandwidth, p.m_Me.id, value.Bytes());
}

void ClassroomControl::RemoveCastComputer() {
    CSysParam& p = context_.param;
    const int index = p.m_UserList.IndexOf(PeerCastComputerId());
    if (index < 0) return;
    p.m_UserList.RemoveAt(index);
    if (seams_.membersChanged) seams_.membersChanged();
}

void ClassroomControl::OnCastComputerFound(const BYTE* body) {
    if (!body) return;
    CSysParam& p = context_.param;
    const DWORD ipNet = GetU32(body);  // network order as it came
    const WORD port = GetU16(body + 4);
    const WORD nameLength = GetU16(body + 6);
    if (nameLength == 0) return;
    std::string name(reinterpret_cast<const char*>(body + 8), nameLength);
    name.resize(std::strlen(name.c_str()));  // up to its terminator
    if (name.empty() || name == p.m_szAssistTarget) return;
    QString question = LangQString(
        "There are on computer search the assistant,Would you like to add it?\\nComputer "
        "name:%s");
    question.replace("%s", QString::fromStdString(name));
    if (DialogService::Current().MessageBox(owner_, question, LangQString("Information"),
                                            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CConnectSocket& link = context_.hub.AssistantLink();
    if (!p.m_szAssistTarget.empty()) {
        if (LangMessageBox(owner_, "There another cast computer is, would you like to replace it?",
                           "Information", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        ByteWriter bye;
        bye.WriteU32(MakeServerWord(kServerCastComputerBye, 1));
        link.Send(bye.Bytes().data(), static_cast<int>(bye.Bytes().size()), 1, 0, 1);
        link.Close();
        RemoveCastComputer();
    }
    p.m_szAssistTarget = name;
    const HubSession s = context_.hub.Session();
    if (!link.Create(&CNetHub::OnSocketReceive, ipNet, htons(port), s.proxyType, s.proxyIp,
                     s.proxyPort, s.proxyUser.c_str(), s.proxyPassword.c_str(), 1)) {
        LangMessageBox(owner_, "Failed to connect the computer!", "Error", MB_OK | MB_ICONSTOP);
        return;
    }
    ByteWriter hello;
    hello.WriteU32(MakeServerWord(kServerCastComputerHello));
    hello.WriteU32(CUDPSocket::LocalIPAddress());
    hello.WriteNetU16(static_cast<WORD>(context_.hub.Udp().GetLocalPort()));
    link.Send(hello.Bytes().data(), static_cast<int>(hello.Bytes().size()), 1, 0, 1);
    USER_RECORD pseudo{};
    pseudo.id = PeerCastComputerId();
    SetFixedText(pseudo.loginName, name);
    SetFixedText(pseudo.displayName, name);
    pseudo.role = kRoleTeacher;
    pseudo.serverByte = 1;
    RemoveCastComputer();
    p.m_UserList.Add(pseudo);
    if (seams_.membersChanged) seams_.membersChanged();
}

void ClassroomControl::OnCastComputerClosed() {
    context_.param.m_szAssistTarget.clear();
    RemoveCastComputer();
}

void ClassroomControl::StopAllActivities(BOOL full) {
    CSysParam& p = context_.param;
    if (full) {
        if (seams_.closeCamera) seams_.closeCamera();
        states_.SetPressed(frame_cmd::kPreviewVideo, false);
        if (seams_.closeAllRemoteVideos) seams_.closeAllRemoteVideos();
        if (seams_.cameraCasting && seams_.cameraCasting()) {
            if (seams_.stopCameraCast) seams_.stopCameraCast();
            states_.SetPressed(frame_cmd::kCastVideo, false);
        }
        // After a lost link my flags are already cleared: the talk itself is asked.
        const bool talking = (p.m_Me.flags & kUserFlagSpeaking) ||
                             (seams_.voiceTalkRunning && seams_.voiceTalkRunning());
        if (talking) {
            if (seams_.stopVoiceTalk) seams_.stopVoiceTalk();
            states_.SetPressed(frame_cmd::kCastVoice, false);
            context_.hub.SetUserFlag(p.m_Me.id, kUserFlagSpeaking, FALSE);
        }
        if (seams_.stopFileTransfers) seams_.stopFileTransfers();
    }
    if (seams_.castPanelOpen && seams_.castPanelOpen() && seams_.destroyCastPanel)
        seams_.destroyCastPanel();
    if (p.m_bAdminMode) {
        p.m_bAdminMode = 0;
        ApplyAdminMode();
    }
    if (!p.m_bSpeakMode) {
        p.m_bSpeakMode = 1;
        ApplySpeakMode();
    }
    if (p.m_nTutorUser != -1 && p.IsTeacherSide() && seams_.stopRemoteTutor)
        seams_.stopRemoteTutor();
    if (p.m_nTutorUser != -1 && !p.IsTeacherSide()) p.m_nTutorUser = -1;
    if (!p.IsTeacherSide() && seams_.lockInput) seams_.lockInput(false);
    if (p.m_nShareUser != -1) {
        p.m_nShareUser = -1;
        if (seams_.resetScreenWindow) seams_.resetScreenWindow();
        states_.SetEnabled(frame_cmd::kScreenFit, true);
    }
}

void ClassroomControl::SendStateToNewMember(DWORD memberId) {
    CSysParam& p = context_.param;
    const USER_RECORD* n = p.m_UserList.FindUser(memberId);
    if (!n) return;
    const DWORD role = n->role;
    if (memberId == p.m_Me.id) return;
    if (p.IsTeacherSide()) {
        SendToMember(memberId, kPeerAdminMode, static_cast<BYTE>(p.m_bAdminMode ? 1 : 0),
                     kClassControl);
        SendToMember(memberId, kPeerSpeakMode, static_cast<BYTE>(p.m_bSpeakMode ? 1 : 0),
                     kClassControl);
        if (!defaultWhiteboardRight)
            context_.hub.SetUserFlag(memberId, kUserFlagWhiteboardBanned, TRUE);
        if (!defaultRecordRight) context_.hub.SetUserFlag(memberId, kUserFlagRecordAllowed, FALSE);
        if (seams_.whiteboardVisible && seams_.whiteboardVisible())
            SendToMember(memberId, kPeerShowWhiteboard, 1, kClassControl);
    }
    if (seams_.castPanelOpen && seams_.castPanelOpen() && seams_.castPanelAddViewer)
        seams_.castPanelAddViewer(memberId);
    if (seams_.mediaBroadcastToMember) seams_.mediaBroadcastToMember(memberId);
    if (IsTeacher() && role == kRoleAssistant) p.m_dwPowers |= AutoAuthorisedPowers();
    if ((p.m_Me.role == kRoleAssistant && role == kRoleTeacher) ||
        (role == kRoleAssistant && p.m_dwPowers != 0))
        ReturnPower(memberId);
}
