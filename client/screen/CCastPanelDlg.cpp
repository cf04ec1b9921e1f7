#include "screen/CCastPanelDlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "net/CNetHub.h"
#include "protocol/UserRecord.h"
#include "screen/CScreenPenWnd.h"
#include "screen/ScreenMessages.h"
#include "screen/ScreenPenCommand.h"
#include "shell/LangString.h"
#include "shell/ToolBarResource.h"

using namespace screen;

namespace {

constexpr int kDefaultIntervalMs = 100;
constexpr int kFramesPerCapture = 3;  // a capture every third frame time

}  // namespace

CCastPanelDlg::CCastPanelDlg(CNetHub& hub, CScreenCaster& caster, X11Desktop* desktop,
                             InputInjector* injector, CastPanelHost host)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      hub_(hub),
      caster_(caster),
      desktop_(desktop),
      host_(std::move(host)) {
    if (injector) applier_ = std::make_unique<RemoteInputApplier>(*injector);
    setObjectName("CCastPanelDlg");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 2);
    annotate_ = new QToolButton(this);
    annotate_->setText(LangQString("Electro-ferula"));
    annotate_->setToolTip(LangQString("Electro-ferula"));
    annotate_->setObjectName(QString::number(kCmdAnnotate));
    stop_ = new QToolButton(this);
    stop_->setText(LangQString("Stop"));
    stop_->setToolTip(LangQString("Stop"));
    stop_->setObjectName(QString::number(kCmdStop));
    // The buttons show the pictures of the panel's tool bar (resource 466: annotate, stop);
    // without that strip they keep their names.
    {
        QToolBar strip;
        if (CreateToolBarFromResource(nullptr, &strip, kToolBarResource, 0, 0, 0)) {
            for (QToolButton* button : {annotate_, stop_}) {
                const QAction* a = FindToolBarButton(&strip, button->objectName().toUInt());
                if (!a || a->icon().isNull()) continue;
                button->setIcon(a->icon());
                button->setIconSize(strip.iconSize());
                button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            }
        }
    }
    layout->addWidget(annotate_);
    layout->addWidget(stop_);
    connect(stop_, &QToolButton::clicked, this, &CCastPanelDlg::Cancel);
    connect(annotate_, &QToolButton::clicked, this, [this] {
        if (host_.annotate) host_.annotate();
    });
    watch_.setInterval(kWatchMs);
    connect(&watch_, &QTimer::timeout, this, &CCastPanelDlg::OnWatch);
    // A display change (another size of the screen) places the panel again.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::geometryChanged, this,
                [this](const QRect& geometry) { OnDisplayChange(geometry.width()); });
}

void CCastPanelDlg::OnDisplayChange(int screenWidth) {
    if (!started_ || annotating_) return;
    if (singleViewer_)
        hide();
    else
        Place(screenWidth);
}

CCastPanelDlg::~CCastPanelDlg() {
    End();
}

bool CCastPanelDlg::Create(const std::vector<DWORD>& targets, bool wholeClass, DesktopWindow window,
                           bool singleViewer, const CastPanelSettings& settings) {
    if (started_) return false;
    group_ = wholeClass ? kGroupWholeClass : kGroupViewers;
    targets_ = targets;
    window_ = window;
    singleViewer_ = singleViewer;
    // Annotation is for whole-screen casts, and only where an annotation engine exists.
    annotate_->setVisible(window_ == 0 && static_cast<bool>(host_.annotate));
    started_ = true;
    if (group_ != kGroupWholeClass) hub_.SendOpenGroup(group_, targets_);
    hub_.SendPeerToGroup(group_, kCastStartWord);
    const int interval =
        settings.fps > 0 ? (1000 / settings.fps) * kFramesPerCapture : kDefaultIntervalMs;
    CScreenCaster::StartParams p;
    p.target = group_;
    p.style = settings.style;
    p.quality = settings.quality;
    p.intervalMs = interval;
    p.areaMode = window_ ? CScreenCaster::kAreaWindow : CScreenCaster::kAreaScreen;
    p.window = window_;
    if (!singleViewer_) {
        if (window_ == 0 && host_.hideMainFrame) host_.hideMainFrame();
        p.mode = CScreenCaster::kModeToGroup;
    } else if (viewerIp_ == 0 || viewerPort_ == 0) {
        // The viewer cannot be reached directly (a proxy): the server relays to him alone.
        p.mode = CScreenCaster::kModeToMember;
        p.target = targets_.empty() ? kNoMember : targets_.front();
        caster_.SetPeer(0, 0);
    } else {
        p.mode = CScreenCaster::kModeDirect;
        caster_.SetPeer(viewerIp_, viewerPort_);
        if (!targets_.empty() && host_.memberEndpoint)
            host_.memberEndpoint(targets_.front(), &p.peerUdpIp, &p.peerUdpPort);
    }
    params_ = p;
    caster_.Start(p);
    watch_.start();
    hub_.SetUserFlag(hub_.Session().myId, kUserFlagScreenCastAllowed, TRUE);
    // Without a window manager this is the desktop's size; tests give the panel their own.
    const QRect screen = desktop_ ? desktop_->ScreenRect() : QRect(0, 0, 1024, 768);
    if (singleViewer_)
        hide();
    else
        Place(screen.width());
    return true;
}

