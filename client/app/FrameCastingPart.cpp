#include "app/FrameCastingPart.h"

#include <QTimer>

#include <algorithm>

#include "app/CAuditionDlg.h"
#include "app/CMainFrame.h"
#include "app/CRemoteSettingDlg.h"
#include "app/ClassroomControl.h"
#include "app/FrameSettingsPart.h"
#include "app/PeerCommandDispatcher.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "media/SoundDevice.h"
#include "net/CNetHub.h"
#include "net/ServerMessageHandler.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "platform/DialogService.h"
#include "protocol/AuditionMessages.h"
#include "protocol/MediaSettings.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"
#include "transport/CConnectSocket.h"

namespace {

constexpr DWORD kCastComputerMember = 0xFFFFFFFF;
constexpr BYTE kControlClass = kClassQueued;                 // class 2
constexpr BYTE kMediaSettingClass = kClassQueuedNoLanRelay;  // class 3
constexpr int kPresetCount = 7;
constexpr DWORD kPowVideo = 0x1;
constexpr DWORD kPowVoice = 0x2;
constexpr DWORD kPowScreen = 0x4;

// Rotation commands and the number of videos each shows at a time.
struct RoundCommand {
    int id;
    int size;
};
constexpr RoundCommand kRoundCommands[] = {{FrameCastingPart::kCmdRound1, 1},
                                           {FrameCastingPart::kCmdRound2, 2},
                                           {FrameCastingPart::kCmdRound3, 3},
                                           {FrameCastingPart::kCmdRound4, 4}};

}  // namespace

FrameCastingPart::FrameCastingPart(CMainFrame& frame) : frame_(frame) {
    // Registered before the frame is made, so that no command finds its handler changing.
    PeerCommandDispatcher& d = frame_.Dispatcher();
    d.SetHandler(audition::kPeerCommand, [this](const PeerCommand& c) { OnPeerAudition(c); });
    d.SetAuditionPartner([this] { return AuditionPartner(); });
}

FrameCastingPart::~FrameCastingPart() {
    OnClose();
    frame_.Dispatcher().SetAuditionPartner({});
}

void FrameCastingPart::OnCreate() {
    ClassSeams& seams = frame_.Control().Seams();
    seams.openAudition = [this](DWORD member) { OpenAudition(member); };
    seams.auditionPartner = [this] { return AuditionPartner(); };
    seams.stopAutoMonitor = [this] { EndAutoMonitor(); };
    frame_.SetAutoRoundStep([this] { AutoRoundStep(); });
    // The member list's menus show this part's ticks and greying for the selection they are
    // built for.
    frame_.SetMenuStateUpdate([this] { UpdateStates(); });
    created_ = true;
}

void FrameCastingPart::OnClose() {
    if (!created_) return;
    created_ = false;
    frame_.SetAutoRoundStep({});
    frame_.SetMenuStateUpdate({});
    frame_.StopAutoRound();
    rotation_.clear();
    // Pending group steps end with their owner.
    for (QObject* child : timers_.children())
        delete child;
    groupChain_ = false;
    if (CAuditionDlg* dlg = audition_.data()) {
        dlg->ForgetWentThrough();
        dlg->Finish(false);
        delete dlg;
    }
}

// ---- helpers ----

CMemberListCtrl* FrameCastingPart::List() const {
    CSeatView* seat = frame_.SeatView();
    return seat ? seat->MemberList() : nullptr;
}

std::vector<DWORD> FrameCastingPart::SelectedIds() const {
    CMemberListCtrl* list = List();
    return list ? list->GetSelectedIds() : std::vector<DWORD>{};
}

DWORD FrameCastingPart::OneSelected() const {
    CMemberListCtrl* list = List();
    if (!list || list->IsAllMembersSelected()) return 0;
    const std::vector<DWORD> ids = list->GetSelectedIds();
    return ids.size() == 1 ? ids.front() : 0;
}

bool FrameCastingPart::IsTeacher() const {
    return frame_.Context().param.m_Me.role == kRoleTeacher;
}

bool FrameCastingPart::PlayingBack() const {
    const auto& playing = frame_.Control().Seams().playingBack;
    return playing && playing();
}

void FrameCastingPart::SendToMember(DWORD member, BYTE command, BYTE sub) {
    frame_.Context().hub.SendPeerToUser(member, MakePeerWord(command, sub, kControlClass));
}

