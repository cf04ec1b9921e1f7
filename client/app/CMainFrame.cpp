#include "app/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/CConnectingDlg.h"
#include "app/CSelectClassDlg.h"
#include "app/ClassroomControl.h"
#include "app/ClientApp.h"
#include "app/FramePart.h"
#include "app/PeerCommandDispatcher.h"
#include "app/UpdaterLauncher.h"
#include "bars/BarLayoutManager.h"
#include "bars/BarState.h"
#include "bars/CRVideoBar.h"
#include "bars/CZControlBarG.h"
#include "bars/FrameBars.h"
#include "bars/LayoutFiles.h"
#include "bars/VideoArrangementController.h"
#include "base/ByteOrder.h"
#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "discussion/CForumView.h"
#include "discussion/CMessageDlg.h"
#include "net/ServerMessageHandler.h"
#include "panes/CBottomView.h"
#include "panes/CKelvandriumView.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "panes/CToolBarView.h"
#include "panes/CTopView.h"
#include "panes/PaneCommands.h"
#include "platform/AppPaths.h"
#include "platform/DialogService.h"
#include "platform/HostNotice.h"
#include "platform/HotKeyGrabber.h"
#include "protocol/ServerCommands.h"
#include "protocol/UserRecord.h"
#include "shell/CCoverDlg.h"
#include "shell/CFixedSplitterWnd.h"
#include "shell/CImageComboBox.h"
#include "shell/ColorRef.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"

namespace {
// Said when a window layout file is there but cannot be used (%s: its file name).
constexpr char kDamagedLayoutText[] =
    "The window layout %s is damaged and was not used; the windows keep their places.";

// A pane that says what it will hold until its own window is there.
QWidget* MakeEmptyPane(const QString& name, QWidget* parent) {
    auto* pane = new QWidget(parent);
    pane->setObjectName(name);
    pane->setAutoFillBackground(true);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF4));
    pane->setPalette(palette);
    return pane;
}

// The program's icon, drawn here so that the program ships no picture of another.
QIcon ProgramIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2A, 0x5D, 0xB0));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    painter.setPen(QPen(Qt::white, 3.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(7, 6, 17, 17));
    painter.drawLine(QPointF(18, 19), QPointF(25, 27));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

FrameScreen FrameScreen::Primary() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return {screen->geometry(), screen->availableGeometry()};
    return {QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)};
}

CMainFrame::CMainFrame(ClientContext& context, const FrameScreen& screen, QWidget* parent)
    : QMainWindow(parent), MessageTarget(this), context_(context), screen_(screen) {
    setObjectName("CMainFrame");
    commands_ = std::make_unique<CommandStates>();
    connect(commands_.get(), &CommandStates::Changed, this,
            [this](int id) { OnCommandStateChanged(id); });
    control_ = std::make_unique<ClassroomControl>(context_, *commands_, this);
    PeerCommandDispatcher::Session session;
    session.myId = [this] { return context_.hub.Session().myId; };
    session.stopped = [] { return g_bNetStopped.load(); };
    session.adminMode = [this] { return context_.param.m_bAdminMode != 0; };
    session.teacherSide = [this] { return context_.param.IsTeacherSide() != FALSE; };
    session.serverAddress = [this] { return context_.hub.Session().serverIp; };
    session.onInterfaceThread = [this] { return QThread::currentThread() == thread(); };
    session.postToInterface = [this](std::function<void()> task) {
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
    };
    dispatcher_ = std::make_unique<PeerCommandDispatcher>(context_.param.m_UserList, session);
    RegisterPeerHandlers();
    control_->Seams().membersChanged = [this] {
        if (seatView_) seatView_->MemberList()->Rebuild();
    };
    control_->Seams().membersUpdated = [this](const std::vector<DWORD>& ids) {
        if (!seatView_) return;
        std::vector<USER_RECORD*> records;
        for (DWORD id : ids)
            if (USER_RECORD* r = context_.param.m_UserList.FindUser(id)) records.push_back(r);
        seatView_->MemberList()->UpdateMembers(records);
    };
    watchTimer_.setInterval(kWatchPeriodMs);
    selectTimer_.setInterval(kSelectDelayMs);
    connect(&watchTimer_, &QTimer::timeout, this, [this] { OnTimer(kTimerWatch); });
    connect(&selectTimer_, &QTimer::timeout, this, [this] { OnTimer(kTimerSelect); });
    connect(&autoRoundTimer_, &QTimer::timeout, this, [this] { OnTimer(kTimerAutoRound); });
}

CMainFrame::~CMainFrame() {
    ReleaseAll();
    // Last made, first gone: a part may still reach the ones made before it as it ends.
    while (!parts_.empty())
        parts_.pop_back();
    // The close is over: a window made after this one asks again.
    if (closing_) DialogService::SetProgramClosing(false);
}

void CMainFrame::SetForumPane(QWidget* pane) {
    if (!pane || !splitter_ || !forumView_) return;
    const int index = splitter_->indexOf(forumView_);
    if (index < 0) return;
    const bool hidden = !forumView_->isVisibleTo(splitter_);
    QWidget* old = splitter_->replaceWidget(index, pane);
    splitter_->ReplacePane(old, pane);
    forumView_ = pane;
    pane->setVisible(!hidden);
    if (old) old->deleteLater();
}

void CMainFrame::SetOwnVideoPane(QWidget* pane) {
    if (!pane || !frameBars_ || !frameBars_->OwnVideo()) return;
    CZControlBarG* bar = frameBars_->OwnVideo();
    QWidget* old = bar->HostedWidget();
    bar->SetHostedChild(pane, FrameBars::kOwnVideoViewId, TRUE, TRUE);
    if (old && old != pane) old->deleteLater();
}

void CMainFrame::SetRecorderHooks(std::function<bool()> recording,
                                  std::function<void(DWORD, const BYTE*, int)> write) {
    recording_ = recording;
    writeRecord_ = write;
    dispatcher_->SetRecorder(std::move(recording), std::move(write));
}

void CMainFrame::SetVoiceQueueHooks(std::function<int()> queuedBytes, std::function<void()> reset) {
    std::lock_guard g(voiceHooksLock_);
    voiceQueuedBytes_ = std::move(queuedBytes);
    resetVoiceChannels_ = std::move(reset);
}

