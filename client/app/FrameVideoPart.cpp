#include "app/FrameVideoPart.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/ClientApp.h"
#include "app/PeerCommandDispatcher.h"
#include "bars/CRVideoBar.h"
#include "bars/FrameBars.h"
#include "bars/VideoArrangementController.h"
#include "config/CSysParam.h"
#include "media/VideoFrame.h"
#include "net/CNetHub.h"
#include "net/CNetPacket.h"
#include "net/ServerMessageHandler.h"
#include "panes/PaneCommands.h"
#include "platform/DialogService.h"
#include "protocol/UserRecord.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"
#include "video/CVideoCaptureWnd.h"
#include "video/CVideoPlayWnd.h"
#include "video/CVideoSettingDlg.h"
#include "video/HubVideoTransport.h"

namespace {

constexpr int kBarOrderRefreshMs = 1000;

VideoCodecSettings CodecSettings(const CSysParam& p) {
    VideoCodecSettings s;
    s.keyFrameNum = p.m_nKeyFrameNum > 0 ? p.m_nKeyFrameNum : 200;
    s.sendMpg4Head = p.m_bSendMpg4Head != 0;
    s.headerFile = (QCoreApplication::applicationDirPath() + "/mpg4head.dat").toStdString();
    return s;
}

VideoCastSettings CastSettings(const CSysParam& p) {
    VideoCastSettings s;
    s.codec = p.m_nVideoCompressionStyle;
    s.fps = p.m_nVideoFPS > 0 ? p.m_nVideoFPS : 10;
    s.quality = p.m_nVideoQuality;
    s.width = p.m_szVideo.cx > 0 ? p.m_szVideo.cx : 176;
    s.height = p.m_szVideo.cy > 0 ? p.m_szVideo.cy : 144;
    s.driver = p.m_nVideoDriver;
    s.compressBufSize = p.m_nCompressBufSize > 0 ? p.m_nCompressBufSize : 5;
    s.bandwidthKbps = p.m_nVideoBandWidth;
    s.mediaByUdp = p.m_Me.sendProtocol != 0;
    s.tooltip = p.m_bVideoTooltip != 0;
    s.codecSettings = CodecSettings(p);
    return s;
}

}  // namespace

void FrameVideoPart::ApplyCameraSettings() {
    if (camera_) camera_->SetSettings(CastSettings(frame_.Context().param));
}

FrameVideoPart::FrameVideoPart(CMainFrame& frame)
    : frame_(frame), probes_(frame.Context().hub.Udp()) {
    CSysParam& p = frame_.Context().param;
    transport_ = std::make_unique<HubVideoTransport>(frame_.Context().hub, p.m_UserList);
    // Registered before the frame is made, so that no command finds its handler changing.
    PeerCommandDispatcher& d = frame_.Dispatcher();
    d.SetHandler(kPeerVideoFrame, [this](const PeerCommand& c) { OnPeerVideo(c); });
    d.SetHandler(kPeerCastNotice, [this](const PeerCommand& c) { OnCastNotice(c); });
    d.SetHandler(kPeerView, [this](const PeerCommand& c) { OnView(c); });
    d.SetHandler(kPeerAllowVideo, [this](const PeerCommand& c) { OnAllowVideo(c); });
    // A frame by UDP comes from the server (relayed) or straight from its sender: then only
    // from the sender's own address (the dispatch checks it).
    d.SetAddressChecked(kPeerVideoFrame);
}

FrameVideoPart::~FrameVideoPart() {
    OnClose();
}

