#include "player/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include "platform/AppPaths.h"
#include "platform/DialogService.h"
#include "platform/IniFile.h"
#include "player/COpenUrlDlg.h"
#include "player/CPlayerConfig.h"
#include "shell/LangString.h"

using namespace player;

namespace {

constexpr int kRecentFiles = 4;
constexpr char kRecentSection[] = "Recent File List";
constexpr char kOpenFilter[] = "Player files(*.kvc)|*.kvc|All Files(*.*)|*.*||";
// The command states follow the engine (which pauses by itself at an end or damage).
constexpr int kCommandStateMs = 500;
// A shown channel bar floats this far from the screen's top right.
constexpr int kChannelBarRight = 250;
constexpr int kChannelBarTop = 50;
// The English tool tip of a tool bar button, translated again when the language changes.
constexpr char kEnglishTipProperty[] = "qvEnglishTip";
// The dock state file is a few kilobytes; anything much larger is not one.
constexpr qint64 kMaxDockStateBytes = 1 << 20;

}  // namespace

CMainFrame::CMainFrame(CPlayerConfig& config, PlayerFrameOptions options, QWidget* parent)
    : QMainWindow(parent),
      config_(config),
      dockStateFile_(std::move(options.dockStateFile)),
      doc_(std::make_unique<CKvPlayerDoc>(std::move(options.clock))) {
    setObjectName(QStringLiteral("PlayerMainFrame"));
    setAcceptDrops(true);
    view_ = new CKvPlayerView(std::move(options.view), this);
    setCentralWidget(view_);
    doc_->SetView(view_);
    doc_->SetWindow(this);
    doc_->SetLeaveClass([this] { LeaveLiveClass(); });
    doc_->SetUrlAsker([this] {
        COpenUrlDlg dialog(CPlayerConfig::DefaultPath(), this);
        return dialog.exec() == QDialog::Accepted ? dialog.Url() : QString();
    });
    view_->SetDocument(doc_.get());
    view_->SetVideoOutput(this);
    view_->SetChannelBarRequest([this](int channel) { ShowChannelBar(channel); });
    view_->SetFullViewRequest([this] { ToggleFullView(); });

    BuildMenu();
    BuildToolBar();
    BuildBars();
    BuildStatusBar();
    view_->SetTextBar(textBar_);
    SetTitle();
    LoadDockState();
    connect(doc_.get(), &CKvPlayerDoc::StateChanged, this, [this] {
        SetTitle();
        UpdateCommandStates();
    });
    auto* states = new QTimer(this);
    connect(states, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    states->start(kCommandStateMs);
    UpdateCommandStates();
}

CMainFrame::~CMainFrame() {
    // The engine plays into the view: it ends before any window goes.
    doc_->Engine().Stop();
    // The layout kept is the user's, not the one a video's full screen floated for itself.
    LeaveVideoFullScreen();
    if (!fullView_) SaveDockState();
    // The view (a child) outlives the document and this frame's own parts.
    view_->SetDocument(nullptr);
    view_->SetVideoOutput(nullptr);
    view_->SetTextBar(nullptr);
    view_->SetChannelBarRequest(nullptr);
    view_->SetFullViewRequest(nullptr);
    LeaveLiveClass();
    DestroyLiveParts();
}

QAction* CMainFrame::AddCommand(QMenu* menu, UINT id, const char* text, bool checkable) {
    QAction* action = actions_.count(id) ? actions_[id] : nullptr;
    if (!action) {
        action = new QAction(QString::fromUtf8(text), this);
        action->setData(id);
        action->setObjectName(QStringLiteral("Command%1").arg(id));
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        actions_[id] = action;
    }
    if (menu) menu->addAction(action);
    return action;
}

QAction* CMainFrame::Action(UINT id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->clear();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    AddCommand(file, ID_FILE_OPEN, "&Open...")->setShortcut(QKeySequence::Open);
    AddCommand(file, ID_OPEN_URL, "Open &URL...");
    file->addSeparator();
    AddCommand(file, ID_PLAY, "&Play");
    AddCommand(file, ID_PAUSE, "P&ause");
    AddCommand(file, ID_STOP, "&Stop");
    file->addSeparator();
    recentMenu_ = file->addMenu(QStringLiteral("Recent File"));
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, "E&xit");

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    AddCommand(view, ID_VIEW_TOOLBAR, "&Toolbar", true);
    AddCommand(view, ID_VIEW_STATUS_BAR, "&Status Bar", true);
    AddCommand(view, ID_SHOW_VIDEO_WINDOW, "Show video window", true);
    AddCommand(view, ID_SHOW_TEXT_WINDOW, "Show text window", true);
    view->addSeparator();
    AddCommand(view, ID_SETTING, "Setting");
    AddCommand(view, ID_SELECT_CLASSROOM, "Select classroom");
    AddCommand(view, ID_LOGIN_CLASS, "Login class");
    AddCommand(view, ID_SELECT_LANGUAGE, "Select language");

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    AddCommand(help, ID_APP_ABOUT, "&About QvPlayer...");

    // Commands of the tool bar alone, and the frame's keys (they act with the menu hidden).
    AddCommand(nullptr, ID_SEARCH_SERVER, "Search server");
    QAction* full = AddCommand(nullptr, ID_FULL_VIEW, "Full view");
    full->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F2), QKeySequence(Qt::Key_F2)});
    addAction(full);
    if (!keysMade_) {
        keysMade_ = true;
        auto* leave = new QAction(this);
        leave->setShortcut(QKeySequence(Qt::Key_Escape));
        connect(leave, &QAction::triggered, this, [this] {
            if (fullView_) LeaveFullView();
        });
        addAction(leave);
        auto* floatVideo = new QAction(this);
        floatVideo->setShortcut(QKeySequence(Qt::Key_F3));
        connect(floatVideo, &QAction::triggered, this, [this] {
            if (!fullView_ || !videoBar_) return;
            if (VideoShown(0) && !VideoFullScreen(0)) {
                videoBar_->setFloating(true);
                const QRect screen =
                    this->screen() ? this->screen()->geometry() : QRect(0, 0, 800, 600);
                videoBar_->move(screen.right() - videoBar_->width() - 10, 10);
                videoBar_->show();
            } else {
                videoBar_->hide();
            }
        });
        addAction(floatVideo);
    }

    LangTranslateMenu(bar);
    UpdateRecentMenu();
}

