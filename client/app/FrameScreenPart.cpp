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
// Test runs (see StartTestDriver).
constexpr char kTestCastEnv[] = "QUORVEL_TEST_SCREEN_CAST";
constexpr char kTestStopEnv[] = "QUORVEL_TEST_SCREEN_STOP_FILE";
constexpr char kScreenShotEnv[] = "QUORVEL_TEST_SCREEN_SHOT";
constexpr char kTestAnnotateEnv[] = "QUORVEL_TEST_SCREEN_ANNOTATE_FILE";
constexpr int kScreenTestTickMs = 250;

// A test picture is written whole under its name (the test reads it meanwhile: a picture being
// written would be read half).
void SaveWhole(const QImage& picture, const QString& path) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG")) file.commit();
}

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
    : frame_(frame), devices_(std::move(devices)), board_(std::make_unique<ScreenPenLayer>()) {}

FrameScreenPart::~FrameScreenPart() {
    OnClose();
    // The frame, its dispatcher and the screen window outlive this part: nothing of theirs
    // may call back into it.
    *alive_ = false;
    DropWatchedPeer();
    if (probe_.joinable()) probe_.join();
    if (testTimer_) delete testTimer_;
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
        if (!panel_ || !panel_->Casting() || panel_->Targets().size() != 1)
            return CCastPanelDlg::kNoMember;
        return panel_->Targets().front();
    };
    seams.resetScreenWindow = [this] { ResetScreenWindow(); };
    seams.requestFullScreenFrame = [this](int captures) {
        if (caster_) caster_->RequestFullFrame(captures);
    };
    StartTestDriver();
}

// With QUORVEL_TEST_SCREEN_CAST=screen:<n> (or program:<n>:<window title>) the broadcast (or
// the sharing of that window) starts once n other members are in the classroom, and with
// QUORVEL_TEST_SCREEN_STOP_FILE it stops once that file exists. With
// QUORVEL_TEST_SCREEN_SHOT=<folder> the screen page is saved there (picture.png: the cast area as
// received; page.png: the frame) whenever new frames were drawn, and "screen: ..." lines report the
// page.
void FrameScreenPart::StartTestDriver() {
    const char* cast = std::getenv(kTestCastEnv);
    const char* shot = std::getenv(kScreenShotEnv);
    if (!cast && !shot) return;
    if (cast) {
        const QStringList parts = QString::fromUtf8(cast).split(':');
        testProgram_ = parts.value(0) == "program";
        testCastAfter_ = parts.value(1).toInt();
        testProgramTitle_ = parts.mid(2).join(':');
        if (testProgram_) {
            devices_.selectProgram = [this](QWidget*, X11Desktop* desktop) -> DesktopWindow {
                if (!desktop) return 0;
                for (const DesktopWindowInfo& w : desktop->TopLevelWindows())
                    if (w.title == testProgramTitle_) return w.window;
                return 0;
            };
        }
    }
    if (const char* stop = std::getenv(kTestStopEnv)) testStopFile_ = QString::fromUtf8(stop);
    if (const char* a = std::getenv(kTestAnnotateEnv)) testAnnotateFile_ = QString::fromUtf8(a);
    if (shot) testShotDir_ = QString::fromUtf8(shot);
    testTimer_ = new QTimer(screen_);
    QObject::connect(testTimer_, &QTimer::timeout, screen_, [this] { OnTestTick(); });
    testTimer_->start(kScreenTestTickMs);
}

void FrameScreenPart::OnTestTick() {
    CSysParam& p = frame_.Context().param;
    if (testCastAfter_ >= 0 && (p.m_Me.flags & kUserFlagInClassroom)) {
        int others = 0;
        {
            auto lock = p.m_UserList.Lock();
            for (int i = 0; i < p.m_UserList.GetSize(); ++i)
                if (const USER_RECORD* u = p.m_UserList.GetAt(i); u && u->id != p.m_Me.id) ++others;
        }
        if (others >= testCastAfter_) {
            testCastAfter_ = -1;
            frame_.OnCommand(testProgram_ ? kCmdCastProgram : kCmdCastScreen);
            testCastStarted_ = QDateTime::currentMSecsSinceEpoch();
            std::printf("screen: cast %s\n", CastPanelOpen() ? "started" : "refused");
            if (testProgram_)
                if (const auto view = RectOnXScreen(frame_.MainView()))
                    std::printf("screen: main view at %d,%d %dx%d\n", view->x(), view->y(),
                                view->width(), view->height());
            std::fflush(stdout);
        }
    }
    if (!testStopFile_.isEmpty() && testCastStarted_ > 0 && QFile::exists(testStopFile_)) {
        testStopFile_.clear();
        frame_.OnCommand(kCmdCastScreen);
        std::printf("screen: cast stopped\n");
        std::fflush(stdout);
    }
    if (!testAnnotateFile_.isEmpty() && testCastStarted_ > 0) OnTestAnnotate();
    if (!testShotDir_.isEmpty()) {
        const int board = boardCommands_.load();
        if (board != testShotBoard_) {
            testShotBoard_ = board;
            SaveWhole(board_->Board(), testShotDir_ + "/board.png");
            SaveWhole(frame_.grab().toImage(), testShotDir_ + "/page.png");
            std::printf("screen: board=%d shown=%d\n", board, screen_->AnnotationShown() ? 1 : 0);
            std::fflush(stdout);
        }
        const int frames = framesShown_.load();
        const int page = frame_.CurrentMainPage();
        const QPoint cursor = screen_->CursorPosition();
        if (frames != testShotFrames_ || page != testShotPage_ || cursor != testShotCursor_) {
            testShotFrames_ = frames;
            testShotPage_ = page;
            testShotCursor_ = cursor;
            SaveWhole(screen_->Picture(), testShotDir_ + "/picture.png");
            SaveWhole(frame_.grab().toImage(), testShotDir_ + "/page.png");
            const QSize r = screen_->RemoteSize();
            const QPoint c = screen_->CursorPosition();
            std::printf("screen: page=%d size=%dx%d frames=%d cursor=%d,%d\n", page, r.width(),
                        r.height(), frames, c.x(), c.y());
            std::fflush(stdout);
        }
    }
}