void FrameVideoPart::OnCreate() {
    CSysParam& p = frame_.Context().param;
    transport_->SetRecorder(
        [this] { return frame_.Recording(); },
        [this](DWORD tag, const BYTE* body, int len) { frame_.WriteRecord(tag, body, len); });
    // The camera takes the place the voice part keeps for it in the own-video pane.
    camera_ = new CVideoCaptureWnd(*transport_);
    camera_->setObjectName("CaptureWindow");
    camera_->SetSettings(CastSettings(p));
    camera_->SetIdlePicture(p.m_bmVideoBarBack);
    camera_->SetErrorSink([this](const QString& text) {
        DialogService::Current().MessageBox(&frame_, text, LangQString("Information"),
                                            MB_OK | MB_ICONINFORMATION);
    });
    camera_->SetMenuHandler([this](int command) { frame_.OnCommand(command); });
    QLabel* place = nullptr;
    if (QDockWidget* av = frame_.AVBar()) place = av->findChild<QLabel*>("CameraView");
    if (place && place->parentWidget() && place->parentWidget()->layout()) {
        QLayout* row = place->parentWidget()->layout();
        camera_->setParent(place->parentWidget());
        row->replaceWidget(place, camera_);
        place->hide();
        place->deleteLater();
    } else if (QDockWidget* av = frame_.AVBar(); av && !av->widget()) {
        av->setWidget(camera_);
    } else {
        camera_->setParent(&frame_);
        camera_->hide();
    }

    VideoPlaySettings play;
    play.rcvBufSize = p.m_nRcvBufSize > 0 ? p.m_nRcvBufSize : 12;
    play.tooltip = p.m_bVideoTooltip != 0;
    play.monitorIndex = p.m_nMonitorIndex > 0 ? p.m_nMonitorIndex : 1;
    play.floatOtherVideo = p.m_bFloatOtherVideo != 0;
    play.codecSettings = CodecSettings(p);
    if (FrameBars* bars = frame_.Bars()) {
        for (int i = 0; i < CRVideoBar::kBarCount; ++i) {
            CRVideoBar* bar = bars->VideoBars()[static_cast<std::size_t>(i)];
            if (!bar) continue;
            bars_[static_cast<std::size_t>(i)] = bar;
            VideoViewSeams seams;
            seams.sendViewRequest = [this](DWORD member) {
                CSysParam& sp = frame_.Context().param;
                video::ViewRequest r;
                r.width = sp.m_szVideo.cx;
                r.height = sp.m_szVideo.cy;
                r.codec = sp.m_nVideoCompressionStyle;
                r.fps = sp.m_nVideoFPS;
                r.quality = sp.m_nVideoQuality;
                // Behind a proxy nobody can reach the listen port: both stay 0.
                if (frame_.Context().hub.Session().proxyType == 0) {
                    r.ip = sp.m_Me.privateAddress;
                    r.port = static_cast<WORD>(sp.m_nListenPort);
                }
                const auto body = video::BuildViewRequestBody(r);
                frame_.Context().hub.SendPeerToUser(member, video::kViewRequestWord, body.data(),
                                                    static_cast<int>(body.size()));
                MarkViewed(member, true);
                ProbeViewedMember(member);
            };
            seams.sendViewStop = [this](DWORD member) {
                frame_.Context().hub.SendPeerToUser(member, video::kViewStopWord);
                transport_->RemoveUdpPeer(member);
                MarkViewed(member, false);
            };
            seams.removeMonitored = [this](DWORD member) { RemoveMonitoredUser(member); };
            seams.frameMinimised = [this] { return frame_.isMinimized(); };
            seams.floatBar = [this](CRVideoBar& b, QSize size) {
                if (size.isEmpty()) {
                    b.setFloating(false);
                } else {
                    b.setFloating(true);
                    b.resize(size);
                }
            };
            seams.floatVideoBars = [this](bool saveState) {
                if (VideoArrangementController* a = frame_.Arrangement())
                    a->FloatVideoBars(saveState);
            };
            seams.enableBarDocking = [this] {
                if (VideoArrangementController* a = frame_.Arrangement()) a->EnableBarDocking();
            };
            play_[static_cast<std::size_t>(i)] = std::make_unique<CVideoPlayWnd>(*bar, play, seams);
            CVideoPlayWnd* wnd = play_[static_cast<std::size_t>(i)].get();
            bar->SetCloseHandler([this, wnd](CRVideoBar&) {
                const DWORD member = wnd->SourceId();
                wnd->StopView();
                if (member != 0) RemoveMonitoredUser(member);
            });
        }
    }

    ClassSeams& seams = frame_.Control().Seams();
    seams.cameraCasting = [this] { return camera_ && camera_->IsCasting(); };
    seams.stopCameraCast = [this] {
        if (camera_) camera_->StopCast();
        UpdateOwnFlag();
    };
    seams.videoCastCommand = [this] { OnVideoCast(); };
    seams.openCamera = [this] { return camera_ && camera_->OpenDevice(FALSE); };
    seams.closeCamera = [this] {
        if (camera_) camera_->CloseDevice(FALSE);
    };
    seams.closeAllRemoteVideos = [this] { CloseAllRemoteVideos(); };
    seams.closeRemoteVideoOf = [this](DWORD member) { return CloseRemoteVideoOf(member); };
    seams.monitoredVideo = [this](DWORD member, bool add) {
        if (add)
            AddMonitoredUser(member);
        else
            RemoveMonitoredUser(member);
    };
    seams.clearMonitoredUsers = [this] { ClearMonitoredUsers(); };
    seams.viewRemoteVideo = [this](DWORD member, bool sendRequest, bool rotation) {
        CVideoPlayWnd* w = GetVideoWindowForUser(member, 0);
        if (!w) return false;
        w->StartView(member, sendRequest ? TRUE : FALSE);
        w->SetRotation(rotation);
        return true;
    };
    seams.remoteVideoShown = [this](DWORD member) { return FindVideoBarByUser(member) != nullptr; };
    FillArrangementSeams();
    frame_.SetVideoPlayTimeHook([this](int ms) { SetPlayTime(ms); });
    created_ = true;
    {
        std::unique_lock whole(playLock_);
        playing_ = true;
    }
    RefreshBarOrder();
    orderTimer_ = std::make_unique<QTimer>();
    orderTimer_->setInterval(kBarOrderRefreshMs);
    QObject::connect(orderTimer_.get(), &QTimer::timeout, [this] { RefreshBarOrder(); });
    orderTimer_->start();
}

