#include "bars/SpaceNegotiation.h"

#include <algorithm>
#include <cstddef>

namespace {

// Bars overlap their neighbours by the width of one shared border.
constexpr int kBorderOverlap = 2;

}  // namespace

NegotiationResult NegotiateSpace(std::vector<RowBar> row, int self, int total) {
    NegotiationResult result;
    if (self < 0 || static_cast<std::size_t>(self) >= row.size() || total < 0) {
        result.row = std::move(row);
        return result;
    }

    long long available = total;
    long long actual = 0;
    long long minimum = kBorderOverlap;
    int widest = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        RowBar& bar = row[i];
        const long long length =
            static_cast<long long>(bar.sizing ? bar.minLength : bar.length) - kBorderOverlap;
        minimum += length;
        if (minimum > total) {
            const int index = static_cast<int>(i);
            if (index < self) {
                // A bar before the asking one does not fit: the row breaks after it, and the
                // asking bar is negotiated again in its new row.
                result.breakBefore = index + 1;
                row.resize(i + 1);
                result.row = std::move(row);
                result.align = false;
                return result;
            }
            if (index == self) {
                bar.length = bar.minLength;
                result.row = std::move(row);
                result.align = true;
                return result;
            }
            result.breakBefore = index;
            row.resize(i);
            break;
        }
        if (bar.sizing) {
            actual += static_cast<long long>(bar.length) - kBorderOverlap;
            widest = std::max(widest, bar.thickness);
        } else {
            available -= length;
        }
    }

    long long delta = available - actual;
    const auto sizingCount =
        std::count_if(row.begin(), row.end(), [](const RowBar& b) { return b.sizing; });
    if (sizingCount == 1) {
        for (RowBar& bar : row) {
            if (!bar.sizing || delta == 0) continue;
            bar.keepSize = false;
            bar.length = static_cast<int>(std::clamp<long long>(bar.length + delta, 0, 1 << 30));
        }
        result.row = std::move(row);
        result.align = true;
        return result;
    }

    for (RowBar& bar : row) {
        if (bar.sizing) bar.thickness = widest;
    }

    // Spread the difference one pixel at a time, so that every bar gives or takes its share.
    // A pass that moves nothing while no bar keeps its size means the bars are all at their
    // minimum: the rest of the deficit cannot be taken from them, so the loop ends there.
    while (delta != 0) {
        const long long before = delta;
        for (RowBar& bar : row) {
            if (delta == 0) break;
            if (!bar.sizing) continue;
            if ((bar.length <= bar.minLength && delta < 0) || bar.keepSize) continue;
            const int step = delta > 0 ? 1 : -1;
            bar.length += step;
            delta -= step;
        }
        if (delta == before || delta == 0) {
            const bool anyKept =
                std::any_of(row.begin(), row.end(), [](const RowBar& b) { return b.keepSize; });
            for (RowBar& bar : row)
                bar.keepSize = false;
            if (delta == before && !anyKept) break;
        }
    }
    result.row = std::move(row);
    result.align = true;
    return result;
}
