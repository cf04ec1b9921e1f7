#include "bars/VideoArrangement.h"

#include <algorithm>

#include "bars/CZControlBar.h"
#include "base/ByteWriter.h"

namespace VideoArrangement {

namespace {

constexpr int kMaxVideoBars = 8;
constexpr int kFloatGap = 30;
constexpr int kFloatRowGap = 50;
constexpr int kFloatRightMargin = 200;
constexpr QSize kPictureFrame{10, 35};
constexpr QSize kOwnVideoFrame{30, 50};

}  // namespace

int VideoCount(int count, int activeCount) {
    if (count == kAutoLayout)
        return activeCount > 0 ? std::min(activeCount, kMaxVideoBars) : kIdleVideoCount;
    return std::clamp(count, 0, kMaxVideoBars);
}

Grid FixedGrid(int videoCount) {
    if (videoCount <= 3) return {2, 2};
    if (videoCount <= 5) return {3, 2};
    return {3, 3};
}

std::vector<QRect> GridCells(const QRect& area, int videoCount, bool videoOnLeft) {
    const Grid grid = FixedGrid(videoCount);
    const int w = area.width() / grid.columns;
    const int h = area.height() / grid.rows;
    auto cell = [&](int column, int row) {
        return QRect(area.left() + column * w, area.top() + row * h, w, h);
    };
    std::vector<QRect> cells;
    const int mainColumn = videoOnLeft ? grid.columns - 1 : 0;
    cells.push_back(cell(mainColumn, 0));
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column)
            if (!(row == 0 && column == mainColumn)) cells.push_back(cell(column, row));
    cells.resize(std::min<std::size_t>(cells.size(), static_cast<std::size_t>(videoCount) + 1));
    return cells;
}

DockPlan GridPlan(const QRect& area, const std::vector<UINT>& videoBarIds, int videoCount,
                  bool videoOnLeft, std::vector<QSize>* sizes) {
    DockPlan plan;
    plan.screen = area.size();
    const Grid grid = FixedGrid(videoCount);
    const std::vector<QRect> cells = GridCells(area, videoCount, videoOnLeft);
    const UINT videoSide = videoOnLeft ? CZControlBar::kDockBarLeft : CZControlBar::kDockBarRight;
    if (sizes != nullptr) sizes->clear();
    int topColumns = 0;
    for (std::size_t i = 0; i < videoBarIds.size(); ++i) {
        BarPlace p;
        p.id = videoBarIds[i];
        const std::size_t cellIndex = i + 1;
        if (cellIndex >= cells.size()) {
            p.visible = false;
            p.side = videoSide;
            p.row = grid.columns + static_cast<int>(i);  // out of the way, after the grid's columns
            plan.bars.push_back(p);
            if (sizes != nullptr) sizes->push_back(QSize());
            continue;
        }
        const QRect cell = cells[cellIndex];
        const int row = (cell.top() - area.top()) / std::max(1, cell.height());
        if (row == 0) {
            p.side = videoSide;
            p.row = topColumns++;
            p.order = 0;
        } else {
            const int column = (cell.left() - area.left()) / std::max(1, cell.width());
            p.side = CZControlBar::kDockBarBottom;
            p.row = row - 1;
            p.order = column;
        }
        plan.bars.push_back(p);
        if (sizes != nullptr) sizes->push_back(cell.size());
    }
    return plan;
}

std::vector<QRect> SecondMonitorCells(const QRect& area, int count) {
    std::vector<QRect> cells;
    count = std::clamp(count, 0, kMaxVideoBars);
    if (count == 0) return cells;
    if (count == 1) {
        cells.push_back(area);
        return cells;
    }
    const int columns = count <= 4 ? 2 : (count <= 6 ? 3 : 4);
    const int rows = 2;
    const int w = area.width() / columns;
    const int h = area.height() / rows;
    int column = 0;
    int y = area.top();
    for (int i = 0; i < count; ++i) {
        const bool tall = count == 2 || (count % 2 == 1 && i == count / 2);
        cells.push_back(QRect(area.left() + column * w, y, w, tall ? 2 * h : h));
        if (++column == columns) {
            column = 0;
            y += h;
        }
    }
    return cells;
}

QPoint NextFloatPosition(QPoint pos, QSize size, int screenWidth) {
    pos.rx() += size.width() + kFloatGap;
    if (pos.x() > screenWidth - kFloatRightMargin) {
        pos.setX(0);
        pos.ry() += size.height() + kFloatRowGap;
    }
    return pos;
}

std::vector<QPoint> FloatPositions(const std::vector<QSize>& sizes, int screenWidth, QPoint start) {
    std::vector<QPoint> positions;
    QPoint pos = start;
    for (const QSize& size : sizes) {
        positions.push_back(pos);
        pos = NextFloatPosition(pos, size, screenWidth);
    }
    return positions;
}

QSize FloatSizeForPicture(QSize picture) {
    return picture + kPictureFrame;
}

QSize FloatSizeForOwnVideo(QSize preferred) {
    return preferred + kOwnVideoFrame;
}

std::vector<BYTE> ArrangementBody(bool listMode, int count) {
    ByteWriter w(5);
    w.WriteU8(listMode ? 1 : 0);
    w.WriteU32(static_cast<std::uint32_t>(count));
    return w.Take();
}

std::vector<BYTE> FreeLayoutBody(bool listMode) {
    return {static_cast<BYTE>(listMode ? 1 : 0)};
}

}  // namespace VideoArrangement