void FrameVideoPart::ProbeViewedMember(DWORD member) {
    DWORD ip = 0;
    WORD port = 0;
    if (!transport_->AddUdpPeer(member, &ip, &port)) return;
    probes_.Add(member);
}

void FrameVideoPart::OnClose() {
    probes_.Stop();
    if (!created_) return;
    created_ = false;
    orderTimer_.reset();
    frame_.SetVideoPlayTimeHook({});
    if (camera_) camera_->CloseDevice(TRUE);
    // The bars outlive this part: their close buttons no longer reach the play windows.
    for (CRVideoBar* bar : bars_)
        if (bar) bar->SetCloseHandler({});
    std::unique_lock whole(playLock_);
    playing_ = false;
    for (auto& w : play_)
        w.reset();  // stops each view and joins its decode thread
}

CVideoPlayWnd* FrameVideoPart::PlayWindow(int i) const {
    if (i < 0 || i >= CRVideoBar::kBarCount) return nullptr;
    return play_[static_cast<std::size_t>(i)].get();
}

std::vector<DWORD> FrameVideoPart::AllOtherMembers() const {
    const CSysParam& p = frame_.Context().param;
    std::vector<DWORD> ids;
    auto lock = p.m_UserList.Lock();
    for (int i = 0; i < p.m_UserList.GetSize(); ++i)
        if (const USER_RECORD* r = p.m_UserList.GetAt(i); r && r->id != p.m_Me.id)
            ids.push_back(r->id);
    return ids;
}

void FrameVideoPart::MarkViewed(DWORD member, bool viewed) {
    CSysParam& p = frame_.Context().param;
    {
        auto lock = p.m_UserList.Lock();
        USER_RECORD* r = p.m_UserList.FindUser(member);
        if (!r) return;
        r->viewedMark = viewed ? 1 : 0;
    }
    const ClassSeams& seams = frame_.Control().Seams();
    if (seams.membersUpdated) seams.membersUpdated({member});
}