void CMainFrame::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("Toolbar"));
    toolBar_->setObjectName(QStringLiteral("ToolBar128"));
    struct Button {
        UINT id;
        QStyle::StandardPixmap icon;
        const char* tip;
    };
    static const Button kButtons[] = {
        {ID_FILE_OPEN, QStyle::SP_DialogOpenButton, "Open"},
        {ID_OPEN_URL, QStyle::SP_DriveNetIcon, "Open URL"},
        {ID_LOGIN_CLASS, QStyle::SP_DialogApplyButton, "Login class"},
        {ID_SEARCH_SERVER, QStyle::SP_FileDialogContentsView, "Search server"},
        {ID_SELECT_CLASSROOM, QStyle::SP_FileDialogListView, "Select class"},
        {ID_FULL_VIEW, QStyle::SP_TitleBarMaxButton, "Full view"},
        {ID_PLAY, QStyle::SP_MediaPlay, "Play"},
        {ID_PAUSE, QStyle::SP_MediaPause, "Pause"},
        {ID_STOP, QStyle::SP_MediaStop, "Stop"},
        {ID_APP_ABOUT, QStyle::SP_MessageBoxInformation, "About"},
    };
    for (const Button& b : kButtons) {
        QAction* action = Action(b.id);
        if (!action) continue;
        action->setIcon(style()->standardIcon(b.icon));
        action->setProperty(kEnglishTipProperty, QString::fromLatin1(b.tip));
        action->setToolTip(LangQString(b.tip));
        action->setStatusTip(LangQString(b.tip));
        toolBar_->addAction(action);
        if (b.id == ID_FILE_OPEN || b.id == ID_FULL_VIEW || b.id == ID_STOP)
            toolBar_->addSeparator();
    }
}

