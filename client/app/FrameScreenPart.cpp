#include "app/FrameScreenPart.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QSaveFile>
#include <QStringList>

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/PeerCommandDispatcher.h"
#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "net/ServerMessageHandler.h"
#include "panes/CAutoBarDlg.h"
#include "panes/CKelvandriumView.h"
#include "platform/DialogService.h"
#include "protocol/UserRecord.h"
#include "screen/CCastPanelDlg.h"
#include "screen/CScreenPenWnd.h"
#include "screen/CScreenWnd.h"
#include "screen/CSelectProgramDlg.h"
#include "screen/HubScreenTransport.h"
#include "screen/RemoteInput.h"
#include "screen/ScreenMessages.h"
#include "screen/ScreenPenLayer.h"
#include "screen/X11Desktop.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"

using namespace screen;

namespace {

constexpr char kScreenCaption[] = "Information";
constexpr DWORD kEndTutoringWord = 0x01341A01;
constexpr int kAfterTutoringMs = 300;
// Allow video withdrawn (peer command 15, sub-code 0): the member stops casting his camera.
constexpr DWORD kStopVideoWord = 0x01240F00;

// A source without a display: nothing to grab.
class NoScreenSource : public ScreenSource {
  public:
    QRect ScreenRect() override { return QRect(0, 0, 1, 1); }
    bool Pointer(QPoint*) override { return false; }
    bool InFront(DesktopWindow) override { return false; }
    QRect WindowRect(DesktopWindow) override { return {}; }
    QImage Grab(const QRect&) override { return {}; }
};

// The place of a widget on the X screen the desktop shares, in that screen's pixels; nothing
// when the widget is not a window of that screen (a platform plugin other than "xcb" keeps its
// windows elsewhere, the offscreen one in memory, so its coordinates mean nothing there).
std::optional<QRect> RectOnXScreen(const QWidget* widget) {
    if (!widget || !widget->isVisible()) return std::nullopt;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    const qreal ratio = widget->devicePixelRatioF();
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    const QRect rect(qRound(origin.x() * ratio), qRound(origin.y() * ratio),
                     qRound(widget->width() * ratio), qRound(widget->height() * ratio));
    if (rect.isEmpty()) return std::nullopt;
    return rect;
}

// The caster's own display connection, kept with its source.
class OwnedDesktopSource : public DesktopScreenSource {
  public:
    explicit OwnedDesktopSource(std::unique_ptr<X11Desktop> d)
        : DesktopScreenSource(*d), desktop_(std::move(d)) {}

  private:
    std::unique_ptr<X11Desktop> desktop_;
};

}  // namespace

ScreenDevices ScreenDevices::Real() {
    ScreenDevices d;
    d.desktop = [] { return X11Desktop::Open(); };
    d.source = []() -> std::unique_ptr<ScreenSource> {
        auto desktop = X11Desktop::Open();
        if (!desktop) return nullptr;
        return std::make_unique<OwnedDesktopSource>(std::move(desktop));
    };
    d.injector = [] { return OpenXTestInjector(); };
    d.selectProgram = [](QWidget* owner, X11Desktop* desktop) -> DesktopWindow {
        std::vector<DesktopWindowInfo> windows;
        if (desktop) windows = desktop->TopLevelWindows(owner ? owner->winId() : 0);
        CSelectProgramDlg dlg(std::move(windows), owner);
        return dlg.exec() == QDialog::Accepted ? dlg.Result() : 0;
    };
    return d;
}

FrameScreenPart::FrameScreenPart(CMainFrame& frame, ScreenDevices devices)
    : frame_(frame),
      devices_(std::move(devices)),
      board_(std::make_unique<ScreenPenLayer>()),
      probes_(frame.Context().hub.Udp()) {}