CVideoPlayWnd* FrameVideoPart::PlayWindowOf(const CRVideoBar& bar) const {
    for (std::size_t i = 0; i < bars_.size(); ++i)
        if (bars_[i] == &bar) return play_[i].get();
    return nullptr;
}

// The frame's arrangements act on the play windows and the own camera, which live here.
void FrameVideoPart::FillArrangementSeams() {
    VideoArrangementController* arrangement = frame_.Arrangement();
    if (!arrangement) return;
    VideoArrangementController::Seams& s = arrangement->PlaySeams();
    s.ownVideoOpen = [this] { return camera_ && camera_->IsDeviceOpen(); };
    s.ownVideoPreferredSize = [this] { return camera_ ? camera_->GetPreferredSize() : QSize(); };
    s.isFitToWindow = [this](CRVideoBar& bar) {
        const CVideoPlayWnd* w = PlayWindowOf(bar);
        return w && w->Fit();
    };
    s.isOriginalZoom = [this](CRVideoBar& bar) {
        const CVideoPlayWnd* w = PlayWindowOf(bar);
        return !w || w->Zoom() == 100;
    };
    s.isPlayFullScreen = [this](CRVideoBar& bar) {
        const CVideoPlayWnd* w = PlayWindowOf(bar);
        return w && w->IsFullScreen();
    };
    s.setPlayFullScreen = [this](CRVideoBar& bar, bool on) {
        CVideoPlayWnd* w = PlayWindowOf(bar);
        if (w && w->IsFullScreen() != on) w->ToggleFullScreen();
    };
    s.playCommand = [this](CRVideoBar& bar, UINT command) {
        if (CVideoPlayWnd* w = PlayWindowOf(bar)) w->OnCommand(static_cast<int>(command));
    };
}

void FrameVideoPart::UpdateOwnFlag() {
    CSysParam& p = frame_.Context().param;
    const bool casting = camera_ && camera_->IsCasting();
    if (((p.m_Me.flags & kUserFlagVideoCasting) != 0) != casting)
        frame_.Context().hub.SetUserFlag(p.m_Me.id, kUserFlagVideoCasting, casting ? TRUE : FALSE);
    frame_.Commands().SetPressed(panecmd::kCastVideo, casting);
}

// The button's rules: admin mode, the teacher side in the classroom or the speaker, and an
// assistant needs the video power while a teacher is present. A refusal leaves the button as
// the cast is.
bool FrameVideoPart::VideoCastButtonAllowed() {
    const CSysParam& p = frame_.Context().param;
    const bool casting = camera_ && (camera_->IsCasting() || camera_->IsCastOpen());
    auto refuse = [&](const char* text) {
        frame_.Commands().SetPressed(panecmd::kCastVideo, casting);
        LangMessageBox(&frame_, text, "Information", MB_OK | MB_ICONINFORMATION);
        return false;
    };
    if (!p.m_bAdminMode) return refuse("You can't use this function on the no adminmode!");
    const bool inCharge = (p.m_Me.flags & kUserFlagInCharge) != 0;
    const bool inClassroom = (p.m_Me.flags & kUserFlagInClassroom) != 0;
    if (!((inClassroom && p.IsTeacherSide()) || inCharge))
        return refuse("You are not the speaker!");
    if (casting) return true;
    if (p.m_Me.role == kRoleAssistant && p.m_Teacher.id != 0 &&
        !(p.m_dwPowers & power::kCastVideo)) {
        frame_.Commands().SetPressed(panecmd::kCastVideo, false);
        if (LangMessageBox(&frame_,
                           "You have no video cast control power, would you like ask for it?",
                           "Information", MB_YESNO | MB_ICONQUESTION) == IDYES) {
            frame_.Control().RequestPower(power::kCastVideo);
            LangMessageBox(&frame_,
                           "Your request has been sended to the teacher!please wait for the "
                           "teacher authonize!",
                           "Information", MB_OK | MB_ICONINFORMATION);
        }
        return false;
    }
    if (p.m_Me.role == kRoleStudent && !inCharge) return refuse("You aren't the speaker!");
    return true;
}