void CMainFrame::SetVideoPlayTimeHook(std::function<void(int ms)> hook) {
    std::lock_guard g(videoHooksLock_);
    videoPlayTime_ = std::move(hook);
}

void CMainFrame::VideoPlayTime(int ms) {
    std::lock_guard g(videoHooksLock_);
    if (videoPlayTime_) videoPlayTime_(ms);
}

int CMainFrame::VoiceQueuedBytes() {
    std::lock_guard g(voiceHooksLock_);
    return voiceQueuedBytes_ ? voiceQueuedBytes_() : 0;
}

void CMainFrame::ResetVoiceChannels() {
    std::lock_guard g(voiceHooksLock_);
    if (resetVoiceChannels_) resetVoiceChannels_();
}

void CMainFrame::AddPart(std::unique_ptr<FramePart> part) {
    if (part) parts_.push_back(std::move(part));
}

bool CMainFrame::Create() {
    CSysParam& p = context_.param;
    g_bNetStopped = false;
    if (!p.m_szTitle.empty())
        setWindowTitle(QString::fromStdString(p.m_szTitle));
    else
        setWindowTitle("Quorvel");
    setWindowIcon(ProgramIcon());
    p.SetScreenWidthForSkin(screen_.geometry.width());
    // A skin with pictures missing still opens: what is missing was reported while loading.
    p.LoadSkinLayout(p.IsTeacherSide());

    if (!CreateClient()) return false;

    // The top and bottom skinned bars, then the side bars.
    topView_ = new CTopView(p);
    bottomView_ = new CBottomView(p);
    seatView_ = new CSeatView(p, p.m_UserList);
    for (CSkinFormView* pane :
         std::initializer_list<CSkinFormView*>{topView_, bottomView_, seatView_})
        pane->SetCommandSink(PostCommandTo(this, pane));
    seatView_->MemberList()->SetCommandSink(PostCommandTo(this, seatView_->MemberList()));
    seatView_->MemberList()->SetCommandState(
        [this](UINT id) {
            if (menuStateUpdate_) menuStateUpdate_();
            const int command = static_cast<int>(id);
            return control_->PowerItemEnabled(command).value_or(commands_->IsEnabled(command));
        },
        [this](UINT id) {
            if (menuStateUpdate_) menuStateUpdate_();
            const int command = static_cast<int>(id);
            return control_->PowerItemTicked(command).value_or(commands_->IsPressed(command));
        });
    // Ticked while the class window (the bar holding the member list) shows, as in the layout
    // menu: the command toggles that bar.
    topView_->SetClassWindowVisible([this] {
        return arrangement_ &&
               arrangement_->IsChecked(VideoArrangementController::kCmdToggleClassBar);
    });
    topView_->SetCommandState(
        [this](UINT id) { return commands_->IsEnabled(static_cast<int>(id)); },
        [this](UINT id) {
            return commands_->IsPressed(static_cast<int>(id)) ||
                   (arrangement_ && arrangement_->IsChecked(id));
        });
    // The docking bars: top and bottom panes, the own-video bar and the eight remote video bars
    // on the video side, the member list on the other.
    frameBars_ = std::make_unique<FrameBars>();
    FrameBars::Views views;
    views.ownVideo = MakeEmptyPane("AVView", nullptr);
    views.memberList = seatView_;
    views.top = topView_;
    views.bottom = bottomView_;
    if (!frameBars_->Create(*this, p, views, screen_.geometry.height())) return false;
    barTop_ = frameBars_->Top();
    barBottom_ = frameBars_->Bottom();
    barAV_ = frameBars_->OwnVideo();
    barSeat_ = frameBars_->MemberList();
    for (int i = 0; i < kVideoBarCount; ++i)
        videoBars_[static_cast<std::size_t>(i)] =
            frameBars_->VideoBars()[static_cast<std::size_t>(i)];
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    layouts_ = std::make_unique<BarLayoutManager>(*this, frameBars_->All());
    // A damaged layout is said in the window, translated, once for that file; after the
    // current work (it may be found while the frame is still being made).
    layouts_->SetDamagedLayoutHandler([this](const std::filesystem::path& path) {
        if (!damagedLayoutsTold_.insert(path.string()).second) return;
        const QString file = QString::fromStdString(path.filename().string());
        QMetaObject::invokeMethod(
            this,
            [this, file] {
                const QString text =
                    LangQString(kDamagedLayoutText).replace(QStringLiteral("%s"), file);
                DialogService::Current().MessageBox(this, text, LangQString("Information"),
                                                    MB_OK | MB_ICONINFORMATION);
            },
            Qt::QueuedConnection);
    });
    layouts_->SetScreenArea([this] { return screen_.workArea; });
    VideoArrangementController::Bars arranged;
    arranged.ownVideo = frameBars_->OwnVideo();
    arranged.seat = frameBars_->MemberList();
    arranged.top = frameBars_->Top();
    arranged.bottom = frameBars_->Bottom();
    arranged.video = frameBars_->VideoBarList();
    VideoArrangementController::Seams arrangeSeams;
    arrangeSeams.setMainViewFullView = [this](bool on) {
        if (mainView_) mainView_->SetFullView(on);
    };
    arrangeSeams.monitors = [this] {
        std::vector<QRect> all{screen_.geometry};
        for (const QScreen* s : QGuiApplication::screens())
            if (s->geometry() != screen_.geometry) all.push_back(s->geometry());
        return all;
    };
    arrangeSeams.sendArrangement = [this](DWORD innerWord, const std::vector<BYTE>& body) {
        context_.hub.SendPeerToGroup(kGroupWholeClass, innerWord, body.data(),
                                     static_cast<int>(body.size()));
    };
    arrangement_ = std::make_unique<VideoArrangementController>(
        *this, p, arranged, *layouts_, LayoutFiles::Folders::Default(), arrangeSeams);
    dispatcher_->SetVideoBarLookup([this](DWORD member) {
        const CRVideoBar* bar = frameBars_ ? frameBars_->BarOfUser(member) : nullptr;
        return bar ? bar->GetIndex() : 0;
    });

    // The hub and the server handler now talk to this frame.
    context_.hub.SetMainFrame(this, this);
    context_.handler.SetMainFrame(this);
    context_.handler.SetMainWindow(this);
    context_.hub.SetLoggedInHook([this] {
        // Called on the interface thread once a login reply of status 0 is taken in.
        QMetaObject::invokeMethod(
            this, [this] { OnLoggedInAgain(); }, Qt::QueuedConnection);
    });

    ApplySkinLayout();

    // Caption-less, at the skin's size, centred in the work area.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    const QSize size(std::max(1, p.m_szMain.cx), std::max(1, p.m_szMain.cy));
    setFixedSize(size);
    CentreInWorkArea();

    watchTimer_.start();
    selectTimer_.start();

    coverDlg_ = std::make_unique<CCoverDlg>();
    coverDlg_->Create(nullptr);
    coverDlg_->hide();
    p.m_pCoverDlg = coverDlg_.get();

    LoadHookLibrary();
    CreateTrayIcon();
    // The layout last: its window position is not undone by the sizing and centring above.
    LoadStartLayout();
    ShowMainPage(0x10000 | kPageCourseware);

    // The rows get their heights before the discussion row is hidden, so that showing it
    // again gives it the height it was made with; then it starts hidden, its button shows it.
    const int mainHeight = SmallScreen() ? kSmallMainViewHeight : kMainViewHeight;
    splitter_->resize(size.width(), mainHeight + kForumViewHeight + splitter_->handleWidth());
    splitter_->setSizes({mainHeight, kForumViewHeight});
    splitter_->HideRow(1);
    if (mainView_->ToolBar()) mainView_->ToolBar()->SetRowHidden(TRUE);
    created_ = true;
    // Each subsystem builds its share into the frame.
    for (const auto& part : parts_)
        part->OnCreate();
    ShowState();
    return true;
}

