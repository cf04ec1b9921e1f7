#include "bars/VideoArrangementController.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <algorithm>
#include <cstring>
#include <map>

#include "bars/BarLayoutManager.h"
#include "bars/BarState.h"
#include "bars/VideoArrangement.h"
#include "config/CSysParam.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "shell/LangString.h"

namespace {

constexpr QPoint kFloatStart{10, 10};
constexpr int kOwnVideoFloatGap = 30;
// Full screen covers the screen with the frame's border just outside it.
constexpr int kFullScreenOverlap = 2;

class ArrangeWaitCursor {
  public:
    ArrangeWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~ArrangeWaitCursor() { QApplication::restoreOverrideCursor(); }
    ArrangeWaitCursor(const ArrangeWaitCursor&) = delete;
    ArrangeWaitCursor& operator=(const ArrangeWaitCursor&) = delete;
};

Qt::DockWidgetArea VideoArea(const CSysParam& param) {
    return param.m_bDockSeatLeft ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
}

std::string LoginName(const CSysParam& param) {
    const char* name = param.m_Me.loginName;
    return std::string(name, strnlen(name, sizeof param.m_Me.loginName));
}

}  // namespace

VideoArrangementController::VideoArrangementController(QMainWindow& frame, CSysParam& param,
                                                       Bars bars, BarLayoutManager& layouts,
                                                       LayoutFiles::Folders folders, Seams seams)
    : QObject(&frame),
      m_frame(frame),
      m_param(param),
      m_bars(std::move(bars)),
      m_layouts(layouts),
      m_folders(std::move(folders)),
      m_seams(std::move(seams)) {}

std::vector<CRVideoBar*> VideoArrangementController::ActiveBars() const {
    std::vector<CRVideoBar*> active;
    for (CRVideoBar* bar : m_bars.video)
        if (bar != nullptr && bar->IsVideoActive()) active.push_back(bar);
    return active;
}

std::vector<UINT> VideoArrangementController::VideoBarIds() const {
    std::vector<UINT> ids;
    for (CRVideoBar* bar : m_bars.video)
        if (bar != nullptr) ids.push_back(bar->GetDlgCtrlID());
    return ids;
}

std::vector<CZControlBar*> VideoArrangementController::AllBars() const {
    std::vector<CZControlBar*> all;
    for (CZControlBar* bar :
         {static_cast<CZControlBar*>(m_bars.ownVideo), static_cast<CZControlBar*>(m_bars.seat),
          static_cast<CZControlBar*>(m_bars.top), static_cast<CZControlBar*>(m_bars.bottom)})
        if (bar != nullptr) all.push_back(bar);
    for (CRVideoBar* bar : m_bars.video)
        if (bar != nullptr) all.push_back(bar);
    return all;
}

QRect VideoArrangementController::PrimaryScreen() const {
    if (m_seams.monitors) {
        const std::vector<QRect> screens = m_seams.monitors();
        if (!screens.empty()) return screens.front();
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 800, 600);
}

void VideoArrangementController::LeavePlayFullScreen(CRVideoBar& bar) {
    if (m_seams.isPlayFullScreen && m_seams.setPlayFullScreen && m_seams.isPlayFullScreen(bar))
        m_seams.setPlayFullScreen(bar, false);
}

bool VideoArrangementController::ClassFollows() const {
    return m_param.m_bAdminMode && m_param.m_bFollowUI && m_param.IsInCharge() != 0;
}

void VideoArrangementController::SendArrangement(bool listMode, int count, bool freeLayout) {
    if (!m_seams.sendArrangement) return;
    if (freeLayout) {
        m_seams.sendArrangement(VideoArrangement::kFreeLayoutWord,
                                VideoArrangement::FreeLayoutBody(listMode));
    } else {
        m_seams.sendArrangement(VideoArrangement::kArrangeWord,
                                VideoArrangement::ArrangementBody(listMode, count));
    }
}