void CCastPanelDlg::Place(int screenWidth) {
    adjustSize();
    move(std::max(0, screenWidth - width() - kRightGap), 0);
    show();
    raise();
}

void CCastPanelDlg::End() {
    if (!started_ || ended_done_) return;
    ended_done_ = true;
    watch_.stop();
    // The viewers drop the board before the broadcast's stop notice.
    annotating_ = false;
    if (overlay_) overlay_->close();
    if (host_.releaseButtons) host_.releaseButtons();
    started_ = false;
    caster_.Stop();
    if (applier_) applier_->ReleaseAll();
    hub_.SendPeerToGroup(group_, kCastStopWord);
    if (group_ != kGroupWholeClass) hub_.SendCloseGroup(group_);
    if (window_ && desktop_) desktop_->SetTopmost(window_, false);
    if (host_.restoreMainFrame) host_.restoreMainFrame();
    hub_.SetUserFlag(hub_.Session().myId, kUserFlagScreenCastAllowed, FALSE);
    hide();
    if (ended_) ended_();
}

// ---- annotation ----

void CCastPanelDlg::OnAnnotate() {
    if (!started_ || annotating_ || window_ != 0) return;
    caster_.Stop();
    annotating_ = true;
    ShowAnnotation(true);
}

void CCastPanelDlg::ShowAnnotation(bool show) {
    if (!show) {
        this->show();
        if (overlay_) overlay_->close();
        return;
    }
    hide();
    if (overlay_) {
        overlay_->show();
        overlay_->raise();
        return;
    }
    // The panel must be gone from the screen before the desktop is grabbed.
    QGuiApplication::sync();
    const QRect screen = desktop_ ? desktop_->ScreenRect() : QRect(0, 0, 1024, 768);
    const QImage capture = host_.grabScreen ? host_.grabScreen(screen) : QImage();
    overlay_ =
        new CScreenPenWnd(screen, capture, [this](std::span<const BYTE> c) { OnPenCommand(c); });
    overlay_->setAttribute(Qt::WA_DeleteOnClose);
    connect(overlay_, &QObject::destroyed, this, [this](QObject* gone) {
        if (gone == overlay_) overlay_ = nullptr;
    });
    const BYTE opened = screenpen::kOpOpened;
    OnPenCommand({&opened, 1});
}

void CCastPanelDlg::OnPenCommand(std::span<const BYTE> command) {
    if (command.empty() || !started_) return;
    if (command.size() == 1 && command[0] == screenpen::kOpClosed && annotating_) {
        annotating_ = false;
        caster_.Start(params_);
        caster_.RequestFullFrame(3);
        Place(desktop_ ? desktop_->ScreenRect().width() : 1024);
    }
    hub_.SendPeerToGroup(group_, kAnnotationWord, command.data(), static_cast<int>(command.size()));
    if (host_.recordAnnotation) host_.recordAnnotation(command);
}

void CCastPanelDlg::Cancel() {
    if (singleViewer_) return;
    if (host_.controller && host_.controller() != kNoMember && host_.endProgramShare)
        host_.endProgramShare();
    End();
}

void CCastPanelDlg::AddViewer(DWORD member) {
    if (!started_) return;
    const bool listed = std::find(targets_.begin(), targets_.end(), member) != targets_.end();
    if (group_ != kGroupWholeClass && !listed) return;
    hub_.SendPeerToUser(member, kCastStartWord);
    if (group_ != kGroupWholeClass) hub_.SendAddGroupMembers(group_, {member});
    caster_.RequestFullFrame(3);
}

DWORD CCastPanelDlg::Controller() const {
    if (!started_) return kNoMember;
    if (singleViewer_) return targets_.empty() ? kNoMember : targets_.front();
    if (window_ == 0) return kNoMember;
    return host_.controller ? host_.controller() : kNoMember;
}

bool CCastPanelDlg::OnRemoteInput(std::span<const BYTE> body) {
    if (!started_ || !applier_ || Controller() == kNoMember) return false;
    RemoteInputApplier::Context context;
    context.singleViewer = singleViewer_;
    if (!singleViewer_) {
        if (!desktop_) return false;
        context.window = desktop_->WindowRect(window_);
        context.windowInFront = desktop_->InFront(window_);
    }
    return applier_->Apply(body, context);
}

void CCastPanelDlg::OnWatch() {
    if (!started_) return;
    // Control passed on or ended: what the last controller held down is let go.
    const DWORD controller = host_.controller ? host_.controller() : kNoMember;
    if (controller != lastController_) {
        if (applier_) applier_->ReleaseAll();
        lastController_ = controller;
    }
    if (window_ == 0 || !desktop_) return;
    if (!desktop_->Exists(window_)) {
        Cancel();
        return;
    }
    if (!desktop_->IsTopmost(window_)) {
        desktop_->SetTopmost(window_, true);
        desktop_->Activate(window_);
    }
}

void CCastPanelDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    // Enter leaves the panel open.
    event->accept();
}

void CCastPanelDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CCastPanelDlg::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragFrom_);
}