FrameScreenPart::~FrameScreenPart() {
    OnClose();
    // The frame, its dispatcher and the screen window outlive this part: nothing of theirs
    // may call back into it.
    *alive_ = false;
    DropWatchedPeer();
    probes_.Stop();
    if (!screen_) return;
    PeerCommandDispatcher& d = frame_.Dispatcher();
    for (BYTE command : {kPeerFrame, kPeerCursor, kPeerRemoteInput, kPeerAnnotation})
        d.SetHandler(command, {});
    d.SetRemoteController({});
    screen_->SetAnnotationLayer(nullptr);
    screen_->SetInputSink({});
    screen_->SetCommandSink({});
    screen_->SetWatchHooks({}, {});
    if (CKelvandriumView* view = frame_.MainView()) view->SetRemoteInput({}, {});
    ClassSeams& seams = frame_.Control().Seams();
    seams.castPanelOpen = {};
    seams.destroyCastPanel = {};
    seams.castPanelAddViewer = {};
    seams.castPanelSoleViewer = {};
    seams.resetScreenWindow = {};
    seams.requestFullScreenFrame = {};
}

void FrameScreenPart::OnCreate() {
    ClientContext& context = frame_.Context();
    CSysParam& p = context.param;
    if (devices_.desktop) desktop_ = devices_.desktop();
    if (devices_.source) source_ = devices_.source();
    if (!source_) source_ = std::make_unique<NoScreenSource>();
    if (devices_.injector) injector_ = devices_.injector();
    transport_ = std::make_unique<HubScreenTransport>(context.hub);
    transport_->SetRecorder([this](DWORD tag, std::span<const BYTE> body) {
        if (frame_.Recording()) frame_.WriteRecord(tag, body.data(), static_cast<int>(body.size()));
    });
    ScreenCastOptions options;
    options.blockByBlock = p.m_bSendScrBlockByBlock != 0;
    options.bandwidthKbps = p.m_nScrBandWidth;
    caster_ = std::make_unique<CScreenCaster>(*source_, *transport_, options);

    const QSize local = desktop_ ? desktop_->ScreenRect().size() : QSize(1024, 768);
    screen_ = new CScreenWnd(nullptr, local);
    screen_->setObjectName("ScreenWindow");
    screen_->SetInputSink([this](BYTE kind, const WireMsg& msg) { SendRemoteInput(kind, msg); });
    screen_->SetCommandSink([this](UINT id) { frame_.OnCommand(static_cast<int>(id)); });
    // Controlling a member: the auto-hiding strip with his name (stop only for the member in
    // charge); gone when control ends.
    screen_->SetWatchHooks(
        [this](DWORD member) {
            CSysParam& p = frame_.Context().param;
            QString name;
            USER_RECORD watched{};
            {
                auto lock = p.m_UserList.Lock();
                const USER_RECORD* u = p.m_UserList.FindUser(member);
                if (!u) return;
                name = QString::fromUtf8(u->loginName);
                watched = *u;
            }
            AddWatchedPeer(watched);
            const bool created = strip_ != nullptr;
            if (!strip_) {
                strip_ = new CAutoBarDlg(screen_);
                strip_->SetCommandSink([this](UINT id) { frame_.OnCommand(static_cast<int>(id)); });
            }
            strip_->SetStopAllowed(p.IsInCharge() ? TRUE : FALSE);
            strip_->SetTitle(name);
            if (!created) strip_->Create();
            strip_->show();
        },
        [this] {
            DropWatchedPeer();
            if (strip_) strip_->deleteLater();
            strip_ = nullptr;
        });
    if (CKelvandriumView* view = frame_.MainView()) {
        view->SetScreenWindow(screen_);
        view->SetRemoteInput([this](const QKeyEvent& key) { screen_->SendKey(key); },
                             [this] { return screen_->Controlling(); });
        view->SetScreenFullView([this](bool full) { screen_->SetFullScreen(full); });
    }

    PeerCommandDispatcher& d = frame_.Dispatcher();
    d.SetHandler(kPeerFrame, [this](const PeerCommand& c) { OnPeerFrame(c); });
    d.SetHandler(kPeerCursor, [this](const PeerCommand& c) {
        if (c.body && c.length > 0 && AcceptsFrameFrom(c))
            screen_->OnCursorData({c.body, static_cast<std::size_t>(c.length)});
    });
    // Remote input drives this computer: the gate lets it through only from the member the
    // panel gave control (both asked on the interface thread).
    d.SetRemoteController([this]() -> DWORD {
        return panel_ ? panel_->Controller() : PeerCommandDispatcher::kNobody;
    });
    d.SetHandler(kPeerRemoteInput, [this](const PeerCommand& c) {
        if (panel_ && c.body && c.length > 0)
            panel_->OnRemoteInput({c.body, static_cast<std::size_t>(c.length)});
    });
    // Annotations count only from the member whose screen this page shows (or a replay);
    // only those are recorded.
    screen_->SetAnnotationLayer(board_.get());
    d.SetRecordedByHandler(kPeerAnnotation);
    d.SetHandler(kPeerAnnotation, [this](const PeerCommand& c) {
        if (!c.body || c.length <= 0 || !AcceptsFrameFrom(c)) return;
        screen_->OnBoardData({c.body, static_cast<std::size_t>(c.length)});
        ++boardCommands_;
        if (frame_.Recording()) frame_.WriteRecord(kRecordAnnotation, c.body, c.length);
    });

    ClassSeams& seams = frame_.Control().Seams();
    seams.castPanelOpen = [this] { return CastPanelOpen(); };
    seams.destroyCastPanel = [this] { CloseCastPanel(); };
    seams.castPanelAddViewer = [this](DWORD member) {
        if (panel_) panel_->AddViewer(member);
    };
    seams.castPanelSoleViewer = [this]() -> DWORD {
        // Only a tutoring panel has a sole viewer: a broadcast or a shared program that
        // happens to reach one other member ends by its own buttons, not when he leaves.
        if (!panel_ || !panel_->Casting() || !panel_->SingleViewer() ||
            panel_->Targets().size() != 1)
            return CCastPanelDlg::kNoMember;
        return panel_->Targets().front();
    };
    seams.resetScreenWindow = [this] { ResetScreenWindow(); };
    seams.requestFullScreenFrame = [this](int captures) {
        if (caster_) caster_->RequestFullFrame(captures);
    };
}