bool VideoArrangementController::OnCommand(UINT id) {
    switch (id) {
        case kCmdToggleVideoBar:
            OnToggleVideoBar();
            return true;
        case kCmdToggleClassBar:
            OnToggleClassBar();
            return true;
        case kCmdToggleClassBars:
            OnToggleClassBars();
            return true;
        case kCmdFullView:
            OnFullView();
            return true;
        case kCmdFourVideo:
        case kCmdViewWindow:
            OnDefaultLayout();
            return true;
        case kCmdArrangeVideoWindows:
            OnArrangeVideoWindows();
            return true;
        case kCmdAutoArrange:
            ArrangeVideoWindows(true, VideoArrangement::kAutoLayout, true);
            return true;
        case kCmdFourWindows:
            ArrangeVideoWindows(true, VideoArrangement::kFourWindows, true);
            return true;
        case kCmdSixWindows:
            ArrangeVideoWindows(true, VideoArrangement::kSixWindows, true);
            return true;
        case kCmdNineWindows:
            ArrangeVideoWindows(true, VideoArrangement::kNineWindows, true);
            return true;
        case kCmdLayoutMenu:
            OnLayoutMenu(QCursor::pos());
            return true;
        default:
            return false;
    }
}

bool VideoArrangementController::IsChecked(UINT id) const {
    switch (id) {
        case kCmdAutoArrange:
            return m_param.m_nVideoLayout == VideoArrangement::kAutoLayout;
        case kCmdFourWindows:
            return m_param.m_nVideoLayout == VideoArrangement::kFourWindows;
        case kCmdSixWindows:
            return m_param.m_nVideoLayout == VideoArrangement::kSixWindows;
        case kCmdNineWindows:
            return m_param.m_nVideoLayout == VideoArrangement::kNineWindows;
        case kCmdFullView:
            return m_bFullScreen;
        case kCmdToggleVideoBar:
            return m_bars.ownVideo != nullptr && !m_bars.ownVideo->isHidden();
        case kCmdToggleClassBar:
            return m_bars.seat != nullptr && !m_bars.seat->isHidden();
        default:
            return false;
    }
}

bool VideoArrangementController::HandleKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_F2:
            OnFullView();
            return true;
        case Qt::Key_F3:
            OnDefaultLayout();
            return true;
        case Qt::Key_Escape:
            LeaveFullView();
            return true;
        default:
            return false;
    }
}

void VideoArrangementController::OnVideoLayoutMessage(WPARAM listMode, LPARAM count) {
    const bool list = listMode != 0;
    if (count == VideoArrangement::kFreeLayoutMessageCount) {
        RestoreFreeLayout(list, false);
        return;
    }
    // The count comes from the network: only the arrangements there are.
    const long long n = static_cast<long long>(count);
    const int arrangement =
        (n == VideoArrangement::kFourWindows || n == VideoArrangement::kSixWindows ||
         n == VideoArrangement::kNineWindows)
            ? static_cast<int>(n)
            : VideoArrangement::kAutoLayout;
    ArrangeVideoWindows(list, arrangement, false);
}

void VideoArrangementController::OnToggleVideoBar() {
    if (m_bars.ownVideo != nullptr) m_bars.ownVideo->setHidden(!m_bars.ownVideo->isHidden());
}

void VideoArrangementController::OnToggleClassBar() {
    if (m_bars.seat != nullptr) m_bars.seat->setHidden(!m_bars.seat->isHidden());
}

std::filesystem::path VideoArrangementController::ClassBarsFile() const {
    const std::string login = LoginName(m_param);
    if (!LayoutFiles::IsUsableLoginName(login)) return {};
    return m_folders.user / (login + std::string(kClassBarsFileSuffix));
}