void FrameVideoPart::OnVideoCast() {
    if (!camera_) return;
    if (camera_->IsCasting() || camera_->IsCastOpen()) {
        camera_->StopCast();
    } else if (!camera_->StartCastToUsers(AllOtherMembers())) {
        const char* text =
            camera_->IsSuspended() ? "ban view vide" : "Failed to initialize the video device!";
        LangMessageBox(&frame_, text, "Error", MB_OK | MB_ICONINFORMATION);
    }
    UpdateOwnFlag();
}

bool FrameVideoPart::OnCommand(int id) {
    if (!camera_) return false;
    if (id == static_cast<int>(panecmd::kCastVideo)) {
        if (VideoCastButtonAllowed()) OnVideoCast();
        return true;
    }
    if (id == static_cast<int>(panecmd::kPreviewVideo)) {
        if (camera_->IsDeviceOpen()) {
            camera_->CloseDevice(TRUE);
            UpdateOwnFlag();
        } else if (!camera_->OpenDevice(FALSE)) {
            // No camera (or one that will not open): said, as when a cast cannot start,
            // rather than a button that does nothing.
            LangMessageBox(&frame_, "Failed to initialize the video device!", "Error",
                           MB_OK | MB_ICONINFORMATION);
        }
        frame_.Commands().SetPressed(panecmd::kPreviewVideo, camera_->IsDeviceOpen() != FALSE);
        return true;
    }
    if (id == kCmdBanView) {
        camera_->ToggleSuspend();
        UpdateOwnFlag();
        frame_.Commands().SetPressed(kCmdBanView, camera_->IsSuspended() != FALSE);
        return true;
    }
    return false;
}

bool FrameVideoPart::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == kFloatVideoBarMessage) {
        auto* bar = reinterpret_cast<CRVideoBar*>(wParam);
        if (std::find(bars_.begin(), bars_.end(), bar) == bars_.end() || !bar->isHidden())
            return true;
        bar->setFloating(true);
        bar->resize(kFloatingBarWidth, kFloatingBarHeight);
        const QRect screen = frame_.screen() ? frame_.screen()->geometry() : QRect(0, 0, 1024, 768);
        bar->move(screen.width() - 300, 50);
        bar->show();
        return true;
    }
    if (message == kRgb24RequestMessage) {
        LangMessageBox(&frame_, "Please set video format to RGB24!", "information",
                       MB_OK | MB_ICONINFORMATION);
        RunVideoSettings(true, false);
        return true;
    }
    return false;
}

void FrameVideoPart::OnServerEvent(WPARAM wParam, LPARAM lParam) {
    const WORD code = static_cast<WORD>(wParam & 0xFFFF);
    if (!lParam || !camera_) return;
    const auto* member = reinterpret_cast<const USER_RECORD*>(lParam);
    if (code == ServerMessageHandler::kEventMemberJoined) {
        // A newcomer sees my class cast too.
        if (camera_->IsCastOpen()) camera_->AddReceiver(member->id);
    } else if (code == ServerMessageHandler::kEventMemberLeaving) {
        camera_->RemoveReceiver(member->id);
        UpdateOwnFlag();
    }
}

void FrameVideoPart::RunVideoSettings(bool formatDialog, bool sourceDialog) {
    const CSysParam& p = frame_.Context().param;
    CVideoSettingDlg dlg(p.m_szVideo.cx > 0 ? p.m_szVideo.cx : 176,
                         p.m_szVideo.cy > 0 ? p.m_szVideo.cy : 144, p.m_nVideoDriver, &frame_);
    dlg.m_bFormatDlg = formatDialog;
    dlg.m_bSourceDlg = sourceDialog;
    dlg.OpenPreview();
    dlg.exec();
}