void FrameCastingPart::Tell(const char* text) {
    LangMessageBox(&frame_, text, "Information", MB_OK | MB_ICONINFORMATION);
}

void FrameCastingPart::CloseAllMonitored() {
    ClassSeams& seams = frame_.Control().Seams();
    if (seams.closeAllRemoteVideos) seams.closeAllRemoteVideos();
    if (seams.clearMonitoredUsers) seams.clearMonitoredUsers();
}

DWORD FrameCastingPart::AuditionPartner() const {
    const CAuditionDlg* dlg = audition_.data();
    return dlg && !dlg->Finished() ? dlg->Partner() : 0;
}

// ---- commands ----

bool FrameCastingPart::OnCommand(int id) {
    switch (id) {
        case kCmdAllowVideo:
            if (const DWORD m = OneSelected(); m != 0 || !frame_.Context().param.m_bAdminMode)
                OnAllowVideo(m);
            return true;
        case kCmdSetSpeaker:
            if (const DWORD m = OneSelected()) OnSetSpeaker(m);
            return true;
        case kCmdMonitorVideo:
            if (const DWORD m = OneSelected()) OnMonitorVideo(m);
            return true;
        case kCmdEndRound:
            EndAutoMonitor();
            return true;
        case kCmdAllowScreenCast:
            if (const DWORD m = OneSelected()) OnAllowScreenCast(m);
            return true;
        default:
            break;
    }
    for (const RoundCommand& r : kRoundCommands) {
        if (r.id != id) continue;
        OnAutoRound(SelectedIds(), r.size);
        return true;
    }
    if (id >= kCmdFirstRemoteSetting && id <= kCmdCustomRemoteSetting) {
        OnRemoteSetting(id);
        return true;
    }
    return false;
}

void FrameCastingPart::OnAllowVideo(DWORD member) {
    CSysParam& p = frame_.Context().param;
    if (!p.m_bAdminMode) {
        Tell("You can't cast other video on the no adminmode!");
        return;
    }
    if (member == 0 || member == p.m_Me.id) return;
    ClassSeams& seams = frame_.Control().Seams();
    if (seams.stopPlayback) seams.stopPlayback();
    // No video beside a screen broadcast: giving video ends my broadcast.
    if (p.m_bScreenNoVideo && seams.castPanelOpen && seams.castPanelOpen() &&
        seams.destroyCastPanel)
        seams.destroyCastPanel();
    bool casting = false;
    {
        auto lock = p.m_UserList.Lock();
        const USER_RECORD* r = p.m_UserList.FindUser(member);
        if (!r) return;
        casting = (r->flags & kUserFlagVideoCasting) != 0;
    }
    if (!casting) {
        // His cast is shown here without a view request: the permission itself starts it.
        if (!seams.viewRemoteVideo || !seams.viewRemoteVideo(member, false, false)) {
            Tell("The number of Video is more than eight!");
            return;
        }
        if (seams.monitoredVideo) seams.monitoredVideo(member, true);
    }
    SendToMember(member, kPeerAllowVideo, casting ? 0 : 1);
    frame_.Context().hub.SetUserFlag(member, kUserFlagVideoCasting, casting ? FALSE : TRUE);
}

