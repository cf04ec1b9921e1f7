#include "app/FrameCoursePart.h"

#include <unistd.h>

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <system_error>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/ClientApp.h"
#include "app/PeerCommandDispatcher.h"
#include "base/Clock.h"
#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "courseware/CCourseTreeCtrl.h"
#include "courseware/CDirectoryDlg.h"
#include "courseware/CKvExplorer.h"
#include "net/CNetHub.h"
#include "net/CNetPacket.h"
#include "net/ServerMessageHandler.h"
#include "panes/CKelvandriumView.h"
#include "panes/CSeatView.h"
#include "panes/CToolBarView.h"
#include "platform/AppPaths.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "platform/WindowMessages.h"
#include "protocol/CUserList.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"
#include "recording/CRecordingDlg.h"
#include "recording/CourseRecordFormat.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"

namespace fs = std::filesystem;

namespace {
void ShowPlaybackButtons(CommandStates& states, bool open, bool playing);
}  // namespace

namespace {

// A full screen picture this many captures after the recording starts or resumes.
constexpr int kFullFrameCaptures = 2;
// Main-link sends: packetized, no bandwidth limit, queued even when the link is busy.
constexpr int kPacketize = 1;
constexpr int kNoBandwidthLimit = 0;
constexpr int kForce = 1;
constexpr int kCastRepeat = 1;
// Peer commands of this part.
constexpr BYTE kPeerPageSync = 6;
constexpr BYTE kPeerRecordedVoice = 9;
constexpr BYTE kPeerCoursewarePage = 16;
constexpr BYTE kPeerWhiteboardPage = 17;

bool IsWritableDir(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

}  // namespace

FrameCoursePart::FrameCoursePart(CMainFrame& frame, std::unique_ptr<BrowserControl> browser)
    : frame_(frame), browser_(std::move(browser)) {}

FrameCoursePart::~FrameCoursePart() {
    // The playback thread calls this object: it ends before the object does.
    m_Player.Stop();
    m_Recorder.SetWriteFailedHandler({});  // no news of this recording outlives this part
    m_Recorder.Stop();
    frame_.SetRecorderHooks({}, {});
}

std::string FrameCoursePart::CoursewareDir() const {
    const fs::path dir = AppPaths::DataDir() / "Courseware";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir.string();
}

std::string FrameCoursePart::RecordingDir() const {
    // The program's own courseware folder when this user may write there, otherwise the
    // user's own one.
    const std::string& programDir = frame_.Context().param.m_szProgramDir;
    if (!programDir.empty()) {
        const fs::path shared = fs::path(programDir) / "Courseware";
        if (IsWritableDir(shared)) return shared.string() + "/";
    }
    return CoursewareDir() + "/";
}

CourseDlgServices FrameCoursePart::CourseDialogServices() {
    CSysParam& p = frame_.Context().param;
    CourseDlgServices s;
    s.inCharge = p.IsInCharge() != 0;
    s.receiveDir = p.m_szReceiveDir;
    s.courseUrl = p.m_szCourseURL;
    s.loginName = std::string(FixedTextView(p.m_Me.loginName));
    // The send dialog showing means an upload runs; a hidden one is closed on the way.
    s.uploadRunning = [this] {
        const ClassSeams& seams = frame_.Control().Seams();
        return seams.sendDialogBusy && seams.sendDialogBusy();
    };
    s.upload = [this](BYTE mode, const std::string& path, std::string* uploadName) {
        const ClassSeams& seams = frame_.Control().Seams();
        return seams.distributeFile && seams.distributeFile(mode, path, uploadName);
    };
    return s;
}

ExplorerState FrameCoursePart::ReadExplorerState() const {
    const CSysParam& p = frame_.Context().param;
    ExplorerState s;
    s.role = static_cast<BYTE>(p.m_Me.role);
    s.myId = p.m_Me.id;
    s.inCharge = p.IsInCharge() != 0;
    s.teacherId = p.m_Teacher.id;
    s.assistantId = p.m_Assistant.id;
    s.powers = p.m_dwPowers;
    s.startPage = p.m_strStartPage;
    s.receiveDir = p.m_szReceiveDir;
    s.courseUrl = p.m_szCourseURL;
    s.loginName = p.m_Me.loginName;
    return s;
}

int FrameCoursePart::SendOnMainLink(const std::vector<BYTE>& message) {
    if (message.empty()) return 0;
    return frame_.Context().hub.MainLink().Send(message.data(), static_cast<int>(message.size()),
                                                kPacketize, kNoBandwidthLimit, kForce);
}

bool FrameCoursePart::CoursewareShown() const {
    return frame_.CurrentMainPage() == CMainFrame::kPageCourseware;
}

void FrameCoursePart::OnCreate() {
    ClientContext& context = frame_.Context();
    CSysParam& p = context.param;

    // A recording the disk no longer takes has ended by itself: the news comes from the
    // recorder's writer thread and is taken on this one.
    m_Recorder.SetWriteFailedHandler([this] {
        QMetaObject::invokeMethod(
            &frame_, [this] { OnRecordingFailed(); }, Qt::QueuedConnection);
    });
    frame_.SetRecorderHooks([this] { return m_Recorder.IsOpen() != FALSE; },
                            [this](DWORD tag, const BYTE* body, int length) {
                                m_Recorder.WriteRecord(tag, body,
                                                       static_cast<DWORD>(std::max(length, 0)));
                            });

    // The courseware browser, the main view's courseware page.
    ExplorerSeams seams;
    seams.state = [this] { return ReadExplorerState(); };
    seams.send = [this](const std::vector<BYTE>& message) { return SendOnMainLink(message); };
    seams.recordPage = [this](std::span<const BYTE> body) {
        if (frame_.Recording())
            frame_.WriteRecord(course::kTagWEBR, body.data(), static_cast<int>(body.size()));
    };
    seams.addressChanged = [this](const QString& url) {
        if (frame_.MainView() && frame_.MainView()->ToolBar())
            frame_.MainView()->ToolBar()->SetAddressText(url);
        // Whoever follows the running program sees the pages the pane shows.
        if (frame_.Watched()) frame_.Report("course: page " + url);
    };
    if (!browser_) {
        // The web engine starts with the courseware page's first showing or the first page
        // change of the class, not with the program.
        auto lazy = std::make_unique<LazyBrowser>(&MakeWebEngineBrowser);
        lazyBrowser_ = lazy.get();
        browser_ = std::move(lazy);
    }
    explorer_ = new CKvExplorer(std::move(seams), std::move(browser_), frame_.MainView());
    if (frame_.MainView()) frame_.MainView()->SetCoursewarePane(explorer_);

    // The course tree of the seat pane, with the course and directory dialogs and the upload
    // of a local course through the file distribution.
    CourseTreeServices services;
    services.settings = [this, &p] {
        CourseTreeSettings s;
        s.coursewareDir = CoursewareDir();
        s.courseUrl = p.m_szCourseURL;
        s.server = p.m_strServer;
        s.adminMode = p.m_bAdminMode != 0;
        s.inCharge = p.IsInCharge() != 0;
        s.myId = p.m_Me.id;
        s.receiveDir = p.m_szReceiveDir;
        return s;
    };
    services.courseName = [&p] { return p.m_strCourseName; };
    services.setCourseName = [&p](const std::string& name) { p.m_strCourseName = name; };
    services.navigate = [this](const QString& url) {
        if (explorer_) explorer_->NavigateURL(url);
    };
    services.isCoursewarePageVisible = [this] { return CoursewareShown(); };
    services.showCoursewarePage = [this] { OnPageCommand(kCmdCoursewarePage); };
    services.stopPlayback = [this] { OnStopPlayback(); };
    services.playCourseFile = [this](const std::string& path) { PlayCourseFile(path); };
    services.send = [this](const std::vector<BYTE>& message) { return SendOnMainLink(message); };
    // A course is not opened while the send dialog uploads.
    services.isUploadRunning = [this] {
        const ClassSeams& seams = frame_.Control().Seams();
        return seams.sendDialogBusy && seams.sendDialogBusy();
    };
    services.openFindDialog = [this] {
        PostMessage(&frame_, WM_COMMAND, static_cast<WPARAM>(panecmd::kFind), 0);
    };
    services.askDirectoryName = [this](const std::string& name) -> std::optional<std::string> {
        CDirectoryDlg dialog(&frame_);
        dialog.m_strName = QString::fromStdString(name);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.m_strName.toStdString();
    };
    services.editCourse = [this](CourseFields& fields) {
        CCourseDlg dialog(CourseDialogServices(), &frame_);
        dialog.m_strName = QString::fromStdString(fields.name);
        dialog.m_strSource = QString::fromStdString(fields.source);
        dialog.m_nType = static_cast<int>(fields.sourceKind);
        if (dialog.exec() != QDialog::Accepted) return false;
        fields.name = dialog.m_strName.toStdString();
        fields.source = dialog.m_strSource.toStdString();
        fields.sourceKind = static_cast<DWORD>(dialog.m_nType);
        return true;
    };
    // A local course opened: the file as it is (mode 1); its name on the server.
    services.uploadCourse = [this](const std::string& path) -> std::optional<std::string> {
        const ClassSeams& seams = frame_.Control().Seams();
        std::string uploadName;
        if (!seams.distributeFile ||
            !seams.distributeFile(CCourseDlg::kModeFile, path, &uploadName))
            return std::nullopt;
        return uploadName;
    };
    tree_ = new CCourseTreeCtrl(std::move(services), frame_.SeatView());
    if (frame_.SeatView()) frame_.SeatView()->SetCourseTree(tree_);

    // Page changes of the class (delivery class 2: the interface thread).
    frame_.Dispatcher().SetHandler(kPeerPageSync,
                                   [this](const PeerCommand& command) { OnPageSync(command); });

    // The course player: replays to this part, casts to the class through the server's UDP
    // relay.
    CNetHub& hub = context.hub;
    m_Player.SetCastSender([&hub](const std::vector<BYTE>& message) {
        const HubSession session = hub.Session();
        hub.Udp().Send(session.serverIp, session.serverUdpPort, message.data(),
                       static_cast<int>(message.size()), kCastRepeat, kPacketize,
                       kNoBandwidthLimit);
    });
    m_Player.SetOwnUserId(p.m_Me.id);
    m_Player.SetPlayLoop(p.m_bPlayLoop != 0);
    m_Player.SetProgressDialogParent(&frame_);
    m_Player.SetStopCommand([this] { OnStopPlayback(); });

    ClassSeams& control = frame_.Control().Seams();
    control.coursewareVisible = [this] { return CoursewareShown(); };
    control.navigateCourseware = [this](const std::string& address) {
        if (!explorer_) return;
        if (address.empty())
            explorer_->ShowBlank();
        else
            explorer_->NavigateURL(QString::fromStdString(address));
    };
    control.navigateReceivedPage = [this](const std::string& address) {
        if (explorer_) explorer_->NavigateReceivedURL(QString::fromStdString(address));
    };
    control.recording = [this] { return m_Recorder.IsOpen() != FALSE; };
    control.recordCourseCommand = [this] { OnRecordCourse(); };
    control.playingBack = [this] { return m_Player.IsPlaying() != FALSE; };
    control.stopPlayback = [this] { OnStopPlayback(); };
    // Nothing plays yet: the player's buttons wait for a recording.
    ShowPlaybackButtons(frame_.Commands(), false, false);
}

void FrameCoursePart::OnPageSync(const PeerCommand& command) {
    if (!explorer_) return;
    // Only a leader's page changes pass the dispatch's gate; it says whether the sender leads.
    if (!CoursewareShown() && command.senderLeads) frame_.ShowMainPage(kShowCourseware);
    // A followed page change needs the browser now, whether or not its page is shown.
    if (lazyBrowser_ && (CoursewareShown() || command.senderLeads)) lazyBrowser_->Start();
    explorer_->OnPageSyncCommand(
        command.sender,
        std::span<const BYTE>(command.body, static_cast<std::size_t>(std::max(command.length, 0))));
}

bool FrameCoursePart::OnCommand(int id) {
    switch (id) {
        case kCmdWhiteboardPage:
        case kCmdCoursewarePage:
            OnPageCommand(id);
            return true;
        case kCmdBrowserBack:
            if (explorer_ && explorer_->CanGoBack()) explorer_->GoBack();
            return true;
        case kCmdBrowserForward:
            if (explorer_ && explorer_->CanGoForward()) explorer_->GoForward();
            return true;
        case kCmdBrowserStop:
            if (explorer_) explorer_->Stop();
            return true;
        case kCmdBrowserRefresh:
            if (explorer_) explorer_->Refresh();
            return true;
        case kCmdBrowserHome:
            if (explorer_)
                explorer_->NavigateURL(
                    QString::fromStdString(frame_.Context().param.m_strHomePage));
            return true;
        case kCmdBrowserGo:
            OnBrowserGo();
            return true;
        case kCmdRecordCourse:
            OnRecordCourse();
            return true;
        case kCmdPlaybackPlay:
            OnPlaybackPlay();
            return true;
        case kCmdPlaybackPause:
            OnPlaybackPause();
            return true;
        case kCmdPlaybackStop:
            OnStopPlayback();
            return true;
        default:
            return false;
    }
}

// The whiteboard and courseware buttons: the page here, and the class follows the member in
// charge.
void FrameCoursePart::OnPageCommand(int id) {
    const bool board = id == kCmdWhiteboardPage;
    frame_.ShowMainPage(board ? kShowWhiteboard : kShowCourseware);
    ClientContext& context = frame_.Context();
    if (context.param.IsInCharge())
        context.hub.SendPeerToGroup(
            kGroupWholeClass,
            MakePeerWord(board ? kPeerWhiteboardPage : kPeerCoursewarePage, 1, kClassQueued));
}

void FrameCoursePart::OnBrowserGo() {
    if (!explorer_ || !frame_.MainView() || !frame_.MainView()->ToolBar()) return;
    const CSysParam& p = frame_.Context().param;
    if (p.m_bAdminMode && p.m_Me.role == kRoleStudent && !p.IsInCharge()) return;
    const QString address = frame_.MainView()->ToolBar()->GetAddressText().trimmed();
    if (!address.isEmpty()) explorer_->NavigateURL(address);
}

void FrameCoursePart::OnServerEvent(WPARAM wParam, LPARAM lParam) {
    const WORD code = static_cast<WORD>(wParam & 0xFFFF);
    if (code != ServerMessageHandler::kEventMemberJoined || !lParam || !explorer_) return;
    const auto* member = reinterpret_cast<const USER_RECORD*>(lParam);
    const CSysParam& p = frame_.Context().param;
    if (member->id == p.m_Me.id) return;
    // The one who runs the courseware brings a newcomer to the current page: the teacher
    // unless the assistant was given the courseware, then the assistant.
    const bool runsCourseware = p.m_dwPowers & kPowerCourseware;
    if ((p.m_Me.role == kRoleTeacher && !runsCourseware) ||
        (p.m_Me.role == kRoleAssistant && runsCourseware))
        explorer_->SendPageToUser(member->id);
}

void FrameCoursePart::OnClose() {
    m_Player.Stop();
    if (m_Recorder.IsOpen()) {
        m_Recorder.Stop();
        frame_.Commands().SetPressed(kCmdRecordCourse, false);
    }
    CloseRecordingDialog();
}

// ---- recording ----

void FrameCoursePart::CloseRecordingDialog() {
    if (recordingDlg_) {
        recordingDlg_->hide();
        recordingDlg_->deleteLater();
    }
    recordingDlg_.clear();
}

void FrameCoursePart::OnRecordCourse() {
    CSysParam& p = frame_.Context().param;
    CommandStates& states = frame_.Commands();
    if (p.m_Classroom.id == 0) {
        states.SetPressed(kCmdRecordCourse, false);
        return;
    }
    if (!p.IsTeacherSide() && !(p.m_Me.flags & kFlagRecordAllowed)) {
        states.SetPressed(kCmdRecordCourse, false);
        LangMessageBox(&frame_, "The teacher have not authonized you to record the course!",
                       "Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (m_Recorder.IsOpen()) {
        m_Recorder.Stop();
        states.SetPressed(kCmdRecordCourse, false);
        CloseRecordingDialog();
        return;
    }
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::kSave;
    request.initialPath =
        QString::fromStdString(course::MakeRecordFileName(RecordingDir(), NowMs()));
    request.filter = LangQString("Quorvel Course files (*.kvc)|*.kvc||");
    request.defaultSuffix = "kvc";
    request.confirmOverwrite = true;
    const QStringList chosen = DialogService::Current().AskFiles(&frame_, request);
    if (chosen.isEmpty() || chosen.front().isEmpty()) {
        states.SetPressed(kCmdRecordCourse, false);
        return;
    }
    // A file that cannot be created (or takes not even its first record) starts no
    // recording, and the button says so.
    if (!m_Recorder.Start(fs::path(chosen.front().toStdString()))) {
        states.SetPressed(kCmdRecordCourse, false);
        if (m_Recorder.LastFault() == CCourseRecorder::Fault::kCannotWrite)
            LangMessageBox(&frame_, "The course file can not be written!", "Error",
                           MB_OK | MB_ICONERROR);
        else
            LangMessageBox(&frame_, "The course file can not be created!", "Information",
                           MB_OK | MB_ICONINFORMATION);
        return;
    }
    states.SetPressed(kCmdRecordCourse, true);
    CloseRecordingDialog();
    QPointer<CMainFrame> frame(&frame_);
    recordingDlg_ = new CRecordingDlg(
        m_Recorder,
        [frame] {
            if (frame)
                PostMessage(frame.data(), WM_COMMAND, static_cast<WPARAM>(kCmdRecordCourse), 0);
        },
        &frame_);
    // A screen broadcast running now is recorded from a whole picture: at the start and again
    // whenever Pause is switched (what was left out meanwhile is not in the file).
    ClassSeams& seams = frame_.Control().Seams();
    const auto wholePicture = [&seams] {
        if (seams.requestFullScreenFrame) seams.requestFullScreenFrame(kFullFrameCaptures);
    };
    wholePicture();
    recordingDlg_->SetPauseHook([wholePicture](bool) { wholePicture(); });
    recordingDlg_->show();
}

void FrameCoursePart::OnRecordingFailed() {
    // The recorder kept what it could and closed the file; the bar and the dialog follow
    // (unless a new recording was started meanwhile: the news is still told).
    if (m_Recorder.LastFault() == CCourseRecorder::Fault::kCannotWrite) {
        m_Recorder.Stop();
        frame_.Commands().SetPressed(kCmdRecordCourse, false);
        CloseRecordingDialog();
    }
    LangMessageBox(&frame_, "The course file can not be written!", "Error", MB_OK | MB_ICONERROR);
}

// ---- playback ----

namespace {

void ShowPlaybackButtons(CommandStates& states, bool open, bool playing) {
    states.SetEnabled(FrameCoursePart::kCmdPlaybackStop, open);
    states.SetEnabled(FrameCoursePart::kCmdPlaybackPlay, open && !playing);
    states.SetEnabled(FrameCoursePart::kCmdPlaybackPause, open && playing);
    states.SetPressed(FrameCoursePart::kCmdPlaybackPlay, open && playing);
    states.SetPressed(FrameCoursePart::kCmdPlaybackPause, open && !playing);
}

}  // namespace

void FrameCoursePart::PlayCourseFile(const std::string& path) {
    ClientContext& context = frame_.Context();
    CSysParam& p = context.param;
    if (m_Player.IsOpen()) m_Player.Stop();
    m_Player.SetOwnUserId(p.m_Me.id);
    m_Player.SetPlayLoop(p.m_bPlayLoop != 0);
    if (!m_Player.Open(this, fs::path(path))) return;
    // The class watches the recording: what members were doing ends.
    ClassroomControl& control = frame_.Control();
    ClassSeams& seams = control.Seams();
    if (seams.stopCameraCast) seams.stopCameraCast();
    if (seams.clearWhiteboard) seams.clearWhiteboard();
    if (seams.clearChatInput) seams.clearChatInput();
    if (seams.closePrivateTabs) seams.closePrivateTabs();
    control.RevokeSpeaking(TRUE);
    control.RevokeVideoCast(TRUE);
    control.RevokeScreenCast(TRUE);
    if (seams.stopRemoteTutor) seams.stopRemoteTutor();
    // The recording's voice is coming, in this compression.
    const BYTE style = static_cast<BYTE>(p.m_nVoiceCompressStyle);
    context.hub.SendPeerToGroup(
        kGroupWholeClass, MakePeerWord(kPeerRecordedVoice, 1, kClassQueuedNoLanRelay), &style, 1);
    CommandStates& states = frame_.Commands();
    ShowPlaybackButtons(states, true, true);
    states.SetEnabled(kCmdScreenPage, false);
}

void FrameCoursePart::OnPlaybackPlay() {
    if (!m_Player.IsOpen()) return;
    m_Player.SetPlaying(TRUE);
    ShowPlaybackButtons(frame_.Commands(), true, true);
}

void FrameCoursePart::OnPlaybackPause() {
    if (!m_Player.IsOpen()) return;
    m_Player.SetPlaying(FALSE);
    ShowPlaybackButtons(frame_.Commands(), true, false);
}

int FrameCoursePart::OnStopPlayback() {
    if (!m_Player.IsOpen()) return 0;
    m_Player.Stop();
    CommandStates& states = frame_.Commands();
    ShowPlaybackButtons(states, false, false);
    states.SetPressed(kCmdPlaybackPause, false);
    // The screen page can be chosen again once the recording no longer plays.
    states.SetEnabled(kCmdScreenPage, true);
    frame_.ShowMainPage(kShowWhiteboard);
    ClassSeams& seams = frame_.Control().Seams();
    if (seams.closeAllRemoteVideos) seams.closeAllRemoteVideos();
    return 1;
}

void FrameCoursePart::OnReplayedCommand(const ReplayedCommand& command) {
    if (command.track < 0) return;
    // The dispatcher takes it as a command received from member 0; the packet's bytes are
    // its own copy.
    std::vector<BYTE> data(command.data.begin(), command.data.end());
    CNetPacket packet;
    packet.data = data.data();
    packet.length = static_cast<DWORD>(data.size());
    packet.source = PeerCommandDispatcher::kReplayedSender;
    packet.via = PacketSource::kLocalReplay;
    const WPARAM word = static_cast<WPARAM>(static_cast<DWORD>(command.track) & 0xFF) |
                        (static_cast<WPARAM>(command.channel) << 16);
    frame_.OnPeerCommand(word, &packet);
}

void FrameCoursePart::OnWebPage(const ReplayedCommand& command) {
    if (!explorer_) return;
    if (!CoursewareShown()) frame_.ShowMainPage(kShowCourseware);
    if (lazyBrowser_) lazyBrowser_->Start();
    explorer_->ReplayRecord(command.data);
}

void FrameCoursePart::OnPlaybackEnd() {
    OnStopPlayback();
}

int FrameCoursePart::VoiceQueuedBytes() {
    return frame_.VoiceQueuedBytes();
}

void FrameCoursePart::ResetVoiceChannels() {
    frame_.ResetVoiceChannels();
}