// ---- the monitored list and the bars ----

void FrameVideoPart::AddMonitoredUser(DWORD member) {
    std::lock_guard<std::mutex> guard(lock_);
    if (std::find(monitored_.begin(), monitored_.end(), member) == monitored_.end())
        monitored_.push_back(member);
}

void FrameVideoPart::RemoveMonitoredUser(DWORD member) {
    std::lock_guard<std::mutex> guard(lock_);
    monitored_.erase(std::remove(monitored_.begin(), monitored_.end(), member), monitored_.end());
}

bool FrameVideoPart::IsMonitored(DWORD member) const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::find(monitored_.begin(), monitored_.end(), member) != monitored_.end();
}

void FrameVideoPart::ClearMonitoredUsers() {
    std::lock_guard<std::mutex> guard(lock_);
    monitored_.clear();
}

CRVideoBar* FrameVideoPart::FindVideoBarByUser(DWORD member) const {
    for (std::size_t i = 0; i < play_.size(); ++i)
        if (play_[i] && play_[i]->SourceId() == member && play_[i]->IsActive()) return bars_[i];
    return nullptr;
}

void FrameVideoPart::RefreshBarOrder() {
    std::array<int, 8> order{};
    std::vector<std::pair<std::pair<int, int>, int>> ranked;  // ((group, top), index)
    for (int i = 0; i < CRVideoBar::kBarCount; ++i) {
        CRVideoBar* bar = bars_[static_cast<std::size_t>(i)];
        int group = 2;
        int top = 0;
        if (bar && bar->isVisible()) {
            group = bar->isFloating() ? 1 : 0;
            top = bar->mapToGlobal(QPoint(0, 0)).y();
        }
        ranked.push_back({{group, group == 2 ? i : top}, i});
    }
    // Ties keep the earlier bar.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < ranked.size(); ++k)
        order[k] = ranked[k].second;
    std::lock_guard<std::mutex> guard(lock_);
    barOrder_ = order;
}

CVideoPlayWnd* FrameVideoPart::GetVideoWindowForUser(DWORD member, int stream) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& w : play_)
        if (w && w->IsActive() && w->SourceId() == member && w->Stream() == stream) return w.get();
    for (int k : barOrder_) {
        const std::size_t i = static_cast<std::size_t>(k);
        CVideoPlayWnd* w = play_[i].get();
        if (!w || w->IsActive()) continue;
        w->SetSource(TRUE, member, stream);
        CRVideoBar* bar = bars_[i];
        QMetaObject::invokeMethod(
            bar,
            [this, bar, member] {
                const auto record = frame_.Context().param.m_UserList.CopyUser(member);
                const QString name =
                    record ? QString::fromUtf8(record->displayName) : LangQString("Video");
                bar->ShowVideo(member, name);
                if (bar->isHidden())
                    OnMessage(kFloatVideoBarMessage, reinterpret_cast<WPARAM>(bar), 0);
            },
            Qt::QueuedConnection);
        return w;
    }
    return nullptr;
}

bool FrameVideoPart::CloseRemoteVideoOf(DWORD member) {
    bool any = false;
    for (std::size_t i = 0; i < play_.size(); ++i) {
        if (play_[i] && play_[i]->IsActive() && play_[i]->SourceId() == member) {
            play_[i]->StopView();
            any = true;
        }
    }
    return any;
}

void FrameVideoPart::CloseAllRemoteVideos() {
    for (auto& w : play_)
        if (w && w->IsActive()) w->StopView();
}

void FrameVideoPart::SetPlayTime(int ms) {
    std::shared_lock played(playLock_);
    if (!playing_) return;
    for (auto& w : play_)
        if (w && w->IsActive()) w->SetPlayTime(ms);
}

// ---- peer commands ----