void FrameCastingPart::OnSetSpeaker(DWORD member) {
    CSysParam& p = frame_.Context().param;
    CNetHub& hub = frame_.Context().hub;
    ClassroomControl& control = frame_.Control();
    const DWORD me = p.m_Me.id;
    const bool admin = p.m_bAdminMode != 0;
    struct Holder {
        DWORD id;
        DWORD role;
        DWORD flags;
    };
    std::vector<Holder> holders;
    DWORD target = 0;
    {
        auto lock = p.m_UserList.Lock();
        const USER_RECORD* m = p.m_UserList.FindUser(member);
        if (!m) return;
        target = m->flags;
        for (int i = 0; i < p.m_UserList.GetSize(); ++i) {
            const USER_RECORD* u = p.m_UserList.GetAt(i);
            // Every other holder but me: my token comes back to me when he loses it.
            if (u && u->id != member && u->id != me && (u->flags & kUserFlagInCharge))
                holders.push_back({u->id, u->role, u->flags});
        }
    }
    for (const Holder& h : holders) {
        SendToMember(h.id, kPeerSpeaker, 0);
        hub.SetUserFlag(h.id, kUserFlagInCharge, FALSE);
        if (h.role == kRoleTeacher) continue;
        if (h.flags & kUserFlagSpeaking) {
            SendToMember(h.id, ClassroomControl::kPeerAllowSpeaking, 0);
            hub.SetUserFlag(h.id, kUserFlagSpeaking, FALSE);
        }
        if (admin && (h.flags & kUserFlagVideoCasting)) {
            SendToMember(h.id, kPeerAllowVideo, 0);
            hub.SetUserFlag(h.id, kUserFlagVideoCasting, FALSE);
        }
    }
    const bool held = (target & kUserFlagInCharge) != 0;
    SendToMember(member, kPeerSpeaker, held ? 0 : 1);
    hub.SetUserFlag(member, kUserFlagInCharge, held ? FALSE : TRUE);
    const bool speaks = (target & kUserFlagSpeaking) != 0;
    const bool casts = (target & kUserFlagVideoCasting) != 0;
    if (held) {
        // He loses the word and the camera with the token, which comes back to me.
        if (speaks) control.OnAllowSpeaking(member);
        if (admin && casts) OnAllowVideo(member);
        hub.SetUserFlag(me, kUserFlagInCharge, TRUE);
        return;
    }
    if (!speaks) control.OnAllowSpeaking(member);
    if (admin && !casts) OnAllowVideo(member);
    control.RevokeScreenCast(TRUE);
    if ((p.m_dwPowers & kPowScreen) && p.m_Assistant.id != 0) {
        p.m_dwPowers &= ~kPowScreen;
        control.ReturnPower(p.m_Assistant.id);
    }
}

void FrameCastingPart::OnMonitorVideo(DWORD member) {
    CSysParam& p = frame_.Context().param;
    if (member == p.m_Me.id || !p.m_UserList.CopyUser(member)) return;
    ClassSeams& seams = frame_.Control().Seams();
    if (seams.remoteVideoShown && seams.remoteVideoShown(member)) {
        if (seams.closeRemoteVideoOf) seams.closeRemoteVideoOf(member);
        if (seams.monitoredVideo) seams.monitoredVideo(member, false);
        return;
    }
    if (!seams.viewRemoteVideo || !seams.viewRemoteVideo(member, true, false)) {
        Tell("The number of Video is more than eight!");
        return;
    }
    if (seams.monitoredVideo) seams.monitoredVideo(member, true);
}

std::vector<DWORD> FrameCastingPart::NextRotationGroup(const std::vector<DWORD>& list,
                                                       std::size_t* index, int n) {
    std::vector<DWORD> group;
    if (list.empty()) return group;
    for (int k = 0; k < n; ++k) {
        if (*index >= list.size()) *index = 0;
        group.push_back(list[(*index)++]);
    }
    return group;
}

void FrameCastingPart::OnAutoRound(const std::vector<DWORD>& members, int n) {
    const CSysParam& p = frame_.Context().param;
    if (p.m_bAdminMode && !IsTeacher()) return;
    frame_.StopAutoRound();
    CloseAllMonitored();
    rotation_.clear();
    for (DWORD id : members)
        if (id != p.m_Me.id) rotation_.push_back(id);
    rotationNext_ = 0;
    rotationSize_ = std::clamp(n, 1, 4);
    if (rotation_.empty()) {
        rotationSize_ = 0;
        return;
    }
    AutoRoundStep();
    frame_.StartAutoRound();
}

void FrameCastingPart::AutoRoundStep() {
    if (rotation_.empty()) return;
    CSysParam& p = frame_.Context().param;
    ClassSeams& seams = frame_.Control().Seams();
    CloseAllMonitored();
    for (DWORD id : NextRotationGroup(rotation_, &rotationNext_, rotationSize_)) {
        const auto record = p.m_UserList.CopyUser(id);
        if (record && (record->flags & kUserFlagVideoCasting)) continue;
        if (!seams.viewRemoteVideo || !seams.viewRemoteVideo(id, true, true)) return;
        if (seams.monitoredVideo) seams.monitoredVideo(id, true);
    }
}

void FrameCastingPart::EndAutoMonitor() {
    frame_.StopAutoRound();
    CloseAllMonitored();
    rotation_.clear();
    rotationNext_ = 0;
    rotationSize_ = 0;
}