bool CMainFrame::CreateClient() {
    splitter_ = new CFixedSplitterWnd(this);
    if (!splitter_->CreateStatic(this, 2, 1)) return false;
    const int width = std::max(1, context_.param.m_szMain.cx);
    mainView_ = new CKelvandriumView(context_.param, splitter_);
    mainView_->SetCommandSink(PostCommandTo(this, mainView_));
    mainView_->ToolBar()->SetCommandSink(PostCommandTo(this, mainView_->ToolBar()));
    mainView_->ToolBar()->SetSplitterRowSwitch([this](bool hidden) {
        if (!splitter_ || (splitter_->GetHiddenRow() == 1) == hidden) return;
        OnToggleDiscussion();
    });
    forumView_ = MakeEmptyPane("ForumView", splitter_);
    if (!splitter_->CreateView(
            0, 0, mainView_, QSize(width, SmallScreen() ? kSmallMainViewHeight : kMainViewHeight)))
        return false;
    if (!splitter_->CreateView(1, 0, forumView_, QSize(width, kForumViewHeight))) return false;
    splitter_->SetBarSize(0, context_.param.m_crSplit);
    setCentralWidget(splitter_);
    return true;
}

Qt::DockWidgetArea CMainFrame::VideoSide() const {
    return context_.param.m_bDockSeatLeft ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
}