void FrameVideoPart::OnPeerVideo(const PeerCommand& c) {
    // Replayed video (sender 0) plays whoever is monitored; live video only from monitored
    // members.
    if (c.sender != PeerCommandDispatcher::kReplayedSender && !IsMonitored(c.sender)) return;
    std::shared_lock played(playLock_);
    if (!playing_) return;
    CVideoPlayWnd* w = GetVideoWindowForUser(c.sender, c.subCode >> 4);
    if (!w) return;
    w->PutFrame(c.body, c.length, c.sender);
}

void FrameVideoPart::OnCastNotice(const PeerCommand& c) {
    if (c.subCode == 1) {
        AddMonitoredUser(c.sender);
        return;
    }
    CloseRemoteVideoOf(c.sender);
    RemoveMonitoredUser(c.sender);
}

void FrameVideoPart::OnView(const PeerCommand& c) {
    CSysParam& p = frame_.Context().param;
    CNetHub& hub = frame_.Context().hub;
    if (c.subCode == 1) {
        if (!camera_) return;
        const auto request =
            video::ParseViewRequest({c.body, static_cast<std::size_t>(std::max(c.length, 0))});
        if (!request) return;  // short requests are dropped
        // The address is used for a direct link only when it is the requester's own.
        const auto record = p.m_UserList.CopyUser(c.sender);
        const bool own =
            record && request->ip != 0 &&
            (request->ip == record->publicAddress || request->ip == record->privateAddress);
        camera_->SetViewerAddress(own ? request->ip : 0, own ? request->port : 0);
        // The teacher side's request in admin mode is served directly (the dispatch says
        // whether the sender is proven to be on the teacher side).
        const bool direct = p.m_bAdminMode && c.senderTeacherSide && !camera_->IsCastOpen();
        const BOOL ok =
            direct ? camera_->StartCastToUser(c.sender) : camera_->StartCastViaServer(c.sender);
        if (ok) {
            if (p.m_nKeyFrameNum > 3) camera_->KeyFrameSoon(3);
        } else {
            hub.SendPeerToUser(c.sender, camera_->IsSuspended() ? video::kViewBannedWord
                                                                : video::kViewRefusedWord);
        }
    } else if (c.subCode == 0) {
        if (camera_) camera_->RemoveReceiver(c.sender);
    } else if (c.subCode == 2 || c.subCode == 3) {
        RemoveMonitoredUser(c.sender);
        CloseRemoteVideoOf(c.sender);
    }
    // "... stop viewing my video" only while nobody else is served by the same cast.
    const bool quietStop = c.subCode == 0 && (p.m_bAdminMode || (camera_ && camera_->IsCastOpen()));
    if (!quietStop)
        frame_.Control().ShowClassEvent(class_event::kVideoView, c.sender,
                                        {static_cast<BYTE>(c.subCode), 0, 0, 0});
    UpdateOwnFlag();
}

void FrameVideoPart::OnAllowVideo(const PeerCommand& c) {
    CSysParam& p = frame_.Context().param;
    if (c.subCode == 2 || c.subCode == 3) {
        frame_.Control().ShowClassEvent(class_event::kVideoCast, c.sender,
                                        {static_cast<BYTE>(c.subCode), 0, 0, 0});
        RemoveMonitoredUser(c.sender);
        CloseRemoteVideoOf(c.sender);
        return;
    }
    frame_.Control().ShowClassEvent(class_event::kVideoCast, p.m_Me.id,
                                    {static_cast<BYTE>(c.subCode), 0, 0, 0});
    if (!camera_) return;
    if (c.subCode == 1) {
        camera_->StopCast();
        if (!camera_->StartCastToUsers(AllOtherMembers())) {
            frame_.Context().hub.SendPeerToUser(c.sender, camera_->IsSuspended()
                                                              ? video::kAllowVideoBannedWord
                                                              : video::kAllowVideoFailedWord);
            frame_.Context().hub.SetUserFlag(p.m_Me.id, kUserFlagVideoCasting, FALSE);
        }
    } else if (c.subCode == 0) {
        camera_->StopCast();
    }
    UpdateOwnFlag();
}