void FrameCastingPart::OnRemoteSetting(int id) {
    CSysParam& p = frame_.Context().param;
    CMemberListCtrl* list = List();
    if (!list || !p.IsTeacherSide()) return;
    const int index = id - kCmdFirstRemoteSetting;
    const bool all = list->IsAllMembersSelected() != FALSE;
    const std::vector<DWORD> ids = list->GetSelectedIds();
    if (!all && ids.empty()) return;
    // One temporary group at a time: a second would take the first one's id before it is used.
    if (groupChain_) return;
    std::vector<BYTE> body;
    BYTE sub = 0;
    if (index == kPresetCount) {
        CRemoteSettingDlg dlg(p, &frame_);
        if (dlg.exec() != QDialog::Accepted) return;
        const auto bytes = MediaSettingsBytes(dlg.Result());
        body.assign(bytes.begin(), bytes.end());
        sub = 1;
    } else {
        body.push_back(static_cast<BYTE>(index));
    }
    const COMMAND_WORD word = MakePeerWord(kPeerRemoteSetting, sub, kMediaSettingClass);
    CNetHub& hub = frame_.Context().hub;
    auto sent = [this](bool ok) {
        if (ok)
            Tell("The setting has sended to the student!");
        else
            Tell("The setting could not be sent!");
    };
    if (all || ids.size() == 1) {
        const int n =
            all ? hub.SendPeerToGroup(kGroupWholeClass, word, body.data(),
                                      static_cast<int>(body.size()))
                : hub.SendPeerToUser(ids.front(), word, body.data(), static_cast<int>(body.size()));
        sent(n > 0);
        return;
    }
    // Several members: a temporary group, opened a moment before the message uses it and
    // closed a moment after.
    const DWORD group = (p.m_Me.id << 24) | kRemoteSettingGroupLow;
    if (hub.SendOpenGroup(group, ids) <= 0) {
        sent(false);
        return;
    }
    groupChain_ = true;
    auto* first = new QTimer(&timers_);
    first->setSingleShot(true);
    first->setTimerType(Qt::PreciseTimer);
    QObject::connect(first, &QTimer::timeout, first, [this, first, group, word, body, sent] {
        first->deleteLater();
        CNetHub& h = frame_.Context().hub;
        const bool ok =
            h.SendPeerToGroup(group, word, body.data(), static_cast<int>(body.size())) > 0;
        auto* second = new QTimer(&timers_);
        second->setSingleShot(true);
        second->setTimerType(Qt::PreciseTimer);
        QObject::connect(second, &QTimer::timeout, second, [this, second, group, ok, sent] {
            second->deleteLater();
            frame_.Context().hub.SendCloseGroup(group);
            groupChain_ = false;
            sent(ok);
        });
        second->start(kGroupStepMs);
    });
    first->start(kGroupStepMs);
}

void FrameCastingPart::OnAllowScreenCast(DWORD member) {
    CSysParam& p = frame_.Context().param;
    DWORD flags = 0;
    {
        auto lock = p.m_UserList.Lock();
        const USER_RECORD* r = p.m_UserList.FindUser(member);
        if (!r) return;
        flags = r->flags;
    }
    const bool grant = !(flags & kUserFlagScreenCastAllowed);
    ByteWriter out;
    const auto header = MakeDirectHeader(
        MakePeerWord(kPeerScreenPermission, grant ? 1 : 0, kControlClass), p.m_Me.id);
    out.WriteBytes(header.data(), header.size());
    if (grant) {
        out.WriteU8(static_cast<BYTE>(p.m_nImageCompressionStyle));
        out.WriteU8(static_cast<BYTE>(p.m_nImageQuality));
        out.WriteU8(static_cast<BYTE>(p.m_nImageFPS));
        out.WriteU8(static_cast<BYTE>(p.m_bSendScrBlockByBlock ? 1 : 0));
        out.WriteU16(static_cast<WORD>(p.m_nScrBandWidth));
    }
    CConnectSocket& link = frame_.Context().hub.AssistantLink();
    const int sent = link.IsConnected() ? link.Send(out.Bytes().data(),
                                                    static_cast<int>(out.Bytes().size()), 1, 0, 1)
                                        : 0;
    if (sent <= 0) {
        // The permission did not go out: the entry keeps what it had.
        Tell("The cast computer is not connected, the setting was not sent!");
        return;
    }
    {
        auto lock = p.m_UserList.Lock();
        if (USER_RECORD* r = p.m_UserList.FindUser(member)) r->flags ^= kUserFlagScreenCastAllowed;
    }
    ClassSeams& seams = frame_.Control().Seams();
    if (seams.membersUpdated)
        seams.membersUpdated({member});
    else if (seams.membersChanged)
        seams.membersChanged();
}

// ---- audition ----