BOOL CMainFrame::ApplySkinLayout() {
    const CSysParam& p = context_.param;
    // The top and bottom panes and the member list keep their pictures' sizes.
    if (frameBars_) frameBars_->ApplySkinSizes(p);
    if (splitter_) splitter_->SetBarSize(0, p.m_crSplit);
    const bool teacherSide = p.IsTeacherSide();
    const std::filesystem::path skinIni = p.m_szSkinIni;
    auto paneRect = [](const RectValue& r) {
        return QRect(0, 0, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
    };
    if (topView_) {
        topView_->SetBackground(p.m_bmTopHot, p.m_bmTopCold, p.m_bmTopDisabled,
                                paneRect(p.m_rcTop));
        topView_->LoadSkin(teacherSide ? "TeacherTop" : "StudentTop", skinIni);
    }
    if (bottomView_) {
        bottomView_->SetBackground(p.m_bmBottomHot, p.m_bmBottomCold, p.m_bmBottomDisabled,
                                   paneRect(p.m_rcBottom));
        bottomView_->LoadSkin(teacherSide ? "TeacherBottom" : "StudentBottom", skinIni);
    }
    if (seatView_) {
        seatView_->SetBackground(p.m_bmListHot, p.m_bmListCold, p.m_bmListDisabled,
                                 paneRect(p.m_rcList));
        seatView_->LoadSkin(teacherSide ? "TeacherList" : "StudentList", skinIni);
    }
    if (mainView_ && mainView_->ToolBar()) {
        mainView_->ToolBar()->SetBackground(p.m_bmToolHot, p.m_bmToolCold, p.m_bmToolDisabled,
                                            QRect());
        mainView_->ToolBar()->LoadLayout(teacherSide ? "TeacherToolBar" : "StudentToolBar",
                                         skinIni);
    }
    return TRUE;
}

// A command's state shown on every pane that carries its button.
void CMainFrame::OnCommandStateChanged(int id) {
    const BOOL enabled = commands_->IsEnabled(id) ? TRUE : FALSE;
    const BOOL pressed = commands_->IsPressed(id) ? TRUE : FALSE;
    for (CSkinFormView* pane :
         std::initializer_list<CSkinFormView*>{topView_, bottomView_, seatView_}) {
        if (!pane) continue;
        pane->EnableButton(static_cast<UINT>(id), enabled);
        pane->SetButtonPressed(static_cast<UINT>(id), pressed);
    }
    if (mainView_ && mainView_->ToolBar()) {
        CToolBarView* bar = mainView_->ToolBar();
        bar->SetButtonState(static_cast<UINT>(id), enabled);
        bar->CheckButton(static_cast<UINT>(id), pressed);
        // The address box is a field, not a skin button.
        if (id == frame_cmd::kAddressBox && bar->BrowserBox())
            bar->BrowserBox()->setEnabled(enabled != FALSE);
    }
}

void CMainFrame::OnMembersChanged(WORD code, const USER_RECORD* member) {
    if (!seatView_) return;
    CMemberListCtrl* list = seatView_->MemberList();
    switch (code) {
        case ServerMessageHandler::kEventMemberJoined:
            if (member) list->AddMember(const_cast<USER_RECORD*>(member));
            break;
        case ServerMessageHandler::kEventMemberLeaving:
            if (member) list->RemoveMember(member);
            break;
        case ServerMessageHandler::kEventConnectionLost:
            list->ClearMembers();
            break;
        default:
            list->Rebuild();
            break;
    }
}

// A skin from the skin menu: loaded for my side, then handed to the panes and the bars.
void CMainFrame::OnSelectSkin(int id) {
    CSysParam& p = context_.param;
    const int index = id - kCmdFirstSkin;
    if (index < 0 || index >= static_cast<int>(p.m_SkinNames.size())) return;
    const std::string& name = p.m_SkinNames[static_cast<std::size_t>(index)];
    if (name == p.m_szCurSkin) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    p.LoadSkin(p.IsTeacherSide(), name);
    ApplySkinLayout();
    QApplication::restoreOverrideCursor();
}

// The layout the member starts with: the default one, or the list form for the configured
// number of video windows. A missing or damaged file leaves the bars where they were made.
void CMainFrame::LoadStartLayout() {
    const CSysParam& p = context_.param;
    const auto folders = LayoutFiles::Folders::Default();
    const int height = screen_.geometry.height();
    const bool seatLeft = p.m_bDockSeatLeft != 0;
    const std::filesystem::path file =
        p.m_nStartUI == 0
            ? LayoutFiles::GetDefaultLayoutFileName(folders, LayoutFiles::kDefaultLayout,
                                                    p.m_Me.loginName, height, seatLeft)
            : LayoutFiles::GetLayoutFileName(folders, p.m_nStartUI, true, height, seatLeft);
    if (std::filesystem::exists(file)) layouts_->LoadLayout(file);
}

// The member's own layout, kept for the next start.
void CMainFrame::SaveOwnLayout() {
    if (!layouts_) return;
    const CSysParam& p = context_.param;
    // Without a login name there is no own file: the name would fall back to the shipped
    // default layout, which is never written.
    if (!LayoutFiles::IsUsableLoginName(p.m_Me.loginName)) return;
    const auto folders = LayoutFiles::Folders::Default();
    std::error_code ec;
    std::filesystem::create_directories(folders.user, ec);
    layouts_->SaveLayout(
        LayoutFiles::GetDefaultLayoutFileName(folders, LayoutFiles::kOwnLayout, p.m_Me.loginName,
                                              screen_.geometry.height(), p.m_bDockSeatLeft != 0));
}

void CMainFrame::keyPressEvent(QKeyEvent* event) {
    // F2 full view, F3 the default video layout, Esc leaves full view, F9 sets the selected
    // member as speaker; the keys still go on.
    if (arrangement_) arrangement_->HandleKey(event->key());
    if (event->key() == Qt::Key_F9) OnCommand(kCmdSetSpeaker);
    QMainWindow::keyPressEvent(event);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!created_ || rowsPending_) return;
    rowsPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rowsPending_ = false;
            if (layouts_) BarState::ApplySizes(*this, layouts_->Bars());
        },
        Qt::QueuedConnection);
}

void CMainFrame::CentreInWorkArea() {
    const QRect work = screen_.workArea;
    const int w = width();
    const int h = height();
    move(work.left() + (work.width() - w) / 2, work.top() + (work.height() - h) / 2);
}

void CMainFrame::CreateTrayIcon() {
    const std::string& version = context_.param.m_szVersionStr;
    const std::size_t cut = Utf8CutLength(version, kTrayTipMax);
    trayTip_ = QString::fromUtf8(version.data(), static_cast<int>(cut));
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    tray_->setToolTip(trayTip_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) OnTrayDoubleClick();
    });
    // The window has no caption and no menu: the tray's menu holds the frame's own commands.
    trayMenu_ = new QMenu(this);
    AddFrameCommands(*trayMenu_);
    tray_->setContextMenu(trayMenu_);
    // Without a tray on this desktop the program runs without the icon.
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void CMainFrame::LoadHookLibrary() {
    hotKeys_ = std::make_unique<HotKeyGrabber>();
    if (!hotKeys_->IsAvailable()) return;
    const int keys[] = {VK_F12};
    if (hotKeys_->SetFilterKey(this, kHookKeyMessage, keys) == HotKeyResult::kRefused)
        std::fprintf(stderr,
                     "Quorvel: F12 is held by another program; raise the hand with "
                     "the button instead.\n");
}

bool CMainFrame::HotKeysAvailable() const {
    return hotKeys_ && hotKeys_->IsAvailable();
}

bool CMainFrame::IsTimerActive(int id) const {
    switch (id) {
        case kTimerWatch:
            return watchTimer_.isActive();
        case kTimerSelect:
            return selectTimer_.isActive();
        case kTimerAutoRound:
            return autoRoundTimer_.isActive();
        default:
            return false;
    }
}

CSelectClassDlg* CMainFrame::ClassroomDialog() const {
    return classDlg_.data();
}

// ---- timers ----

void CMainFrame::OnTimer(int id) {
    if (!created_) return;
    CSysParam& p = context_.param;
    switch (id) {
        case kTimerSelect:
            selectTimer_.stop();
            OnSelectClassroom();
            if (bottomView_) {
                bottomView_->StartBanner();
                bottomView_->PaintBackground();
            }
            break;
        case kTimerWatch:
            // The server link is gone while the member was logged in: reconnect. A member of
            // the stand-alone mode ("Run one") is in a classroom without ever logging in.
            if (!context_.hub.MainLink().IsConnected() && (p.m_Me.flags & kUserFlagLoggedIn) != 0) {
                watchTimer_.stop();
                // The watch found the loss before the server handler said so: the member
                // lists empty and an idle send dialog goes, as on the handler's report.
                OnMembersChanged(ServerMessageHandler::kEventConnectionLost, nullptr);
                for (const auto& part : parts_)
                    part->OnLinkLostByWatch();
                OnConnectionLost();
            }
            break;
        case kTimerAutoRound:
            if (autoRoundStep_) autoRoundStep_();
            break;
        default:
            break;
    }
}