// With QUORVEL_TEST_SCREEN_ANNOTATE_FILE=<file> the caster annotates once <file> exists: the
// panel's button, then the gestures named in the file's lines ("rect x0 y0 x1 y1", "stroke x0 y0
// x1 y1", "fill x y", "text x y words", "black", "refresh", "close", "wait <file>"), one line a
// tick, each
// reported as "screen: annotate <line>".
void FrameScreenPart::OnTestAnnotate() {
    if (!panel_ || !QFile::exists(testAnnotateFile_)) return;
    if (testAnnotateLines_.isEmpty()) {
        // A new script replaces the one played.
        QFile f(testAnnotateFile_);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QString script = QString::fromUtf8(f.readAll());
        if (script == testAnnotateSeen_) return;
        testAnnotateSeen_ = script;
        testAnnotateLines_ = script.split('\n', Qt::SkipEmptyParts);
        if (!panel_->Annotating()) {
            panel_->OnAnnotate();
            std::printf("screen: annotate %s\n", panel_->Annotating() ? "opened" : "refused");
            std::fflush(stdout);
        }
        return;
    }
    CScreenPenWnd* overlay = panel_->Overlay();
    if (!overlay) return;
    const QString line = testAnnotateLines_.first();
    const QStringList w = line.split(' ', Qt::SkipEmptyParts);
    // "wait <file>": the script goes on once that file exists.
    if (w.value(0) == "wait" && !QFile::exists(w.value(1))) return;
    testAnnotateLines_.removeFirst();
    auto n = [&](int i) { return w.value(i).toInt(); };
    auto mouse = [overlay](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), QPointF(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &e);
    };
    auto drag = [&](int tool, QPoint from, QPoint to) {
        overlay->Palette()->OnCommand(static_cast<UINT>(tool));
        mouse(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= 10; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * i / 10);
        mouse(QEvent::MouseButtonRelease, to);
    };
    const QString verb = w.value(0);
    if (verb == "rect") drag(33206, {n(1), n(2)}, {n(3), n(4)});
    if (verb == "stroke") drag(33200, {n(1), n(2)}, {n(3), n(4)});
    if (verb == "fill") drag(33203, {n(1), n(2)}, {n(1), n(2)});
    if (verb == "text") {
        drag(33204, {n(1), n(2)}, {n(1), n(2)});
        if (CScreenPenEdit* edit = overlay->Edit()) {
            edit->setPlainText(w.mid(3).join(' '));
            edit->Close();
        }
    }
    if (verb == "black") overlay->Palette()->OnCommand(CScreenPenWnd::kCmdBlackBoard);
    if (verb == "refresh") overlay->Palette()->OnCommand(CScreenPenWnd::kCmdRefresh);
    if (verb == "close") overlay->Palette()->close();
    std::printf("screen: annotate %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void FrameScreenPart::AddWatchedPeer(const USER_RECORD& member) {
    DropWatchedPeer();
    CUDPCastSocket& udp = frame_.Context().hub.Udp();
    udp.AddUser(MakeUserTable(member));
    watchedPeer_ = member.id;
    // The probe waits seconds for his answer: never on the interface thread. One at a time.
    if (probe_.joinable()) probe_.join();
    probe_ = std::thread([&udp, id = member.id] { udp.CallUser(id); });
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
        case kCmdFullView:
            // The view's own full-view toggle runs first; the screen window follows it.
            QTimer::singleShot(0, screen_, [this, alive = std::weak_ptr<bool>(alive_)] {
                const auto live = alive.lock();
                if (!live || !*live) return;
                if (CKelvandriumView* view = frame_.MainView())
                    screen_->SetFullScreen(view->IsFullView());
            });
            return false;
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