void VideoArrangementController::OnToggleClassBars() {
    const std::filesystem::path file = ClassBarsFile();
    const std::vector<CZControlBar*> bars = AllBars();
    if (!m_bClassBarsHidden && !file.empty()) {
        IniFile state(file);
        BarState::Save(state, BarLayoutManager::kSectionPrefix,
                       BarState::Capture(m_frame, bars, PrimaryScreen().size()));
        for (CZControlBar* bar : bars)
            bar->SaveState(state, BarLayoutManager::kSectionPrefix);
        if (AppPaths::EnsureDir(file.parent_path()))
            state.Save();  // not kept: the bars still toggle
    }
    const bool hide = !m_bClassBarsHidden;
    for (CZControlBarG* bar : {m_bars.bottom, m_bars.top, m_bars.seat})
        if (bar != nullptr) bar->setHidden(hide);
    m_bClassBarsHidden = hide;
    if (!m_bClassBarsHidden && !file.empty()) {
        IniFile state(file);
        if (state.Load()) {
            std::vector<UINT> ids;
            for (CZControlBar* bar : bars) {
                ids.push_back(bar->GetDlgCtrlID());
                bar->LoadState(state, BarLayoutManager::kSectionPrefix);
            }
            BarState::Apply(m_frame, bars,
                            BarState::Load(state, BarLayoutManager::kSectionPrefix, ids),
                            m_layouts.ScreenArea());
        }
    }
}

void VideoArrangementController::OnFullView() {
    if (m_param.m_nVideoLayout != VideoArrangement::kFreeLayout) return;
    if (m_seams.setMainViewFullView) m_seams.setMainViewFullView(!m_bFullScreen);
    ToggleFrameFullScreen();
}

void VideoArrangementController::LeaveFullView() {
    for (CZControlBarG* bar : {m_bars.top, m_bars.bottom, m_bars.seat})
        if (bar != nullptr) bar->show();
    if (m_bFullScreen) {
        if (m_seams.setMainViewFullView) m_seams.setMainViewFullView(false);
        ToggleFrameFullScreen();
        return;
    }
    RestoreFreeLayout(m_nListMode != 0, true);
    if (m_bSecondMonitor) {
        m_bSecondMonitor = false;
        for (CRVideoBar* bar : ActiveBars())
            if (m_seams.playCommand) m_seams.playCommand(*bar, kPlayOriginalSize);
        EnableBarDocking();
    }
}

void VideoArrangementController::ToggleFrameFullScreen() {
    if (m_bFullScreen) {
        m_bFullScreen = false;
        m_frame.setWindowFlag(Qt::WindowStaysOnTopHint, false);
        m_frame.setGeometry(m_rcSaved);
        m_frame.show();
        EnableBarDocking();
        return;
    }
    FloatVideoBars(true);
    m_rcSaved = m_frame.geometry();
    const QRect screen = PrimaryScreen();
    m_frame.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_frame.setGeometry(screen.adjusted(-kFullScreenOverlap, -kFullScreenOverlap,
                                        kFullScreenOverlap, kFullScreenOverlap));
    m_frame.show();
    m_frame.raise();
    m_frame.activateWindow();
    m_bFullScreen = true;
}

void VideoArrangementController::FloatVideoBars(bool saveState) {
    if (!m_bFullScreen && saveState) m_layouts.SaveBarStateNow();
    QPoint pos = kFloatStart;
    if (CZControlBarG* own = m_bars.ownVideo) {
        if (m_seams.ownVideoOpen && m_seams.ownVideoOpen()) {
            const QSize preferred =
                m_seams.ownVideoPreferredSize ? m_seams.ownVideoPreferredSize() : own->FloatSize();
            own->SetFloatSize(VideoArrangement::FloatSizeForOwnVideo(preferred));
            own->setFloating(true);
            own->setAllowedAreas(Qt::NoDockWidgetArea);
            own->resize(own->FloatSize());
            own->move(pos);
            own->show();
            own->raise();
            pos.rx() += own->width() + kOwnVideoFloatGap;
        } else {
            own->hide();
        }
    }
    for (CRVideoBar* bar : m_bars.video)
        if (bar != nullptr) FloatVideoBar(*bar, pos);
    for (CZControlBarG* bar : {m_bars.seat, m_bars.top, m_bars.bottom})
        if (bar != nullptr) bar->hide();
}

