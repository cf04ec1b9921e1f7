// Scroll request codes, as scroll-bar notices and the slider's notices carry them.
#pragma once

#include <QAbstractSlider>
#include <algorithm>

#include "base/BaseTypes.h"

inline constexpr UINT SB_LINEUP = 0;
inline constexpr UINT SB_LINEDOWN = 1;
inline constexpr UINT SB_PAGEUP = 2;
inline constexpr UINT SB_PAGEDOWN = 3;
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_TOP = 6;
inline constexpr UINT SB_BOTTOM = 7;
inline constexpr UINT SB_ENDSCROLL = 8;
// No request for this axis.
inline constexpr UINT SB_NONE = 0xFF;

// The request code of a scroll bar's slider action; SB_NONE for none.
constexpr UINT ScrollCodeOfAction(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return SB_LINEUP;
        case QAbstractSlider::SliderSingleStepAdd:
            return SB_LINEDOWN;
        case QAbstractSlider::SliderPageStepSub:
            return SB_PAGEUP;
        case QAbstractSlider::SliderPageStepAdd:
            return SB_PAGEDOWN;
        case QAbstractSlider::SliderToMinimum:
            return SB_TOP;
        case QAbstractSlider::SliderToMaximum:
            return SB_BOTTOM;
        case QAbstractSlider::SliderMove:
            return SB_THUMBTRACK;
        default:
            return SB_NONE;
    }
}

// The scroll target of "to the end": clamped to the range by whoever applies it.
inline constexpr int kScrollToEnd = 2147483647;

// The position one axis asks for from current, with the axis's line and page steps.
constexpr int ScrollStep(UINT code, int current, int line, int page, UINT pos) {
    switch (code) {
        case SB_LINEUP:
            return current - line;
        case SB_LINEDOWN:
            return current + line;
        case SB_PAGEUP:
            return current - page;
        case SB_PAGEDOWN:
            return current + page;
        case SB_THUMBTRACK:
            return static_cast<int>(pos);
        case SB_TOP:
            return 0;
        case SB_BOTTOM:
            return kScrollToEnd;
        default:
            return current;
    }
}

// position + delta kept within 0 .. maximum, without overflow.
constexpr int ClampScrollPosition(int position, int delta, int maximum) {
    const long long v = static_cast<long long>(position) + delta;
    return static_cast<int>(std::clamp<long long>(v, 0, std::max(0, maximum)));
}