void CMainFrame::BuildBars() {
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                   QMainWindow::AllowTabbedDocks);
    videoBar_ = new QDockWidget(LangQString("Video"), this);
    videoBar_->setObjectName(QStringLiteral("Bar%1").arg(kVideoBarId));
    videoBar_->setWidget(CreateVideoBarDialog(0, videoBar_));
    videoBar_->widget()->setMinimumSize(kBarSize / 2, kBarSize / 2);
    addDockWidget(Qt::RightDockWidgetArea, videoBar_);

    textDock_ = new QDockWidget(LangQString("Text"), this);
    textDock_->setObjectName(QStringLiteral("Bar%1").arg(kTextBarId));
    textBar_ = new CTextBarDlg(textDock_);
    textDock_->setWidget(textBar_);
    addDockWidget(Qt::RightDockWidgetArea, textDock_);
    resizeDocks({videoBar_, textDock_}, {kBarSize, kBarSize}, Qt::Horizontal);

    for (int i = 0; i < kChannelBars; ++i) {
        auto* bar = new QDockWidget(LangQString("Video"), this);
        bar->setObjectName(QStringLiteral("Bar%1").arg(kFirstChannelBarId + i));
        bar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        bar->setWidget(CreateVideoBarDialog(i + 1, bar));
        bar->widget()->setMinimumSize(kBarSize / 2, kBarSize / 2);
        addDockWidget(Qt::RightDockWidgetArea, bar);
        bar->hide();
        channelBars_[static_cast<std::size_t>(i)] = bar;
    }
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->showMessage(LangQString("Ready"));
    static const char* const kIndicators[] = {"", "CAP", "NUM", "SCRL"};
    for (std::size_t i = 1; i < indicators_.size(); ++i) {
        indicators_[i] = new QLabel(QString::fromLatin1(kIndicators[i]), bar);
        indicators_[i]->setEnabled(false);
        bar->addPermanentWidget(indicators_[i]);
    }
}

QDockWidget* CMainFrame::ChannelBar(int channel) const {
    if (channel < 1 || channel > kChannelBars) return nullptr;
    return channelBars_[static_cast<std::size_t>(channel - 1)];
}

void CMainFrame::SetTitle() {
    const QString title = LangQString("QvPlayer");
    const QString doc = doc_->Title();
    setWindowTitle(doc.isEmpty() ? title : doc + QStringLiteral(" - ") + title);
}

void CMainFrame::UpdateCommandStates() {
    auto set = [this](UINT id, bool enabled) {
        if (QAction* a = Action(id)) a->setEnabled(enabled);
    };
    set(ID_PLAY, doc_->CanPlay());
    set(ID_PAUSE, doc_->CanPause());
    set(ID_STOP, doc_->CanStop());
    auto check = [this](UINT id, bool checked) {
        if (QAction* a = Action(id)) a->setChecked(checked);
    };
    check(ID_VIEW_TOOLBAR, toolBar_ && toolBar_->isVisible());
    check(ID_VIEW_STATUS_BAR, statusBar()->isVisible());
    check(ID_SHOW_VIDEO_WINDOW, videoBar_ && videoBar_->isVisible());
    check(ID_SHOW_TEXT_WINDOW, textDock_ && textDock_->isVisible());
}

void CMainFrame::OnCommand(UINT id) {
    if (QAction* a = Action(id); a && !a->isEnabled()) return;
    switch (id) {
        case ID_FILE_OPEN:
            OnOpen();
            break;
        case ID_OPEN_URL:
            doc_->OnOpenUrl();
            break;
        case ID_PLAY:
            doc_->OnPlay();
            break;
        case ID_PAUSE:
            doc_->OnPause();
            break;
        case ID_STOP:
            doc_->OnStop();
            break;
        case ID_APP_EXIT:
            close();
            break;
        case ID_APP_ABOUT:
            OnAbout();
            break;
        case ID_VIEW_TOOLBAR:
            toolBar_->setVisible(!toolBar_->isVisible());
            break;
        case ID_VIEW_STATUS_BAR:
            statusBar()->setVisible(!statusBar()->isVisible());
            break;
        case ID_SHOW_VIDEO_WINDOW:
            videoBar_->setVisible(!videoBar_->isVisible());
            break;
        case ID_SHOW_TEXT_WINDOW:
            textDock_->setVisible(!textDock_->isVisible());
            break;
        case ID_FULL_VIEW:
            ToggleFullView();
            break;
        case ID_SEARCH_SERVER:
            OnSearchServer();
            break;
        case ID_SELECT_CLASSROOM:
            OnSelectClass();
            break;
        case ID_LOGIN_CLASS:
            OnLoginClass();
            break;
        case ID_SETTING:
            OnSetting();
            break;
        case ID_SELECT_LANGUAGE:
            OnSelectLanguage();
            break;
        default:
            if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + kRecentFiles) {
                const int index = static_cast<int>(id - ID_FILE_MRU_FIRST);
                if (index < recentFiles_.size()) {
                    const QString path = recentFiles_[index];
                    if (doc_->OnOpenDocument(path)) AddRecentFile(path);
                }
            }
            break;
    }
    UpdateCommandStates();
}

