#include "bars/BarState.h"

#include <QMainWindow>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "bars/CZControlBar.h"
#include "bars/SpaceNegotiation.h"
#include "platform/IniFile.h"

namespace {

constexpr UINT kSides[BarState::kDockSideCount] = {
    CZControlBar::kDockBarTop, CZControlBar::kDockBarLeft, CZControlBar::kDockBarRight,
    CZControlBar::kDockBarBottom};
// Bars whose leading edges lie this close are in the same row.
constexpr int kRowTolerance = 3;
// A floating bar keeps at least this much of itself on the screen.
constexpr int kVisibleGrip = 40;

bool IsSide(int id) {
    return std::find(std::begin(kSides), std::end(kSides), static_cast<UINT>(id)) !=
           std::end(kSides);
}

bool Vertical(UINT side) {
    return side == CZControlBar::kDockBarLeft || side == CZControlBar::kDockBarRight;
}

Qt::DockWidgetArea AreaOf(UINT side) {
    switch (side) {
        case CZControlBar::kDockBarTop:
            return Qt::TopDockWidgetArea;
        case CZControlBar::kDockBarLeft:
            return Qt::LeftDockWidgetArea;
        case CZControlBar::kDockBarRight:
            return Qt::RightDockWidgetArea;
        default:
            return Qt::BottomDockWidgetArea;
    }
}

UINT SideOf(Qt::DockWidgetArea area) {
    switch (area) {
        case Qt::TopDockWidgetArea:
            return CZControlBar::kDockBarTop;
        case Qt::LeftDockWidgetArea:
            return CZControlBar::kDockBarLeft;
        case Qt::RightDockWidgetArea:
            return CZControlBar::kDockBarRight;
        case Qt::BottomDockWidgetArea:
            return CZControlBar::kDockBarBottom;
        default:
            return 0;
    }
}

std::string Section(std::string_view prefix, int n) {
    return std::string(prefix) + "-Bar" + std::to_string(n);
}

CZControlBar* FindBar(const std::vector<CZControlBar*>& bars, UINT id) {
    for (CZControlBar* bar : bars)
        if (bar != nullptr && bar->GetDlgCtrlID() == id) return bar;
    return nullptr;
}

// The docked entries of one side, by row and place.
std::vector<std::vector<const BarPlace*>> RowsOf(const DockPlan& plan, UINT side,
                                                 bool visibleOnly) {
    std::map<int, std::vector<const BarPlace*>> rows;
    for (const BarPlace& p : plan.bars) {
        if (p.floating || p.side != side || (visibleOnly && !p.visible)) continue;
        rows[p.row].push_back(&p);
    }
    std::vector<std::vector<const BarPlace*>> out;
    for (auto& [row, entries] : rows) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const BarPlace* a, const BarPlace* b) { return a->order < b->order; });
        out.push_back(std::move(entries));
    }
    return out;
}

// The plan with the bars `moved` (of one row of side, in their order) on a row of their own
// right after it; the rows beyond move one further in.
DockPlan SplitRow(DockPlan plan, UINT side, const std::vector<UINT>& moved) {
    if (moved.empty()) return plan;
    const BarPlace* first = plan.Find(moved.front());
    if (first == nullptr) return plan;
    const int row = first->row;
    for (BarPlace& p : plan.bars)
        if (!p.floating && p.side == side && p.row > row) ++p.row;
    for (std::size_t i = 0; i < moved.size(); ++i)
        for (BarPlace& p : plan.bars)
            if (p.id == moved[i]) {
                p.row = row + 1;
                p.order = static_cast<int>(i);
            }
    return plan;
}

}  // namespace

const BarPlace* DockPlan::Find(UINT id) const {
    for (const BarPlace& p : bars)
        if (p.id == id) return &p;
    return nullptr;
}