void VideoArrangementController::FloatVideoBar(CRVideoBar& bar, QPoint& pos) {
    const bool playFullScreen = m_seams.isPlayFullScreen && m_seams.isPlayFullScreen(bar);
    if (!bar.IsVideoActive() || playFullScreen) {
        bar.hide();
        return;
    }
    const QRect primary = PrimaryScreen();
    if (bar.isFloating() && bar.x() >= primary.right() + 1) return;  // on another monitor: it stays
    const QSize picture = bar.PictureSize();
    if (!picture.isEmpty()) bar.SetFloatSize(VideoArrangement::FloatSizeForPicture(picture));
    bar.setFloating(true);
    bar.setAllowedAreas(Qt::NoDockWidgetArea);
    bar.resize(bar.FloatSize());
    bar.move(pos);
    bar.show();
    bar.raise();
    pos = VideoArrangement::NextFloatPosition(pos, bar.size(), primary.width());
}

void VideoArrangementController::EnableBarDocking() {
    if (m_bFullScreen) return;
    const Qt::DockWidgetArea side = VideoArea(m_param);
    if (m_bars.ownVideo != nullptr) m_bars.ownVideo->setAllowedAreas(side);
    for (CRVideoBar* bar : m_bars.video)
        if (bar != nullptr) bar->setAllowedAreas(side);
    m_layouts.LoadBarStateNow();
}

void VideoArrangementController::OnDefaultLayout() {
    if (m_bFullScreen) return;
    m_param.m_nVideoLayout = VideoArrangement::kFreeLayout;
    std::vector<std::int32_t> ids;
    for (CRVideoBar* bar : ActiveBars()) {
        LeavePlayFullScreen(*bar);
        ids.push_back(static_cast<std::int32_t>(bar->GetDlgCtrlID()));
    }
    const auto path = LayoutFiles::GetDefaultLayoutFileName(
        m_folders, LayoutFiles::kDefaultLayout, LoginName(m_param), PrimaryScreen().height(),
        m_param.m_bDockSeatLeft != 0);
    if (!ids.empty()) {
        m_layouts.LoadLayoutRemapped(path, ids);
    } else {
        m_layouts.LoadLayout(path);
    }
}

QRect VideoArrangementController::GridArea() const {
    QRect area = m_frame.rect();
    for (CZControlBar* bar : AllBars()) {
        if (bar->isHidden() || bar->IsFloating()) continue;
        if (std::find(m_bars.video.begin(), m_bars.video.end(), bar) != m_bars.video.end())
            continue;
        switch (bar->DockBarId()) {
            case CZControlBar::kDockBarTop:
                area.setTop(area.top() + bar->height());
                break;
            case CZControlBar::kDockBarBottom:
                area.setBottom(area.bottom() - bar->height());
                break;
            case CZControlBar::kDockBarLeft:
                area.setLeft(area.left() + bar->width());
                break;
            case CZControlBar::kDockBarRight:
                area.setRight(area.right() - bar->width());
                break;
            default:
                break;
        }
    }
    return area;
}