void CMainFrame::OnOpen() {
    const QString path = DialogService::Current().GetOpenFileName(this, LangQString("Open"), {},
                                                                  QString::fromLatin1(kOpenFilter));
    if (path.isEmpty()) return;
    if (doc_->OnOpenDocument(path)) AddRecentFile(path);
}

void CMainFrame::OpenFromCommandLine(const QString& argument) {
    if (argument.isEmpty()) return;
    // An existing file is a file; otherwise the engine's rule tells an address.
    if (!QFileInfo::exists(argument) && CCourseEngine::UrlOf(argument.toStdString())) {
        doc_->OpenUrl(argument);
        return;
    }
    if (doc_->OnOpenDocument(argument)) AddRecentFile(argument);
}

void CMainFrame::OnAbout() {
    LangMessageBox(this, "QvPlayer, the course player of Quorvel", "About QvPlayer", MB_OK);
}

void CMainFrame::AddRecentFile(const QString& path) {
    recentFiles_.removeAll(path);
    recentFiles_.prepend(path);
    while (recentFiles_.size() > kRecentFiles)
        recentFiles_.removeLast();
    const std::filesystem::path ini = CPlayerConfig::DefaultPath();
    IniFile file(ini);
    file.Load();
    for (int i = 0; i < kRecentFiles; ++i) {
        const std::string key = "File" + std::to_string(i + 1);
        if (i < recentFiles_.size())
            file.SetString(kRecentSection, key, recentFiles_[i].toStdString());
        else
            file.DeleteKey(kRecentSection, key);
    }
    if (!dockStateFile_.empty()) file.Save();  // tests without a settings file keep none
    UpdateRecentMenu();
}

void CMainFrame::UpdateRecentMenu() {
    if (!recentMenu_) return;
    if (recentFiles_.isEmpty() && !dockStateFile_.empty()) {
        IniFile file(CPlayerConfig::DefaultPath());
        file.Load();
        for (int i = 0; i < kRecentFiles; ++i) {
            const std::string value =
                file.GetString(kRecentSection, "File" + std::to_string(i + 1));
            if (!value.empty()) recentFiles_.append(QString::fromStdString(value));
        }
    }
    recentMenu_->clear();
    for (int i = 0; i < recentFiles_.size(); ++i) {
        QAction* a =
            recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(recentFiles_[i]));
        const UINT id = ID_FILE_MRU_FIRST + static_cast<UINT>(i);
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    recentMenu_->setEnabled(!recentFiles_.isEmpty());
}

void CMainFrame::ShowChannelBar(int channel) {
    QDockWidget* bar = channel == 0 ? videoBar_ : ChannelBar(channel);
    if (!bar || bar->isVisible()) return;
    bar->setFloating(true);
    const QRect screen =
        this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 800, 600);
    bar->move(screen.right() - kChannelBarRight, screen.top() + kChannelBarTop);
    bar->show();
}

void CMainFrame::ToggleFullView() {
    if (fullView_)
        LeaveFullView();
    else
        EnterFullView();
}

void CMainFrame::EnterFullView() {
    SaveDockState();
    fullView_ = true;
    toolBar_->hide();
    textDock_->hide();
    FloatVideoBars();
    menuBar()->hide();
    statusBar()->hide();
    savedGeometry_ = geometry();
    savedMaximised_ = isMaximized();
    view_->SetFullView(true);
    showFullScreen();
}