void CMainFrame::StartAutoRound() {
    const int minutes = std::max(1, context_.param.m_nAutoRoundMonTime);
    autoRoundTimer_.start(minutes * kAutoRoundUnitMs);
}

void CMainFrame::StopAutoRound() {
    autoRoundTimer_.stop();
}

// The link is lost (timer 1 or the server handler's event 19): forget the classroom's
// members, remember the classroom so that the next login enters it again, and reconnect.
void CMainFrame::OnConnectionLost() {
    CSysParam& p = context_.param;
    if (p.m_Classroom.id != static_cast<DWORD>(-1) && p.m_Classroom.id != 0) {
        p.m_strCmdLine = std::to_string(p.m_Classroom.id);
        p.m_nEnterClassroom = static_cast<int>(p.m_Classroom.id);
    }
    p.m_Classroom.id = static_cast<DWORD>(-1);
    p.m_Me.flags = 0;
    p.m_bReconnecting = 1;
    if (CSelectClassDlg* dialog = classDlg_.data()) dialog->reject();
    ShowState();
    // The watch and the handler's report may both find the same loss: one reconnection.
    if (reconnectPosted_) return;
    reconnectPosted_ = true;
    PostMessage(this, kReconnectMessage, 0, 0);
}

void CMainFrame::OnReconnect() {
    reconnectPosted_ = false;
    if (reconnectOpen_ || closing_) return;
    reconnectOpen_ = true;
    if (Watched()) Report("state: " + LangQString("Can not connect the server!"));
    CConnectingDlg::SetAutoReconnect(true);
    bool back = false;
    {
        CConnectingDlg connecting(context_, this);
        back = connecting.exec() == QDialog::Accepted;
    }
    CConnectingDlg::SetAutoReconnect(false);
    reconnectOpen_ = false;
    if (!back) {
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
        return;
    }
    context_.param.m_bReconnecting = 0;
    OnLoggedInAgain();
}

// After a new login: the watch runs again and the classroom selection opens (and enters the
// remembered classroom by itself).
void CMainFrame::OnLoggedInAgain() {
    if (!created_ || closing_) return;
    if (!watchTimer_.isActive()) watchTimer_.start();
    if (!selectTimer_.isActive() && !classDlg_) selectTimer_.start();
    ShowState();
}

void CMainFrame::OnSelectClassroom() {
    if (classDlg_ && classDlg_->isVisible()) return;
    BeginModalState();
    if (classDlg_) {
        classDlg_->close();
    } else {
        CentreInWorkArea();
        show();
    }
    classDlg_ = OpenClassroomSelection(context_, this, this);
}

void CMainFrame::BeginModalState() {
    modal_ = true;
    if (centralWidget()) centralWidget()->setEnabled(false);
    for (QDockWidget* bar : findChildren<QDockWidget*>())
        bar->setEnabled(false);
}

void CMainFrame::EndModalState() {
    modal_ = false;
    if (centralWidget()) centralWidget()->setEnabled(true);
    for (QDockWidget* bar : findChildren<QDockWidget*>())
        bar->setEnabled(true);
    ShowState();
}

void CMainFrame::ExitSystem() {
    // Leaving without a classroom: no question, but the same saving and logout.
    QMetaObject::invokeMethod(
        this, [this] { CloseWithoutQuestion(); }, Qt::QueuedConnection);
}

// ---- tray, keys, minimise ----

void CMainFrame::OnTrayDoubleClick() {
    if (isMinimized()) {
        showNormal();
        raise();
        activateWindow();
    } else {
        showMinimized();
    }
}

void CMainFrame::OnHookKey(WPARAM key) {
    CSysParam& p = context_.param;
    if (p.IsTeacherSide()) {
        if (control_->Seams().showHandUpList) control_->Seams().showHandUpList();
        return;
    }
    if (key == static_cast<WPARAM>(VK_F12) && !(p.m_Me.flags & kUserFlagHandUp)) {
        context_.hub.SetUserFlag(p.m_Me.id, kUserFlagHandUp, TRUE);
        commands_->SetPressed(frame_cmd::kHandUp, true);
    }
}

BOOL CMainFrame::LockLocalInput(BOOL lock) {
    if (!hotKeys_) return FALSE;
    if (lock) hotKeys_->StartHook();
    const BOOL held = hotKeys_->Lock(lock);
    if (!lock) hotKeys_->StopHook();
    return held;
}

BOOL CMainFrame::HoldLocalDevices(BOOL hold) {
    return hotKeys_ ? hotKeys_->HoldLocalDevices(hold) : FALSE;
}

void CMainFrame::OnMinimize() {
    showMinimized();
}

void CMainFrame::OnRunUpdater() {
    CSysParam& p = context_.param;
    if (!p.m_bHaveRenewix) return;
    if (LangMessageBox(this, "You must exit the system and then can renewix, continue?",
                       "Information", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Without an updater that runs the client stays (the user was told).
    if (updater::StartUpdater(p.m_szProgramDir, this)) CloseWithoutQuestion();
}

// ---- messages and events ----

LRESULT CMainFrame::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kReconnectMessage:
            OnReconnect();
            return 0;
        case kHookKeyMessage:
            OnHookKey(wParam);
            return 0;
        case ServerMessageHandler::kServerEventMessage:
            OnServerEvent(wParam, lParam);
            return 0;
        case kVideoLayoutMessage:
            if (arrangement_) arrangement_->OnVideoLayoutMessage(wParam, lParam);
            return 0;
        case WM_COMMAND:
            OnCommand(static_cast<int>(LoWord(static_cast<DWORD>(wParam))));
            return 0;
        default:
            for (const auto& part : parts_)
                if (part->OnMessage(message, wParam, lParam)) return 0;
            return 0;
    }
}

QMenu* CMainFrame::createPopupMenu() {
    if (!arrangement_) return nullptr;
    return arrangement_->MakeLayoutMenu(this).release();
}