void VideoArrangementController::ArrangeVideoWindows(bool listMode, int count, bool notify) {
    std::vector<std::int32_t> ids;
    std::vector<CRVideoBar*> active;
    {
        ArrangeWaitCursor wait;
        active = ActiveBars();
        for (CRVideoBar* bar : active) {
            LeavePlayFullScreen(*bar);
            ids.push_back(static_cast<std::int32_t>(bar->GetDlgCtrlID()));
            if (m_seams.isFitToWindow && m_seams.playCommand && !m_seams.isFitToWindow(*bar))
                m_seams.playCommand(*bar, kPlayFitToWindow);
        }
    }
    const int activeCount = active.empty() && count == 0 ? VideoArrangement::kIdleVideoCount
                                                         : static_cast<int>(active.size());
    m_nListMode = listMode ? 1 : 0;
    const int screenHeight = PrimaryScreen().height();
    const bool seatLeft = m_param.m_bDockSeatLeft != 0;
    // A login name that cannot name a file has no free layout of its own: the shipped default
    // that the name gives instead is never written.
    if (m_param.m_nVideoLayout == VideoArrangement::kFreeLayout &&
        LayoutFiles::IsUsableLoginName(LoginName(m_param))) {
        const auto free = LayoutFiles::GetDefaultLayoutFileName(
            m_folders, LayoutFiles::kFreeLayout, LoginName(m_param), screenHeight, seatLeft);
        if (AppPaths::EnsureDir(free.parent_path())) m_layouts.SaveLayout(free);
    }
    m_param.m_nVideoLayout = count;

    const int videoCount = VideoArrangement::VideoCount(count, activeCount);
    const auto preset = LayoutFiles::GetLayoutFileName(m_folders, count != 0 ? count : activeCount,
                                                       listMode, screenHeight, seatLeft);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(preset, ec) ||
        !m_layouts.LoadLayoutRemapped(preset, ids)) {
        // No preset for this arrangement: lay the grid out, the bars showing video first.
        std::vector<CZControlBar*> order;
        for (CRVideoBar* bar : active)
            order.push_back(bar);
        for (CRVideoBar* bar : m_bars.video)
            if (bar != nullptr && !bar->IsVideoActive()) order.push_back(bar);
        std::vector<UINT> orderIds;
        for (CZControlBar* bar : order) {
            orderIds.push_back(bar->GetDlgCtrlID());
            bar->setAllowedAreas(Qt::AllDockWidgetAreas);
        }
        std::vector<QSize> sizes;
        DockPlan plan =
            VideoArrangement::GridPlan(GridArea(), orderIds, videoCount, !seatLeft, &sizes);
        // The other bars keep their places; the grid's rows come after theirs on each side, and
        // the whole layout is laid anew so that every row gets its size.
        std::vector<CZControlBar*> others;
        for (CZControlBar* bar : AllBars())
            if (std::find(m_bars.video.begin(), m_bars.video.end(), bar) == m_bars.video.end())
                others.push_back(bar);
        const DockPlan kept = BarState::Capture(m_frame, others, plan.screen);
        std::map<UINT, int> rowsTaken;
        for (const BarPlace& p : kept.bars)
            if (!p.floating && p.side != 0)
                rowsTaken[p.side] = std::max(rowsTaken[p.side], p.row + 1);
        for (BarPlace& p : plan.bars)
            if (!p.floating) p.row += rowsTaken[p.side];
        plan.bars.insert(plan.bars.begin(), kept.bars.begin(), kept.bars.end());
        for (std::size_t i = 0; i < order.size() && i < sizes.size(); ++i) {
            if (sizes[i].isEmpty()) continue;
            const BarPlace* place = plan.Find(orderIds[i]);
            if (place != nullptr && place->side == CZControlBar::kDockBarBottom) {
                order[i]->SetHorzSize(sizes[i]);
            } else {
                order[i]->SetVertSize(sizes[i]);
            }
        }
        order.insert(order.begin(), others.begin(), others.end());
        BarState::Apply(m_frame, order, plan, m_layouts.ScreenArea());
    }
    if (listMode) {
        if (m_bars.bottom != nullptr) m_bars.bottom->show();
    } else if (m_bars.top != nullptr) {
        m_bars.top->hide();
    }
    if (notify && ClassFollows()) SendArrangement(listMode, count, false);
}

void VideoArrangementController::RestoreFreeLayout(bool listMode, bool notify) {
    if (m_param.m_nVideoLayout == VideoArrangement::kFreeLayout) return;
    m_param.m_nVideoLayout = VideoArrangement::kFreeLayout;
    const auto free = LayoutFiles::GetDefaultLayoutFileName(
        m_folders, LayoutFiles::kFreeLayout, LoginName(m_param), PrimaryScreen().height(),
        m_param.m_bDockSeatLeft != 0);
    m_layouts.LoadLayout(free);
    for (CRVideoBar* bar : m_bars.video) {
        if (bar == nullptr || !m_seams.playCommand) continue;
        const bool fit = m_seams.isFitToWindow && m_seams.isFitToWindow(*bar);
        const bool zoomed = m_seams.isOriginalZoom && !m_seams.isOriginalZoom(*bar);
        if (fit || zoomed) m_seams.playCommand(*bar, kPlayOriginalSize);
    }
    if (notify && ClassFollows()) SendArrangement(listMode, 0, true);
}