void FrameScreenPart::AddWatchedPeer(const USER_RECORD& member) {
    DropWatchedPeer();
    CUDPCastSocket& udp = frame_.Context().hub.Udp();
    udp.AddUser(MakeUserTable(member));
    watchedPeer_ = member.id;
    // The probe waits seconds for his answer: it runs on the queue's thread, after a probe of
    // the member watched before has ended, and the interface thread waits for neither.
    probes_.Add(member.id);
}

void FrameScreenPart::DropWatchedPeer() {
    if (watchedPeer_ == CCastPanelDlg::kNoMember) return;
    frame_.Context().hub.Udp().DeleteUser(watchedPeer_);
    watchedPeer_ = CCastPanelDlg::kNoMember;
}

void FrameScreenPart::ResetScreenWindow() {
    screen_->Reset();
    screen_->ClearPicture();
}

void FrameScreenPart::OnServerEvent(WPARAM wParam, LPARAM) {
    // Back in a classroom (after a lost link too): a broadcast seen before ended while its
    // stop notice could not come, so its last picture is not left standing.
    if ((wParam & 0xFFFF) != ServerMessageHandler::kEventEntered) return;
    if (frame_.CurrentMainPage() != CMainFrame::kPageScreen) return;
    ResetScreenWindow();
    frame_.ShowMainPage(0x10000 | CMainFrame::kPageWhiteboard);
}

void FrameScreenPart::OnClose() {
    CloseCastPanel();
    if (caster_) caster_->Stop();
}

void FrameScreenPart::RaiseSharedWindow() {
    if (!panel_ || !desktop_ || panel_->SharedWindow() == 0) return;
    desktop_->Activate(panel_->SharedWindow());
}

void FrameScreenPart::ReleaseRemoteInput() {
    if (panel_) panel_->ReleaseHeldInput();
}

std::optional<QRect> FrameScreenPart::MainViewOnXScreen() const {
    return RectOnXScreen(frame_.MainView());
}

bool FrameScreenPart::CastPanelOpen() const {
    return panel_ && panel_->Casting();
}

void FrameScreenPart::ReleaseButtons() {
    frame_.Commands().SetPressed(kCmdCastScreen, false);
    frame_.Commands().SetPressed(kCmdCastProgram, false);
}

void FrameScreenPart::CloseCastPanel() {
    if (!panel_) return;
    std::unique_ptr<CCastPanelDlg> panel = std::move(panel_);
    panel->End();
    frame_.HoldLocalDevices(FALSE);
}