void CMainFrame::AddFrameCommands(QMenu& menu) {
    struct Entry {
        int id;
        const char* text;
    };
    static constexpr Entry kEntries[] = {{kCmdSelectClassroom, "Select classroom"},
                                         {kCmdMinimize, "Minimize"},
                                         {kCmdHelp, "Help"},
                                         {kCmdRunUpdater, "Update"}};
    for (const Entry& e : kEntries) {
        // The updater's command only where one is installed.
        if (e.id == kCmdRunUpdater && !context_.param.m_bHaveRenewix) continue;
        QAction* action = menu.addAction(LangQString(e.text));
        action->setData(e.id);
        connect(action, &QAction::triggered, this, [this, id = e.id] { OnCommand(id); });
    }
}

void CMainFrame::OnServerEvent(WPARAM wParam, LPARAM lParam) {
    const WORD code = static_cast<WORD>(wParam & 0xFFFF);
    const WORD sub = static_cast<WORD>((wParam >> 16) & 0xFFFF);
    const auto* body = reinterpret_cast<const BYTE*>(lParam);
    // Events 20 and 25 carry the body's length above the code.
    const int length = static_cast<int>(std::min<WPARAM>(wParam >> 16, 0x7FFFFFFF));
    switch (code) {
        case ServerMessageHandler::kEventMemberJoined:
            OnMembersChanged(code, reinterpret_cast<const USER_RECORD*>(lParam));
            if (lParam) control_->OnMemberJoined(*reinterpret_cast<const USER_RECORD*>(lParam));
            break;
        case ServerMessageHandler::kEventMemberList:
            OnMembersChanged(code, nullptr);
            break;
        case ServerMessageHandler::kEventEntered:
            control_->OnEntered(static_cast<DWORD>(lParam));
            break;
        case ServerMessageHandler::kEventMemberLeaving:
            // The row goes before the list frees the record.
            OnMembersChanged(code, reinterpret_cast<const USER_RECORD*>(lParam));
            if (lParam) control_->OnMemberLeaving(*reinterpret_cast<const USER_RECORD*>(lParam));
            break;
        case ServerMessageHandler::kEventConnectionLost:
            // Handled once: the watch stops, and a reconnection already open is left alone.
            watchTimer_.stop();
            OnMembersChanged(code, nullptr);
            control_->StopAllActivities(TRUE);
            if (!reconnectOpen_) OnConnectionLost();
            break;
        case ServerMessageHandler::kEventMemberFlags:
            if (body) control_->OnMemberFlags(body, length);
            break;
        case ServerMessageHandler::kEventScore:
            if (body) control_->OnScores(body, length);
            break;
        case ServerMessageHandler::kEventBandwidth:
            if (body) control_->OnBandwidth(static_cast<BYTE>(sub), body, 4);
            break;
        case ServerMessageHandler::kEventAssistantSearch:
            control_->OnCastComputerFound(body);
            break;
        case ServerMessageHandler::kEventCastComputer:
            control_->OnCastComputerClosed();
            break;
        default:
            break;
    }
    for (const auto& part : parts_)
        part->OnServerEvent(wParam, lParam);
    ShowState();
}

void CMainFrame::OnPeerCommand(WPARAM wParam, CNetPacket* record) {
    if (record) DispatchPeer(wParam, *record);
}

bool CMainFrame::PeerCommandOnSocketThread(BYTE command, BYTE) const {
    return PeerCommandDispatcher::RunsOnSocketThread(command);
}

bool CMainFrame::DispatchPeer(WPARAM wParam, const CNetPacket& packet) {
    PeerCommand command;
    command.command = static_cast<BYTE>(wParam & 0xFF);
    command.subCode = static_cast<BYTE>((wParam >> 16) & 0xFF);
    command.sender = packet.source;
    command.body = packet.data;
    command.length = static_cast<int>(std::min<DWORD>(packet.length, 0x7FFFFFFF));
    return dispatcher_->Dispatch(command, PathOf(packet));
}

PeerPath CMainFrame::PathOf(const CNetPacket& packet) const {
    switch (packet.via) {
        case PacketSource::kServerLink:
            return PeerPath::ServerRelay();
        case PacketSource::kUdp:
            if (context_.hub.IsServerEndpoint(packet.from)) return PeerPath::ServerRelay();
            return PeerPath::DirectUdp(packet.from.sin_addr.s_addr, packet.from.sin_port);
        case PacketSource::kCastComputerLink:
            return PeerPath::CastComputer();
        case PacketSource::kLocalReplay:
            return PeerPath::LocalReplay();
        case PacketSource::kMulticast:
            return PeerPath::Multicast(packet.from.sin_addr.s_addr, packet.from.sin_port,
                                       packet.relayed);
        case PacketSource::kMemberLink:
            return PeerPath::MemberLink(packet.from.sin_addr.s_addr);
        case PacketSource::kOtherLink:
            break;
    }
    return {};
}

