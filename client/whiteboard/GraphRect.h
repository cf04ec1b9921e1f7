// A rectangle with the desktop platform's rules: right and bottom are exclusive, a point lies
// in it when left ≤ x < right and top ≤ y < bottom.
#pragma once

#include <QRect>

struct GraphRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    GraphRect Normalized() const;
    GraphRect Inflated(int d) const { return {left - d, top - d, right + d, bottom + d}; }
    // Union as the platform takes it: an empty operand does not count.
    GraphRect United(const GraphRect& other) const;
    bool Intersects(const GraphRect& other) const;
    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
    friend bool operator==(const GraphRect&, const GraphRect&) = default;
};
