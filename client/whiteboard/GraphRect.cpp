#include "whiteboard/GraphRect.h"

#include <algorithm>

GraphRect GraphRect::Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right),
            std::max(top, bottom)};
}

GraphRect GraphRect::United(const GraphRect& other) const {
    if (IsEmpty()) return other.IsEmpty() ? GraphRect{} : other;
    if (other.IsEmpty()) return *this;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

bool GraphRect::Intersects(const GraphRect& other) const {
    const GraphRect r{std::max(left, other.left), std::max(top, other.top),
                      std::min(right, other.right), std::min(bottom, other.bottom)};
    return !IsEmpty() && !other.IsEmpty() && !r.IsEmpty();
}