void CMainFrame::FloatVideoBars() {
    if (VideoShown(0) && !VideoFullScreen(0)) {
        videoBar_->setAllowedAreas(Qt::NoDockWidgetArea);
        videoBar_->setFloating(true);
        videoBar_->move(10, 10);
        videoBar_->show();
    } else {
        videoBar_->hide();
    }
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 800, 600);
    QPoint at(10, 10);
    for (int i = 0; i < kChannelBars; ++i) {
        QDockWidget* bar = channelBars_[static_cast<std::size_t>(i)];
        if (!VideoShown(i + 1) || VideoFullScreen(i + 1)) {
            bar->hide();
            continue;
        }
        if (bar->isFloating() && bar->x() > screen.right()) continue;
        // Floating undockable, as large as its picture with the bar's frame.
        const QSize picture = VideoPictureSize(i + 1);
        bar->setAllowedAreas(Qt::NoDockWidgetArea);
        bar->setFloating(true);
        if (!picture.isEmpty()) bar->resize(picture.width() + 10, picture.height() + 35);
        bar->move(at);
        bar->show();
        at.rx() += bar->width() + 30;
        if (at.x() > screen.width() - 200) {
            at = QPoint(0, at.y() + bar->height() + 50);
        }
    }
}

void CMainFrame::OnVideoFullScreen(bool entered) {
    if (fullView_) {
        // Full view keeps its floating bars; the one whose video fills the screen is hidden.
        FloatVideoBars();
        return;
    }
    if (entered) {
        if (barsBeforeVideoFullScreen_.isEmpty()) barsBeforeVideoFullScreen_ = saveState();
        FloatVideoBars();
        return;
    }
    DockVideoBarsAgain();
    if (!barsBeforeVideoFullScreen_.isEmpty()) restoreState(barsBeforeVideoFullScreen_);
    barsBeforeVideoFullScreen_.clear();
}

PlayerSeams CMainFrame::Seams() const {
    PlayerSeams out;
    doc_->ListSeams(out);
    view_->ListSeams(out);
    ListLiveSeams(out);
    return out;
}

void CMainFrame::LeaveFullView() {
    fullView_ = false;
    statusBar()->show();
    menuBar()->show();
    LangTranslateMenu(menuBar());
    if (savedMaximised_) {
        showMaximized();
    } else {
        showNormal();
        if (savedGeometry_.isValid()) setGeometry(savedGeometry_);
    }
    view_->SetFullView(false);
    DockVideoBarsAgain();
    LoadDockState();
    toolBar_->show();
}

void CMainFrame::DockVideoBarsAgain() {
    videoBar_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    for (QDockWidget* bar : channelBars_)
        bar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
}

void CMainFrame::ApplyLanguage(const std::filesystem::path& languageFile) {
    LangSetFile(languageFile);
    config_.SaveLanguage(CPlayerConfig::DefaultPath(), languageFile);
    BuildMenu();
    for (const auto& [id, action] : actions_) {
        (void)id;
        const QString tip = action->property(kEnglishTipProperty).toString();
        if (tip.isEmpty()) continue;
        action->setToolTip(LangTranslateText(tip));
        action->setStatusTip(LangTranslateText(tip));
    }
    videoBar_->setWindowTitle(LangQString("Video"));
    textDock_->setWindowTitle(LangQString("Text"));
    for (QDockWidget* bar : channelBars_)
        bar->setWindowTitle(LangQString("Video"));
    SetTitle();
}

void CMainFrame::LoadDockState() {
    if (dockStateFile_.empty()) return;
    QFile file(QString::fromStdString(dockStateFile_.string()));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDockStateBytes) return;
    restoreState(file.readAll());  // a damaged state leaves the default layout
}

void CMainFrame::SaveDockState() {
    if (dockStateFile_.empty()) return;
    if (!AppPaths::EnsureDir(dockStateFile_.parent_path())) return;
    QFile file(QString::fromStdString(dockStateFile_.string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write(saveState());
}

void CMainFrame::keyPressEvent(QKeyEvent* event) {
    QMainWindow::keyPressEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (doc_->OnOpenDocument(path)) AddRecentFile(path);
        event->acceptProposedAction();
        return;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (fullView_) LeaveFullView();
    doc_->OnCloseDocument();
    QMainWindow::closeEvent(event);
}