void FrameCastingPart::CreateAudition(DWORD partner, bool teacherSide) {
    CSysParam& p = frame_.Context().param;
    ClassSeams& seams = frame_.Control().Seams();
    AuditionServices s;
    s.send = [this, partner](BYTE sub, const std::vector<BYTE>& body) {
        frame_.Context().hub.SendPeerToUser(
            partner, MakePeerWord(audition::kPeerCommand, sub, kClassQueuedNoLanRelay), body.data(),
            static_cast<int>(body.size()));
    };
    s.deviceNames = [] { return AlsaDeviceNames(true); };
    // The volume controls of this computer, as the frame's volume commands open them.
    s.openVolume = [this](bool recording) {
        frame_.OnCommand(recording ? FrameSettingsPart::kCmdRecordVolume
                                   : FrameSettingsPart::kCmdVolume);
    };
    s.talkHost = seams.voiceTalkHost ? seams.voiceTalkHost() : nullptr;
    s.meters = seams.auditionMeters;
    s.settingsChanged = [&p] { p.SaveConfig(); };
    s.finished = [this](bool letSpeak) { AuditionFinished(letSpeak); };
    s.lineAdded = [this](const QString& line) {
        if (frame_.Watched()) frame_.Report("audition: " + line);
    };
    audition_ = new CAuditionDlg(p, teacherSide, partner, std::move(s), &frame_);
    audition_->setWindowFlag(Qt::Window, true);
    audition_->Start();
}

void FrameCastingPart::OpenAudition(DWORD member) {
    CSysParam& p = frame_.Context().param;
    if (!p.IsTeacherSide() || member == p.m_Me.id) return;
    if (CAuditionDlg* dlg = audition_.data()) {
        if (dlg->isVisible() && !dlg->Finished()) return;
        dlg->ForgetWentThrough();
        dlg->Finish(false);
        delete dlg;
    }
    CreateAudition(member, true);
}

void FrameCastingPart::AuditionFinished(bool letSpeak) {
    CAuditionDlg* dlg = audition_.data();
    if (!dlg) return;
    const DWORD partner = dlg->Partner();
    audition_.clear();
    dlg->deleteLater();
    if (!letSpeak) return;
    // The student alone is selected and allowed to speak to the class.
    SelectOnly(partner);
    PostMessage(&frame_, WM_COMMAND, static_cast<WPARAM>(kCmdAllowSpeaking), 0);
}

void FrameCastingPart::SelectOnly(DWORD member) {
    CMemberListCtrl* list = List();
    if (!list) return;
    list->clearSelection();
    for (int row = 0; row < list->count(); ++row) {
        const USER_RECORD* r = list->RecordAt(row);
        if (r && r->id == member) list->item(row)->setSelected(true);
    }
}

void FrameCastingPart::OnPeerAudition(const PeerCommand& c) {
    CSysParam& p = frame_.Context().param;
    CAuditionDlg* dlg = audition_.data();
    // The dispatch lets through only the open dialog's other party, and a start from the
    // teacher side to a student.
    if (p.IsTeacherSide() || c.subCode != audition::kSubStart) {
        if (dlg && !dlg->Finished()) dlg->OnAuditionMessage(c.subCode, c.body, c.length);
        return;
    }
    if (dlg && !dlg->Finished() && dlg->isVisible() && dlg->Partner() != c.sender) {
        // Busy with another teacher-side member: he is told, the running audition stays.
        frame_.Context().hub.SendPeerToUser(
            c.sender,
            MakePeerWord(audition::kPeerCommand, audition::kSubEnd, kClassQueuedNoLanRelay));
        return;
    }
    if (dlg) {
        dlg->Finish(false);
        delete dlg;
    }
    CreateAudition(c.sender, false);
}

void FrameCastingPart::OnServerEvent(WPARAM wParam, LPARAM lParam) {
    const WORD code = static_cast<WORD>(wParam & 0xFFFF);
    if (code != ServerMessageHandler::kEventMemberLeaving || !lParam) return;
    const auto* member = reinterpret_cast<const USER_RECORD*>(lParam);
    // An audition with a member who left ends without the question.
    if (CAuditionDlg* dlg = audition_.data(); dlg && dlg->Partner() == member->id) {
        dlg->ForgetWentThrough();
        dlg->Finish(false);
    }
    // He leaves the rotation too.
    const auto at = std::find(rotation_.begin(), rotation_.end(), member->id);
    if (at != rotation_.end()) {
        const std::size_t index = static_cast<std::size_t>(at - rotation_.begin());
        rotation_.erase(at);
        if (rotationNext_ > index) --rotationNext_;
        if (rotation_.empty()) EndAutoMonitor();
    }
}