bool FrameScreenPart::OnCommand(int id) {
    tutorUser_ = frame_.Context().param.m_nTutorUser;
    switch (id) {
        case kCmdCastScreen:
            OnScreenCast();
            return true;
        case kCmdCastProgram:
            OnShareProgram();
            return true;
        case kCmdScreenFit:
            screen_->ToggleFitToWindow();
            return true;
        case kCmdStopScreenView:
            // Ends the tutoring (the member is told) before the window forgets him.
            if (stopTutor_) stopTutor_();
            screen_->Reset();
            frame_.ShowMainPage(CMainFrame::kPageWhiteboard);
            return true;
        default:
            return false;
    }
}

// ---- the two broadcast commands ----

void FrameScreenPart::OnScreenCast() {
    ClientContext& context = frame_.Context();
    CSysParam& p = context.param;
    QWidget* owner = &frame_;
    const auto release = [this] { ReleaseButtons(); };
    if (!p.IsTeacherSide() && !p.IsInCharge()) {
        LangMessageBox(owner, "You aren't the speaker!", kScreenCaption, MB_OK);
        release();
        return;
    }
    if (!(p.m_Me.flags & kUserFlagInClassroom)) {
        release();
        return;
    }
    const bool assistantPresent = p.m_Assistant.id != 0;
    if (p.m_Me.role == kRoleTeacher && (p.m_dwPowers & power::kCastScreen) && assistantPresent) {
        if (LangMessageBox(owner,
                           "The power of screen cast has given to assistant!Would you like to "
                           "back the power?",
                           kScreenCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            release();
            return;
        }
        p.m_dwPowers &= ~power::kCastScreen;
        frame_.Control().ReturnPower(p.m_Assistant.id);
    } else if (p.m_Me.role == kRoleAssistant && !(p.m_dwPowers & power::kCastScreen) &&
               p.m_Teacher.id != 0) {
        if (LangMessageBox(owner, "You have no screen cast power, would you like ask for it?",
                           kScreenCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            frame_.Control().RequestPower(power::kCastScreen);
            LangMessageBox(owner,
                           "Your request has been sended to the teacher! please wait for the "
                           "teacher authonize!",
                           kScreenCaption, MB_OK);
        }
        release();
        return;
    }
    {
        auto lock = p.m_UserList.Lock();
        for (int i = 0; i < p.m_UserList.GetSize(); ++i) {
            const USER_RECORD* u = p.m_UserList.GetAt(i);
            if (u && u->id != p.m_Me.id && (u->flags & kUserFlagScreenCastAllowed)) {
                release();
                LangMessageBox(owner,
                               "There are another broadcasting his screen or be remote "
                               "controled!",
                               kScreenCaption, MB_OK);
                return;
            }
        }
    }
    ClassSeams& seams = frame_.Control().Seams();
    if (seams.playingBack && seams.playingBack() && seams.stopPlayback) seams.stopPlayback();
    if (CastPanelOpen()) {
        CloseCastPanel();
        release();
        return;
    }
    if (p.m_bScreenNoVideo) {
        // No video beside the screen: my camera stops, and the first other member found
        // casting his is told he no longer may.
        if (seams.cameraCasting && seams.cameraCasting() && seams.stopCameraCast)
            seams.stopCameraCast();
        DWORD casting = 0;
        {
            auto lock = p.m_UserList.Lock();
            for (int i = 0; i < p.m_UserList.GetSize() && casting == 0; ++i) {
                const USER_RECORD* u = p.m_UserList.GetAt(i);
                if (u && u->id != p.m_Me.id && (u->flags & kUserFlagVideoCasting)) casting = u->id;
            }
        }
        if (casting != 0) {
            context.hub.SetUserFlag(casting, kUserFlagVideoCasting, FALSE);
            context.hub.SendPeerToUser(casting, kStopVideoWord);
        }
    }
    const auto open = [this] {
        frame_.Context().param.m_nScreenCastStyle = CScreenCaster::kAreaScreen;
        if (OpenCastPanel(0))
            frame_.Commands().SetPressed(kCmdCastScreen, true);
        else
            ReleaseButtons();
    };
    if (p.m_nTutorUser == -1) {
        open();
        return;
    }
    // The tutored member stops casting to me first; the broadcast follows a moment later, on
    // a timer (the interface thread never sleeps).
    const BYTE end = 0;
    context.hub.SendPeerToUser(static_cast<DWORD>(p.m_nTutorUser), kEndTutoringWord, &end, 1);
    p.m_nTutorUser = -1;
    tutorUser_ = -1;
    QTimer::singleShot(kAfterTutoringMs, screen_,
                       [this, open, alive = std::weak_ptr<bool>(alive_)] {
                           const auto live = alive.lock();
                           if (live && *live && !CastPanelOpen()) open();
                       });
}

void FrameScreenPart::OnShareProgram() {
    CSysParam& p = frame_.Context().param;
    QWidget* owner = &frame_;
    CommandStates& states = frame_.Commands();
    if (!p.IsInCharge()) {
        LangMessageBox(owner, "You aren't the speaker!", kScreenCaption, MB_OK);
        states.SetPressed(kCmdCastProgram, false);
        return;
    }
    const bool sharingWindow = panel_ && panel_->SharedWindow() != 0;
    {
        auto lock = p.m_UserList.Lock();
        for (int i = 0; i < p.m_UserList.GetSize(); ++i) {
            const USER_RECORD* u = p.m_UserList.GetAt(i);
            if (!u || !(u->flags & kUserFlagScreenCastAllowed)) continue;
            if (u->id == p.m_Me.id && sharingWindow) continue;
            states.SetPressed(kCmdCastProgram, false);
            LangMessageBox(owner,
                           "There are another broadcasting his screen or be remote controled!",
                           kScreenCaption, MB_OK);
            return;
        }
    }
    const ClassSeams& seams = frame_.Control().Seams();
    if (seams.playingBack && seams.playingBack()) {
        LangMessageBox(owner, "In playback, can't not user this function!", kScreenCaption, MB_OK);
        states.SetPressed(kCmdCastProgram, false);
        return;
    }
    if (CastPanelOpen()) {
        CloseCastPanel();
        ReleaseButtons();
        return;
    }
    const DesktopWindow window =
        devices_.selectProgram ? devices_.selectProgram(owner, desktop_.get()) : 0;
    if (window == 0) {
        states.SetPressed(kCmdCastProgram, false);
        return;
    }
    if (desktop_) {
        // The shared program takes the main view's place, over everything (the whole desktop
        // stays where it is).
        if (const auto place = RectOnXScreen(frame_.MainView())) desktop_->Place(window, *place);
        desktop_->Activate(window);
        desktop_->SetTopmost(window, true);
    }
    p.m_nScreenCastStyle = CScreenCaster::kAreaWindow;
    if (OpenCastPanel(window)) {
        states.SetPressed(kCmdCastScreen, true);
        states.SetPressed(kCmdCastProgram, true);
    } else {
        ReleaseButtons();
    }
}

bool FrameScreenPart::OpenCastPanel(DesktopWindow window) {
    CSysParam& p = frame_.Context().param;
    std::vector<DWORD> members;
    {
        auto lock = p.m_UserList.Lock();
        for (int i = 0; i < p.m_UserList.GetSize(); ++i)
            if (const USER_RECORD* u = p.m_UserList.GetAt(i); u && u->id != p.m_Me.id)
                members.push_back(u->id);
    }
    return OpenPanel(window, members, false, 0, 0);
}

bool FrameScreenPart::OpenTutorPanel(DWORD controller, DWORD ip, UINT port) {
    frame_.Context().param.m_nScreenCastStyle = CScreenCaster::kAreaScreen;
    return OpenPanel(0, {controller}, true, ip, port);
}

bool FrameScreenPart::OpenPanel(DesktopWindow window, const std::vector<DWORD>& members,
                                bool singleViewer, DWORD viewerIp, UINT viewerPort) {
    if (panel_) CloseCastPanel();
    ClientContext& context = frame_.Context();
    CSysParam& p = context.param;
    transport_->SetMediaByUdp(p.m_Me.sendProtocol != 0);
    transport_->SetServerScreenPort(static_cast<UINT>(p.m_nServerCastPort));
    CastPanelHost host;
    host.hideMainFrame = [this] { frame_.showMinimized(); };
    host.restoreMainFrame = [this] {
        frame_.showNormal();
        frame_.activateWindow();
        frame_.ShowMainPage(CMainFrame::kPageWhiteboard);
        frame_.Context().param.m_nScreenCastStyle = -1;
    };
    host.releaseButtons = [this] { ReleaseButtons(); };
    host.endProgramShare = [this] {
        if (endShare_) endShare_();
        frame_.Context().param.m_nShareUser = -1;
    };
    host.controller = [this]() -> DWORD {
        const int share = frame_.Context().param.m_nShareUser;
        return share == -1 ? CCastPanelDlg::kNoMember : static_cast<DWORD>(share);
    };
    host.memberEndpoint = [this](DWORD member, DWORD* ip, UINT* port) {
        CSysParam& param = frame_.Context().param;
        auto lock = param.m_UserList.Lock();
        const USER_RECORD* u = param.m_UserList.FindUser(member);
        if (!u) return false;
        *ip = u->publicAddress;
        *port = static_cast<UINT>(u->publicPort);
        return true;
    };
    host.annotate = [this] {
        if (panel_) panel_->OnAnnotate();
    };
    host.grabScreen = [this](const QRect& area) {
        return source_ ? source_->Grab(area) : QImage();
    };
    host.recordAnnotation = [this](std::span<const BYTE> command) {
        if (frame_.Recording())
            frame_.WriteRecord(kRecordAnnotation, command.data(), static_cast<int>(command.size()));
    };
    panel_ = std::make_unique<CCastPanelDlg>(context.hub, *caster_, desktop_.get(), injector_.get(),
                                             std::move(host));
    if (singleViewer) panel_->SetViewerAddress(viewerIp, viewerPort);
    CastPanelSettings settings;
    settings.style = p.m_nImageCompressionStyle;
    settings.quality = p.m_nImageQuality;
    settings.fps = p.m_nImageFPS;
    // The panel ends itself (Stop, Escape, the shared window gone): it is dropped afterwards.
    panel_->SetEndedHook([this] {
        frame_.HoldLocalDevices(FALSE);
        QTimer::singleShot(0, &frame_, [this, alive = std::weak_ptr<bool>(alive_)] {
            const auto live = alive.lock();
            if (live && *live && panel_ && !panel_->Casting()) panel_.reset();
        });
    });
    if (!panel_->Create(members, !singleViewer, window, singleViewer, settings)) return false;
    // The tutor drives this computer: its own keyboard and mouse do not fight him.
    if (singleViewer) frame_.HoldLocalDevices(TRUE);
    return true;
}

// ---- received frames ----

bool FrameScreenPart::AcceptsFrameFrom(const PeerCommand& c) const {
    // A student shows the teacher side's screen (a replay and the cast computer count as
    // such); the teacher side shows each other's, and while it tutors a student only his: the
    // page shows one screen. Who sent it is the dispatch's word: the way the frame came proves
    // the sender.
    const HubSession s = frame_.Context().hub.Session();
    const bool meTeacherSide = s.myRole == kRoleTeacher || s.myRole == kRoleAssistant;
    const int tutored = tutorUser_.load();
    if (meTeacherSide && tutored != -1)
        return c.senderProven && c.sender == static_cast<DWORD>(tutored);
    return c.senderTeacherSide;
}

void FrameScreenPart::OnPeerFrame(const PeerCommand& c) {
    if (!c.body || c.length <= 0 || !AcceptsFrameFrom(c)) return;
    // The screen page is brought up by one queued call at a time, however fast frames come.
    if (!pageQueued_->exchange(true)) {
        CMainFrame* frame = &frame_;
        QMetaObject::invokeMethod(
            frame,
            [frame, queued = pageQueued_] {
                *queued = false;
                if (frame->CurrentMainPage() != CMainFrame::kPageScreen)
                    frame->ShowMainPage(0x10000 | CMainFrame::kPageScreen);
            },
            Qt::QueuedConnection);
    }
    screen_->OnScreenData({c.body, static_cast<std::size_t>(c.length)});
    ++framesShown_;
}

void FrameScreenPart::SendRemoteInput(BYTE kind, const WireMsg& msg) {
    const DWORD watched = screen_->WatchedMember();
    if (watched == 0xFFFFFFFF) return;
    const std::vector<BYTE> body = BuildInputBody(kind, msg);
    frame_.Context().hub.SendPeerToUser(watched, kRemoteInputWord, body.data(),
                                        static_cast<int>(body.size()));
}