// The commands the frame takes itself; none is a media stream, so all run on the interface
// thread and may touch the windows.
void CMainFrame::RegisterPeerHandlers() {
    PeerCommandDispatcher& d = *dispatcher_;
    auto page = [this](const PeerCommand& c) {
        // The page travels as (sub-code << 16) | command: a plain 10 (the broadcast stopped)
        // shows the whiteboard, 10 with sub-code 1 the screen.
        const DWORD value = (static_cast<DWORD>(c.subCode) << 16) | c.command;
        QMetaObject::invokeMethod(
            this, [this, value] { ShowMainPage(value); }, Qt::QueuedConnection);
    };
    d.SetHandler(10, page);
    d.SetHandler(16, page);
    d.SetHandler(17, page);
    d.SetHandler(ClassroomControl::kPeerAdminMode,
                 [this](const PeerCommand& c) { control_->OnPeerAdminMode(c.subCode); });
    d.SetHandler(ClassroomControl::kPeerSpeakMode,
                 [this](const PeerCommand& c) { control_->OnPeerSpeakMode(c.subCode); });
    d.SetHandler(ClassroomControl::kPeerSpeaker,
                 [this](const PeerCommand& c) { control_->OnPeerSpeaker(c.subCode); });
    d.SetHandler(ClassroomControl::kPeerPowers,
                 [this](const PeerCommand& c) { control_->OnPeerPowers(c.body, c.length); });
    d.SetHandler(ClassroomControl::kPeerPowerRequest, [this](const PeerCommand& c) {
        // The question waits for the teacher; the command's bytes do not outlive the call.
        std::vector<BYTE> body(c.body, c.body + std::max(c.length, 0));
        QMetaObject::invokeMethod(
            this,
            [this, body] {
                control_->OnPeerPowerRequest(body.data(), static_cast<int>(body.size()));
            },
            Qt::QueuedConnection);
    });
    d.SetHandler(ClassroomControl::kPeerStartClassSound,
                 [this](const PeerCommand&) { control_->OnPeerStartClassSound(); });
    d.SetHandler(ClassroomControl::kPeerScreenPermission, [this](const PeerCommand& c) {
        if (c.subCode == 0) control_->RevokeScreenCast(FALSE);
    });
    // The teacher's video-window arrangement: list form and count, or the form alone.
    d.SetHandler(40, [this](const PeerCommand& c) {
        if (c.length < 1) return;
        LPARAM count = 100;
        if (c.subCode == 1) {
            if (c.length < 5) return;
            count = static_cast<LPARAM>(GetU32(c.body + 1));
        }
        PostMessage(this, kVideoLayoutMessage, c.body[0], count);
    });
    d.SetHandler(35, [this](const PeerCommand& c) {
        CSysParam& p = context_.param;
        bool applied = false;
        if (c.subCode == 0) {
            if (c.length >= 1 && c.body[0] < kNetSpeedPresetCount)
                applied = p.SetVideoParams(c.body[0]);
        } else if (c.body) {
            applied = p.ReadMediaParams(c.body, static_cast<std::size_t>(std::max(c.length, 0)));
        }
        // What the teacher set is kept at once, not only when the program ends.
        if (applied) p.SaveConfig();
    });
}

void CMainFrame::ShowMainPage(DWORD page) {
    int value = static_cast<int>(page & 0xFFFF);
    if ((page >> 16) == 0 && value == kPageScreen) {
        // A plain 10 is the end of a broadcast: the screen window is reset when it is shown,
        // and the whiteboard comes back.
        ClassSeams& seams = control_->Seams();
        if (mainPage_ == kPageScreen && seams.resetScreenWindow) seams.resetScreenWindow();
        value = kPageWhiteboard;
    }
    int button = 0;
    switch (value) {
        case kPageScreen:
            button = frame_cmd::kScreenPage;
            break;
        case kPageCourseware:
            button = frame_cmd::kCoursewarePage;
            break;
        case kPageWhiteboard:
            button = frame_cmd::kWhiteboardPage;
            break;
        default:
            return;
    }
    mainPage_ = value;
    if (mainView_) {
        mainView_->ShowPage(value == kPageScreen       ? CKelvandriumView::kPageScreen
                            : value == kPageCourseware ? CKelvandriumView::kPageCourseware
                                                       : CKelvandriumView::kPageWhiteboard);
    }
    control_->OnMainPageShown(value == kPageCourseware, value == kPageScreen);
    // The three page buttons are one group: the shown page's is pressed.
    for (int id : {frame_cmd::kScreenPage, frame_cmd::kCoursewarePage, frame_cmd::kWhiteboardPage})
        commands_->SetPressed(id, id == button);
}

void CMainFrame::OnToggleDiscussion() {
    if (!splitter_) return;
    if (splitter_->GetHiddenRow() == 1)
        splitter_->ShowRow();
    else
        splitter_->HideRow(1);
    commands_->SetPressed(kCmdToggleDiscussion, splitter_->GetHiddenRow() != 1);
    if (mainView_ && mainView_->ToolBar())
        mainView_->ToolBar()->SetRowHidden(splitter_->GetHiddenRow() == 1 ? TRUE : FALSE);
}

void CMainFrame::OnCommand(int id) {
    for (const auto& part : parts_)
        if (part->OnCommand(id)) return;
    if (arrangement_ && arrangement_->OnCommand(static_cast<UINT>(id))) return;
    if (id >= kCmdFirstSkin && id <= kCmdLastSkin) {
        OnSelectSkin(id);
        return;
    }
    if (id >= kCmdFirstMicLine && id <= kCmdLastMicLine) {
        if (bottomView_) bottomView_->SetMicLine(id - kCmdFirstMicLine);
        return;
    }
    ClassroomControl& c = *control_;
    switch (id) {
        case kCmdSelectClassroom:
            OnSelectClassroom();
            return;
        case kCmdMinimize:
            OnMinimize();
            return;
        case kCmdRunUpdater:
            OnRunUpdater();
            return;
        case kCmdHelp: {
            const auto help =
                std::filesystem::path(context_.param.m_szProgramDir) / "help" / "Index.htm";
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(help.string())));
            return;
        }
        case kCmdToggleDiscussion:
            OnToggleDiscussion();
            return;
        case frame_cmd::kSpeakMode:
            c.OnSpeakMode();
            return;
        case frame_cmd::kAdminMode:
            c.OnAdminMode();
            return;
        case frame_cmd::kStartClass:
            c.OnStartClass();
            return;
        case frame_cmd::kStopClass:
            c.OnStopClass();
            return;
        case frame_cmd::kHandUp:
            c.OnHandUp();
            return;
        case frame_cmd::kClassInformation:
            c.OnClassInformation();
            return;
        case frame_cmd::kWhiteboardPage:
            ShowMainPage(0x10000 | kPageWhiteboard);
            return;
        case frame_cmd::kCoursewarePage:
            ShowMainPage(0x10000 | kPageCourseware);
            return;
        case frame_cmd::kScreenPage:
            ShowMainPage(0x10000 | kPageScreen);
            return;
        default:
            break;
    }
    if (id >= frame_cmd::kGrantVideoPower && id < frame_cmd::kGrantVideoPower + 5)
        c.OnGrantPower(1u << (id - frame_cmd::kGrantVideoPower));
    else if (id >= frame_cmd::kRequestVideoPower && id < frame_cmd::kRequestVideoPower + 5)
        c.OnRequestPower(1u << (id - frame_cmd::kRequestVideoPower));
}