namespace BarState {

DockPlan Capture(const QMainWindow& frame, const std::vector<CZControlBar*>& bars, QSize screen) {
    DockPlan plan;
    plan.screen = screen;
    struct Docked {
        CZControlBar* bar;
        std::size_t index;
    };
    std::map<UINT, std::vector<Docked>> bySide;
    for (CZControlBar* bar : bars) {
        if (bar == nullptr) continue;
        BarPlace p;
        p.id = bar->GetDlgCtrlID();
        p.visible = !bar->isHidden();
        p.floating = bar->isFloating();
        p.side = SideOf(frame.dockWidgetArea(bar));
        if (p.floating) p.floatPos = bar->pos();
        plan.bars.push_back(p);
        if (!p.floating && p.side != 0) bySide[p.side].push_back({bar, plan.bars.size() - 1});
    }
    for (auto& [side, docked] : bySide) {
        const bool vertical = Vertical(side);
        auto lead = [vertical](const CZControlBar* b) {
            return vertical ? b->geometry().x() : b->geometry().y();
        };
        auto along = [vertical](const CZControlBar* b) {
            return vertical ? b->geometry().y() : b->geometry().x();
        };
        std::stable_sort(docked.begin(), docked.end(), [&](const Docked& a, const Docked& b) {
            if (std::abs(lead(a.bar) - lead(b.bar)) > kRowTolerance)
                return lead(a.bar) < lead(b.bar);
            return along(a.bar) < along(b.bar);
        });
        int row = 0;
        int order = 0;
        for (std::size_t i = 0; i < docked.size(); ++i) {
            if (i > 0 && std::abs(lead(docked[i].bar) - lead(docked[i - 1].bar)) > kRowTolerance) {
                ++row;
                order = 0;
            }
            plan.bars[docked[i].index].row = row;
            plan.bars[docked[i].index].order = order++;
        }
    }
    return plan;
}

void Save(IniFile& profile, std::string_view prefix, const DockPlan& plan) {
    int n = 0;
    for (UINT side : kSides) {
        const std::string section = Section(prefix, n++);
        profile.SetInt(section, "BarID", static_cast<int>(side));
        int entries = 0;
        const auto rows = RowsOf(plan, side, false);
        for (std::size_t r = 0; r < rows.size() && entries < kMaxRowEntries; ++r) {
            if (r > 0) profile.SetInt(section, "Bar#" + std::to_string(entries++), 0);
            for (const BarPlace* p : rows[r]) {
                if (entries >= kMaxRowEntries) break;
                profile.SetInt(section, "Bar#" + std::to_string(entries++),
                               static_cast<int>(p->id));
            }
        }
        profile.SetInt(section, "Bars", entries);
    }
    for (const BarPlace& p : plan.bars) {
        if (n >= kMaxBarSections) break;
        const std::string section = Section(prefix, n++);
        profile.SetInt(section, "BarID", static_cast<int>(p.id));
        profile.SetInt(section, "Visible", p.visible ? 1 : 0);
        profile.SetInt(section, "Floating", p.floating ? 1 : 0);
        profile.SetInt(section, "Horz", p.horz ? 1 : 0);
        profile.SetInt(section, "MRUDockID", static_cast<int>(p.side));
        profile.SetInt(section, "XPos", p.floatPos.x());
        profile.SetInt(section, "YPos", p.floatPos.y());
    }
    const std::string summary = std::string(prefix) + "-Summary";
    profile.SetInt(summary, "Bars", n);
    profile.SetInt(summary, "ScreenCX", plan.screen.width());
    profile.SetInt(summary, "ScreenCY", plan.screen.height());
}

DockPlan Load(const IniFile& profile, std::string_view prefix, const std::vector<UINT>& knownIds) {
    DockPlan plan;
    const std::string summary = std::string(prefix) + "-Summary";
    plan.screen = QSize(std::clamp(profile.GetInt(summary, "ScreenCX", 0), 0, kMaxCoordinate),
                        std::clamp(profile.GetInt(summary, "ScreenCY", 0), 0, kMaxCoordinate));
    const int sections = std::clamp(profile.GetInt(summary, "Bars", 0), 0, kMaxBarSections);
    auto known = [&](int id) {
        return id > 0 &&
               std::find(knownIds.begin(), knownIds.end(), static_cast<UINT>(id)) != knownIds.end();
    };

    struct Slot {
        UINT side;
        int row;
        int order;
    };
    std::map<UINT, Slot> placed;
    std::map<UINT, BarPlace> records;
    std::vector<UINT> sidesSeen;
    for (int n = 0; n < sections; ++n) {
        const std::string section = Section(prefix, n);
        const int id = profile.GetInt(section, "BarID", -1);
        if (IsSide(id)) {
            const UINT side = static_cast<UINT>(id);
            if (std::find(sidesSeen.begin(), sidesSeen.end(), side) != sidesSeen.end()) continue;
            sidesSeen.push_back(side);
            const int entries = std::clamp(profile.GetInt(section, "Bars", 0), 0, kMaxRowEntries);
            int row = 0;
            int order = 0;
            for (int k = 0; k < entries; ++k) {
                const int entry = profile.GetInt(section, "Bar#" + std::to_string(k), -1);
                if (entry == 0) {
                    if (order > 0) {
                        ++row;
                        order = 0;
                    }
                    continue;
                }
                if (!known(entry) || placed.count(static_cast<UINT>(entry)) != 0) continue;
                placed[static_cast<UINT>(entry)] = {side, row, order++};
            }
        } else if (known(id) && records.count(static_cast<UINT>(id)) == 0) {
            BarPlace p;
            p.id = static_cast<UINT>(id);
            p.visible = profile.GetInt(section, "Visible", 1) != 0;
            p.floating = profile.GetInt(section, "Floating", 0) > 0;
            p.horz = profile.GetInt(section, "Horz", 1) != 0;
            const int side = profile.GetInt(section, "MRUDockID", 0);
            p.side = IsSide(side) ? static_cast<UINT>(side) : 0;
            p.floatPos = QPoint(
                std::clamp(profile.GetInt(section, "XPos", 0), -kMaxCoordinate, kMaxCoordinate),
                std::clamp(profile.GetInt(section, "YPos", 0), -kMaxCoordinate, kMaxCoordinate));
            records[p.id] = p;
        }
    }

    // Bars named by a side but without a section of their own are shown there.
    for (const auto& [id, place] : placed) {
        if (records.count(id) == 0) {
            BarPlace p;
            p.id = id;
            records[id] = p;
        }
    }
    std::map<UINT, int> extraRows;
    for (const UINT id : knownIds) {
        auto it = records.find(id);
        if (it == records.end()) continue;
        BarPlace p = it->second;
        auto place = placed.find(id);
        if (place != placed.end()) {
            p.side = place->second.side;
            p.row = place->second.row;
            p.order = place->second.order;
        } else if (!p.floating) {
            if (p.side == 0) continue;  // nowhere to put it: it stays where it is
            // Docked on a side that does not list it: a row of its own after the others.
            int last = -1;
            for (const auto& [otherId, s] : placed)
                if (s.side == p.side) last = std::max(last, s.row);
            p.row = last + 1 + extraRows[p.side]++;
            p.order = 0;
        }
        plan.bars.push_back(p);
    }
    return plan;
}

namespace {

// Docks the plan's docked bars on their sides, row by row in their order; floating bars and
// bars the plan does not name are not touched.
void DockRows(QMainWindow& frame, const std::vector<CZControlBar*>& bars, const DockPlan& plan) {
    for (UINT side : kSides) {
        const bool vertical = Vertical(side);
        const Qt::Orientation along = vertical ? Qt::Vertical : Qt::Horizontal;
        const Qt::Orientation across = vertical ? Qt::Horizontal : Qt::Vertical;
        for (const auto& row : RowsOf(plan, side, false)) {
            CZControlBar* previous = nullptr;
            for (const BarPlace* p : row) {
                CZControlBar* bar = FindBar(bars, p->id);
                if (bar == nullptr) continue;
                if (bar->isFloating()) bar->setFloating(false);
                if (previous == nullptr) {
                    frame.addDockWidget(AreaOf(side), bar, across);
                } else {
                    frame.splitDockWidget(previous, bar, along);
                }
                previous = bar;
            }
        }
    }
}

// Shares each docked row's length among its bars (NegotiateSpace); a row whose bars' minimum
// lengths do not fit is not sized but named in *split (its side and the bars that must go to a
// row of their own), the first such row only.
void SizeRows(QMainWindow& frame, const std::vector<CZControlBar*>& bars, const DockPlan& plan,
              std::optional<std::pair<UINT, std::vector<UINT>>>* split) {
    int horizontalThickness = 0;  // taken by the top and bottom rows
    for (UINT side : {CZControlBar::kDockBarTop, CZControlBar::kDockBarBottom}) {
        for (const auto& row : RowsOf(plan, side, true)) {
            int thick = 0;
            for (const BarPlace* p : row)
                if (CZControlBar* bar = FindBar(bars, p->id))
                    thick = std::max(thick, bar->HorzSize().height());
            horizontalThickness += thick;
        }
    }
    for (UINT side : kSides) {
        const bool vertical = Vertical(side);
        const Qt::Orientation along = vertical ? Qt::Vertical : Qt::Horizontal;
        const Qt::Orientation across = vertical ? Qt::Horizontal : Qt::Vertical;
        const int total = vertical ? frame.height() - horizontalThickness : frame.width();
        QList<QDockWidget*> rowLeads;
        QList<int> thicknesses;
        for (const auto& row : RowsOf(plan, side, true)) {
            std::vector<CZControlBar*> rowBars;
            std::vector<RowBar> entries;
            for (const BarPlace* p : row) {
                if (CZControlBar* bar = FindBar(bars, p->id)) {
                    rowBars.push_back(bar);
                    entries.push_back(bar->AsRowBar(!vertical));
                }
            }
            if (rowBars.empty()) continue;
            if (total > 0) {
                const NegotiationResult result = NegotiateSpace(entries, 0, total);
                if (result.breakBefore > 0 && split != nullptr && !*split) {
                    std::vector<UINT> moved;
                    for (std::size_t i = static_cast<std::size_t>(result.breakBefore);
                         i < rowBars.size(); ++i)
                        moved.push_back(rowBars[i]->GetDlgCtrlID());
                    *split = std::make_pair(side, std::move(moved));
                }
                for (std::size_t i = 0; i < result.row.size() && i < rowBars.size(); ++i)
                    rowBars[i]->TakeRowBar(result.row[i], !vertical);
            }
            QList<QDockWidget*> docks;
            QList<int> lengths;
            int thick = 0;
            for (CZControlBar* bar : rowBars) {
                const QSize size = vertical ? bar->VertSize() : bar->HorzSize();
                docks.push_back(bar);
                lengths.push_back(vertical ? size.height() : size.width());
                thick = std::max(thick, vertical ? size.width() : size.height());
            }
            if (docks.size() > 1) frame.resizeDocks(docks, lengths, along);
            rowLeads.push_back(rowBars.front());
            thicknesses.push_back(thick);
        }
        if (!rowLeads.isEmpty()) frame.resizeDocks(rowLeads, thicknesses, across);
    }
}

}  // namespace

bool ApplySizes(QMainWindow& frame, const std::vector<CZControlBar*>& bars, const DockPlan& plan) {
    std::optional<std::pair<UINT, std::vector<UINT>>> split;
    SizeRows(frame, bars, plan, &split);
    if (!split) return false;
    // The bars that do not fit go to a row of their own, and the sides are laid out again
    // (once: a row of one bar always fits, at its minimum at worst). Only the docked bars are
    // docked again; floating bars stay as they are, in size and place.
    const DockPlan cut = SplitRow(plan, split->first, split->second);
    for (CZControlBar* bar : bars)
        if (bar != nullptr) bar->SetSizeTracking(false);
    DockRows(frame, bars, cut);
    for (const BarPlace& p : cut.bars)
        if (CZControlBar* bar = FindBar(bars, p.id); bar != nullptr && !p.floating)
            bar->setHidden(!p.visible);
    SizeRows(frame, bars, cut, nullptr);
    for (CZControlBar* bar : bars)
        if (bar != nullptr) bar->SetSizeTracking(true);
    return true;
}

void ApplySizes(QMainWindow& frame, const std::vector<CZControlBar*>& bars) {
    ApplySizes(frame, bars, Capture(frame, bars, QSize()));
}

void Place(QMainWindow& frame, const std::vector<CZControlBar*>& bars, const DockPlan& plan,
           QRect screenArea) {
    DockRows(frame, bars, plan);
    for (const BarPlace& p : plan.bars) {
        CZControlBar* bar = FindBar(bars, p.id);
        if (bar == nullptr) continue;
        if (p.floating) {
            if (frame.dockWidgetArea(bar) == Qt::NoDockWidgetArea && p.side != 0)
                frame.addDockWidget(AreaOf(p.side), bar);
            bar->setFloating(true);
            // An empty screen area is an unknown one: the bar keeps its size and place.
            QSize size = bar->FloatSize();
            QPoint pos = p.floatPos;
            if (!screenArea.isEmpty()) {
                size = size.boundedTo(screenArea.size().expandedTo(bar->MinFloatSize()));
                pos.setX(
                    std::clamp(pos.x(), screenArea.left(),
                               std::max(screenArea.left(), screenArea.right() - kVisibleGrip)));
                pos.setY(
                    std::clamp(pos.y(), screenArea.top(),
                               std::max(screenArea.top(), screenArea.bottom() - kVisibleGrip)));
            }
            bar->resize(size);
            bar->move(pos);
        }
        bar->setHidden(!p.visible);
    }
}

void Apply(QMainWindow& frame, const std::vector<CZControlBar*>& bars, const DockPlan& plan,
           QRect screenArea) {
    for (CZControlBar* bar : bars)
        if (bar != nullptr) bar->SetSizeTracking(false);
    Place(frame, bars, plan, screenArea);
    ApplySizes(frame, bars, plan);
    for (CZControlBar* bar : bars)
        if (bar != nullptr) bar->SetSizeTracking(true);
}

}  // namespace BarState
