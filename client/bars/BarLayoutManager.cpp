#include "bars/BarLayoutManager.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <algorithm>

#include "bars/CZControlBar.h"
#include "platform/AppPaths.h"
#include "platform/FileNotice.h"

namespace {

constexpr UINT kOwnVideoBarId = 109;
constexpr UINT kMemberListBarId = 110;
constexpr UINT kFirstVideoBarId = 500;
constexpr UINT kLastVideoBarId = 507;
constexpr std::uint32_t kShowNormal = 1;
constexpr std::uint32_t kShowMinimized = 2;
constexpr std::uint32_t kShowMaximized = 3;

// The wait cursor for the time of a layout load.
class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

BarLayoutManager::BarLayoutManager(QMainWindow& frame, std::vector<CZControlBar*> bars,
                                   std::filesystem::path profileFile)
    : m_frame(frame), m_bars(std::move(bars)) {
    if (profileFile.empty()) profileFile = AppPaths::ConfigDir() / kProfileFileName;
    m_profile.SetPath(profileFile);
}

QRect BarLayoutManager::ScreenArea() const {
    if (m_screenArea) return m_screenArea();
    QScreen* screen = m_frame.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

std::vector<UINT> BarLayoutManager::BarIds() const {
    std::vector<UINT> ids;
    for (const CZControlBar* bar : m_bars)
        if (bar != nullptr) ids.push_back(bar->GetDlgCtrlID());
    return ids;
}

bool BarLayoutManager::SavesSizes(const CZControlBar* bar) const {
    const UINT id = bar->GetDlgCtrlID();
    return id == kOwnVideoBarId || id == kMemberListBarId ||
           (id >= kFirstVideoBarId && id <= kLastVideoBarId);
}

void BarLayoutManager::ClearProfileKey() {
    m_profile = IniFile(m_profile.Path());
}

void BarLayoutManager::SaveAllBarStates(std::string_view section) {
    // Video bars first, then the own-video and the member-list bar, as the sizes were always
    // written.
    std::vector<CZControlBar*> order;
    for (CZControlBar* bar : m_bars)
        if (bar != nullptr && bar->GetDlgCtrlID() >= kFirstVideoBarId && SavesSizes(bar))
            order.push_back(bar);
    for (CZControlBar* bar : m_bars)
        if (bar != nullptr && bar->GetDlgCtrlID() < kFirstVideoBarId && SavesSizes(bar))
            order.push_back(bar);
    for (CZControlBar* bar : order)
        bar->SaveState(m_profile, section);
    const QRect screen = ScreenArea();
    BarState::Save(m_profile, section, BarState::Capture(m_frame, m_bars, screen.size()));
}

void BarLayoutManager::LoadAllBarStates(std::string_view section) {
    const DockPlan plan = BarState::Load(m_profile, section, BarIds());
    for (CZControlBar* bar : m_bars)
        if (bar != nullptr && SavesSizes(bar)) bar->LoadState(m_profile, section);
    BarState::Apply(m_frame, m_bars, plan, ScreenArea());
}

LayoutPlacement BarLayoutManager::CapturePlacement() const {
    LayoutPlacement p;
    p.length = CWLayoutDoc::kPlacementLength;
    p.showCmd = m_frame.isMaximized() ? kShowMaximized
                                      : (m_frame.isMinimized() ? kShowMinimized : kShowNormal);
    p.minX = p.minY = p.maxX = p.maxY = -1;
    QRect normal = m_frame.normalGeometry();
    if (!normal.isValid()) normal = m_frame.geometry();
    p.left = normal.left();
    p.top = normal.top();
    p.right = normal.left() + normal.width();
    p.bottom = normal.top() + normal.height();
    return p;
}

void BarLayoutManager::ApplyPlacement(const LayoutPlacement& p) {
    if (p.length != CWLayoutDoc::kPlacementLength) return;
    const QRect screen = ScreenArea();
    const long long width = static_cast<long long>(p.right) - p.left;
    const long long height = static_cast<long long>(p.bottom) - p.top;
    if (width <= 0 || height <= 0 || screen.isEmpty()) return;
    const int w = static_cast<int>(
        std::clamp<long long>(width, std::min(kMinFrameWidth, screen.width()), screen.width()));
    const int h = static_cast<int>(
        std::clamp<long long>(height, std::min(kMinFrameHeight, screen.height()), screen.height()));
    const int x =
        static_cast<int>(std::clamp<long long>(p.left, screen.left(), screen.right() + 1 - w));
    const int y =
        static_cast<int>(std::clamp<long long>(p.top, screen.top(), screen.bottom() + 1 - h));
    if (m_frame.isMaximized() && p.showCmd != kShowMaximized) m_frame.showNormal();
    m_frame.setGeometry(x, y, w, h);
    if (p.showCmd == kShowMaximized && m_frame.isVisible()) m_frame.showMaximized();
}

bool BarLayoutManager::SaveLayout(const std::filesystem::path& path) {
    ClearProfileKey();
    SaveAllBarStates(kSectionPrefix);
    m_LayoutDoc.CaptureFromProfile(m_profile, kSectionPrefix);
    m_LayoutDoc.m_Placement = CapturePlacement();
    return m_LayoutDoc.OnSaveDocument(path);
}

bool BarLayoutManager::Load(const std::filesystem::path& path,
                            const std::vector<std::int32_t>* barIds) {
    ClearProfileKey();
    if (!m_LayoutDoc.OnOpenDocument(path)) {
        // A missing layout is normal (none saved yet); one that is there but cannot be used
        // is said aloud.
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            FileNotice::Refused(path, "is not a window layout (damaged or cut)",
                                "the bars keep their places");
            if (m_damaged) m_damaged(path);
        }
        return false;
    }
    WaitCursor wait;
    if (barIds != nullptr) m_LayoutDoc.m_CurrentBarIds = *barIds;
    if (!m_LayoutDoc.ApplyToProfile(m_profile, kSectionPrefix, barIds != nullptr)) return false;
    ApplyPlacement(m_LayoutDoc.m_Placement);
    LoadAllBarStates(kSectionPrefix);
    return true;
}

bool BarLayoutManager::LoadLayout(const std::filesystem::path& path) {
    return Load(path, nullptr);
}

bool BarLayoutManager::LoadLayoutRemapped(const std::filesystem::path& path,
                                          const std::vector<std::int32_t>& barIds) {
    return Load(path, &barIds);
}

bool BarLayoutManager::SaveBarStateNow() {
    SaveAllBarStates(kSectionPrefix);
    const std::filesystem::path folder = m_profile.Path().parent_path();
    if (!folder.empty() && !AppPaths::EnsureDir(folder)) return false;
    return m_profile.Save();
}

void BarLayoutManager::LoadBarStateNow() {
    IniFile stored(m_profile.Path());
    if (stored.Load()) m_profile = std::move(stored);
    LoadAllBarStates(kSectionPrefix);
}