// The session as one line, for whoever follows the program's reports.
void CMainFrame::ShowState() {
    if (Watched()) Report("state: " + StateText());
}

QString CMainFrame::StateText() const {
    const CSysParam& p = context_.param;
    QString text =
        QString("Logged in to %1 as %2 (%3).")
            .arg(QString::fromStdString(p.m_strServer), QString::fromUtf8(p.m_Me.loginName),
                 QString::fromUtf8(p.m_Me.displayName));
    if (p.m_Me.flags & kUserFlagInClassroom) {
        QStringList names;
        {
            auto lock = p.m_UserList.Lock();
            for (int i = 0; i < p.m_UserList.GetSize(); ++i)
                names << QString::fromUtf8(p.m_UserList.GetAt(i)->displayName);
        }
        text += " | " +
                QString("%1 %2").arg(LangQString("Classroom"), QString::number(p.m_Classroom.id));
        text += " | " + QString("%1: %2").arg(LangQString("Members"), names.join(", "));
        QStringList scores;
        QStringList talks;
        const auto* forum = dynamic_cast<const CForumView*>(forumView_);
        {
            auto lock = p.m_UserList.Lock();
            for (int i = 0; i < p.m_UserList.GetSize(); ++i) {
                const USER_RECORD* u = p.m_UserList.GetAt(i);
                const QString name = QString::fromUtf8(u->displayName);
                if (u->score != 0) scores << QString("%1=%2").arg(name).arg(u->score);
                if (forum && forum->HasPrivateTab(u->id)) talks << name;
            }
        }
        if (!talks.isEmpty()) text += " | Private: " + talks.join(", ");
        if (forum && forum->Mailbox() && !forum->Mailbox()->Received().empty()) {
            const MESSAGE_ITEM& last = forum->Mailbox()->Received().front();
            text += " | Mail from " + last.senderName + ": " + last.text;
        }
        if (!scores.isEmpty()) text += " | Scores: " + scores.join(", ");
        // Who speaks, who is in charge, who may not draw, and the audition's other party.
        QStringList speaking;
        QStringList inCharge;
        QStringList noBoard;
        QString audition;
        QStringList casting;
        const DWORD partner =
            control_ && control_->Seams().auditionPartner ? control_->Seams().auditionPartner() : 0;
        {
            auto lock = p.m_UserList.Lock();
            for (int i = 0; i < p.m_UserList.GetSize(); ++i) {
                const USER_RECORD* u = p.m_UserList.GetAt(i);
                const QString name = QString::fromUtf8(u->displayName);
                if (u->flags & kUserFlagSpeaking) speaking << name;
                if (u->flags & kUserFlagInCharge) inCharge << name;
                if (u->flags & kUserFlagWhiteboardBanned) noBoard << name;
                if (partner != 0 && u->id == partner) audition = name;
                if (u->flags & kUserFlagScreenCastAllowed) casting << name;
            }
        }
        if (!speaking.isEmpty()) text += " | Speaking: " + speaking.join(", ");
        if (!inCharge.isEmpty()) text += " | In charge: " + inCharge.join(", ");
        if (!noBoard.isEmpty()) text += " | No whiteboard: " + noBoard.join(", ");
        if (!audition.isEmpty()) text += " | Audition: " + audition;
        if (!casting.isEmpty()) text += " | Casting: " + casting.join(", ");
    }
    return text;
}

// ---- closing ----

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (closing_ || RunClose(true)) {
        event->accept();
        return;
    }
    event->ignore();
}

void CMainFrame::CloseWithoutQuestion() {
    if (closing_) {
        // Asked again while the close runs: whatever still waits ends now.
        QApplication::exit(0);
        return;
    }
    if (RunClose(false)) {
        hide();
        QApplication::quit();
    }
}

bool CMainFrame::RunClose(bool ask) {
    if (ask && LangMessageBox(this, "Would you like to exit the system?", "Information",
                              MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    closing_ = true;
    // From here on nothing asks: the dialogs closed below take the way that ends their work
    // without a question, and no message box is shown (the program may be ended by the system
    // with nobody at the screen).
    DialogService::SetProgramClosing(true);
    for (const auto& part : parts_)
        part->OnClose();
    CSysParam& p = context_.param;
    // Received messages are dropped from now on.
    g_bNetStopped = true;
    SaveSettingsAtExit(p);
    SaveOwnLayout();
    // Every dialog of the program closes with the frame.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible()) continue;
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            // A box that was up when the close came: its question gets the safe answer.
            box->reject();
        } else if (qobject_cast<QDialog*>(window)) {
            window->close();
        }
    }
    // The host program that started this one hears that it ends.
    if (p.m_bHostStarted) hostnotice::Post(p.m_hHostWnd, p.m_nHostMsg, hostnotice::kClosing, 0);
    ReleaseAll();
    return true;
}

// What the frame's destruction releases; runs once, from the close or the destructor.
void CMainFrame::ReleaseAll() {
    if (released_ || !created_) return;
    released_ = true;
    watchTimer_.stop();
    selectTimer_.stop();
    autoRoundTimer_.stop();
    CSysParam& p = context_.param;
    // Logging out sends the teacher's class settings first; it waits for the messages to
    // leave, not for a fixed time.
    if (p.m_Me.flags & kUserFlagLoggedIn) context_.hub.Logout();
    context_.hub.SetLoggedInHook({});
    context_.hub.SetMainFrame(nullptr, nullptr);
    context_.handler.SetMainFrame(nullptr);
    context_.handler.SetMainWindow(nullptr);
    hotKeys_.reset();
    if (p.m_pCoverDlg == coverDlg_.get()) p.m_pCoverDlg = nullptr;
    if (tray_) {
        tray_->hide();
        tray_->deleteLater();
        tray_ = nullptr;
    }
}

// ---- keeping the skin's size ----

void CMainFrame::changeEvent(QEvent* event) {
    // The frame cannot be maximised: it keeps the skin's size.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        QMetaObject::invokeMethod(
            this, [this] { showNormal(); }, Qt::QueuedConnection);
    QMainWindow::changeEvent(event);
}