// ---- command states ----

void FrameCastingPart::UpdateStates() {
    CMemberListCtrl* list = List();
    if (!list) return;
    CommandStates& states = frame_.Commands();
    const CSysParam& p = frame_.Context().param;
    const bool all = list->IsAllMembersSelected() != FALSE;
    const std::vector<USER_RECORD*> selected = list->GetSelectedMembers();
    const USER_RECORD* one = selected.size() == 1 && !all ? selected.front() : nullptr;
    const bool playback = PlayingBack();
    const bool teacher = IsTeacher();
    const bool assistant = p.m_Me.role == kRoleAssistant;
    const bool teacherSide = p.IsTeacherSide() != FALSE;
    const bool admin = p.m_bAdminMode != 0;
    const bool assistantPresent = p.m_Assistant.id != 0;
    const bool teacherPresent = p.m_Teacher.id != 0;
    const DWORD oneFlags = one ? one->flags : 0;
    // The power rule: the teacher gives a command up while the power is the present
    // assistant's; the assistant needs the power while a teacher is present.
    auto powerAllows = [&](DWORD bit) {
        if (teacher && assistantPresent && (p.m_dwPowers & bit)) return false;
        if (assistant && teacherPresent && !(p.m_dwPowers & bit)) return false;
        return true;
    };
    const ClassSeams& seams = frame_.Control().Seams();
    const bool shown = one && seams.remoteVideoShown && seams.remoteVideoShown(one->id);

    states.SetEnabled(kCmdAllowSpeaking, teacherSide && !playback && one && powerAllows(kPowVoice));
    states.SetPressed(kCmdAllowSpeaking, (oneFlags & kUserFlagSpeaking) != 0);
    states.SetEnabled(kCmdAllowVideo, teacherSide && admin && !playback && one &&
                                          powerAllows(kPowVideo) &&
                                          !(shown && !(oneFlags & kUserFlagVideoCasting)));
    states.SetPressed(kCmdAllowVideo, (oneFlags & kUserFlagVideoCasting) != 0);
    states.SetEnabled(
        kCmdMonitorVideo,
        !playback && one && !(admin && !teacher && !(oneFlags & kUserFlagVideoCasting)));
    states.SetPressed(kCmdMonitorVideo, shown);
    states.SetEnabled(kCmdSetSpeaker, true);
    states.SetPressed(kCmdSetSpeaker, one && (oneFlags & kUserFlagInCharge));
    for (const RoundCommand& r : kRoundCommands) {
        states.SetEnabled(r.id, !(admin && !teacher));
        states.SetPressed(r.id, !rotation_.empty() && rotationSize_ == r.size);
    }
    states.SetEnabled(kCmdEndRound, !rotation_.empty());

    const CAuditionDlg* dlg = audition_.data();
    const bool auditionShown = dlg && !dlg->Finished() && dlg->isVisible();
    states.SetEnabled(kCmdAudition, one && !auditionShown && one->role == kRoleStudent &&
                                        !(oneFlags & kUserFlagSpeaking));
    states.SetPressed(kCmdAudition, one && dlg && !dlg->Finished() && dlg->Partner() == one->id);

    // The rights of a student, and the classroom's defaults for newcomers.
    if (!selected.empty()) {
        const DWORD first = selected.front()->flags;
        states.SetPressed(kCmdAuthoriseRecord, (first & kUserFlagRecordAllowed) != 0);
        states.SetPressed(kCmdAuthoriseWhiteboard, !(first & kUserFlagWhiteboardBanned));
    }
    if (all) {
        const ClassroomControl& control = frame_.Control();
        states.SetPressed(kCmdAllowRecord, control.defaultRecordRight);
        states.SetPressed(kCmdDisableRecord, !control.defaultRecordRight);
        states.SetPressed(kCmdAllowWhiteboard, control.defaultWhiteboardRight);
        states.SetPressed(kCmdDisableWhiteboard, !control.defaultWhiteboardRight);
    }
    states.SetEnabled(kCmdAllowScreenCast, true);
    states.SetPressed(kCmdAllowScreenCast, one && one->id == kCastComputerMember &&
                                               (oneFlags & kUserFlagScreenCastAllowed));
}