void VideoArrangementController::OnArrangeVideoWindows() {
    std::vector<CRVideoBar*> active = ActiveBars();
    for (CRVideoBar* bar : active)
        LeavePlayFullScreen(*bar);
    m_layouts.SaveBarStateNow();

    QRect area = PrimaryScreen();
    if (m_param.m_nMonitorIndex != 1) {
        const std::vector<QRect> screens =
            m_seams.monitors ? m_seams.monitors() : std::vector<QRect>{};
        const int index = m_param.m_nMonitorIndex;
        if (index >= 1 && static_cast<std::size_t>(index) <= screens.size()) {
            area = screens[static_cast<std::size_t>(index) - 1];
        } else {
            m_param.m_nMonitorIndex = 1;
        }
    }
    if (m_param.m_nMonitorIndex == 1 || active.empty()) {
        ArrangeVideoWindows(false, VideoArrangement::kAutoLayout, true);
        return;
    }
    if (active.size() == 1) {
        if (m_seams.setPlayFullScreen &&
            !(m_seams.isPlayFullScreen && m_seams.isPlayFullScreen(*active.front())))
            m_seams.setPlayFullScreen(*active.front(), true);
        return;
    }
    const std::vector<QRect> cells =
        VideoArrangement::SecondMonitorCells(area, static_cast<int>(active.size()));
    for (std::size_t i = 0; i < active.size() && i < cells.size(); ++i) {
        CRVideoBar* bar = active[i];
        if (bar->isFloating()) {
            bar->setFloating(false);
            m_frame.addDockWidget(Qt::LeftDockWidgetArea, bar);
        }
        bar->SetFloatSize(cells[i].size());
        bar->setFloating(true);
        bar->setGeometry(cells[i]);
        bar->show();
        if (m_seams.isFitToWindow && m_seams.playCommand && !m_seams.isFitToWindow(*bar))
            m_seams.playCommand(*bar, kPlayFitToWindow);
    }
    m_bSecondMonitor = true;
}

std::unique_ptr<QMenu> VideoArrangementController::MakeLayoutMenu(QWidget* parent) {
    struct Item {
        UINT id;  // 0: separator
        const char* text;
    };
    static constexpr Item kItems[] = {
        {kCmdToggleClassBar, "Class window"},
        {kCmdFourVideo, "Four video"},
        {kCmdToggleVideoBar, "Video window"},
        {0, nullptr},
        {kCmdArrangeVideoWindows, "Arrange Video window"},
        {kCmdAutoArrange, "Auto arrange"},
        {kCmdFourWindows, "Four windows"},
        {kCmdSixWindows, "Six windows"},
        {kCmdNineWindows, "Nine windows"},
        {kCmdToggleClassBars, "Class control"},
    };
    auto menu = std::make_unique<QMenu>(parent);
    const bool quorvin = m_param.m_bQuorvin != 0;
    std::vector<QAction*> actions;
    for (const Item& item : kItems) {
        QAction* action = nullptr;
        if (item.id == 0) {
            action = menu->addSeparator();
        } else {
            action = menu->addAction(QString::fromUtf8(item.text));
            action->setData(item.id);
            const UINT id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            if (id == kCmdToggleVideoBar || id == kCmdToggleClassBar || id == kCmdAutoArrange ||
                id == kCmdFourWindows || id == kCmdSixWindows || id == kCmdNineWindows) {
                action->setCheckable(true);
                action->setChecked(IsChecked(id));
            }
        }
        actions.push_back(action);
    }
    if (quorvin) {
        // Without the arrangements, then without the separator and the video window item that
        // led to them.
        for (QAction* action : actions) {
            const UINT id = action->data().toUInt();
            if (id == kCmdArrangeVideoWindows || id == kCmdAutoArrange || id == kCmdFourWindows ||
                id == kCmdSixWindows || id == kCmdNineWindows)
                menu->removeAction(action);
        }
        for (int position : {3, 2}) {
            const QList<QAction*> left = menu->actions();
            if (position < left.size()) menu->removeAction(left[position]);
        }
    }
    LangTranslateMenu(menu.get());
    return menu;
}

void VideoArrangementController::OnLayoutMenu(const QPoint& globalPos) {
    std::unique_ptr<QMenu> menu = MakeLayoutMenu(&m_frame);
    menu->exec(globalPos);
}
