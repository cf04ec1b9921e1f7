#include "shell/FlatFrame.h"

#include <QCursor>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace {

std::function<QPoint()>& CursorSource() {
    static std::function<QPoint()> source = [] { return QCursor::pos(); };
    return source;
}

// Edges as left, top, right, bottom with right and bottom outside the rectangle.
struct Edges {
    int l, t, r, b;
    void Shrink() {
        ++l;
        ++t;
        --r;
        --b;
    }
};

// One-pixel frame: top and left lines in topLeft, right and bottom lines in bottomRight.
void Draw3dRect(QPainter* dc, const Edges& e, COLORREF topLeft, COLORREF bottomRight) {
    const int w = e.r - e.l, h = e.b - e.t;
    if (w <= 0 || h <= 0) return;
    const QColor tl = ColorFromRef(topLeft), br = ColorFromRef(bottomRight);
    dc->fillRect(QRect(e.l, e.t, w - 1, 1), tl);
    dc->fillRect(QRect(e.l, e.t, 1, h - 1), tl);
    dc->fillRect(QRect(e.r - 1, e.t, 1, h), br);
    dc->fillRect(QRect(e.l, e.b - 1, w, 1), br);
}

}  // namespace

FlatFrameColours FlatFrameColoursOf(const QWidget* widget) {
    const QPalette& p = widget->palette();
    return {RefFromColor(p.color(QPalette::Button)), RefFromColor(p.color(QPalette::Light)),
            RefFromColor(p.color(QPalette::Dark))};
}

void DrawFlatFrame(QPainter* dc, const QRect& client, int state, COLORREF topLeft,
                   COLORREF bottomRight, bool enabled, const FlatFrameColours& c, int dropWidth) {
    if (!dc) return;
    Edges r{client.x(), client.y(), client.x() + client.width(), client.y() + client.height()};
    Draw3dRect(dc, r, topLeft, bottomRight);
    r.Shrink();
    if (enabled) {
        Draw3dRect(dc, r, c.face, c.face);
    } else {
        Draw3dRect(dc, r, c.light, c.light);
    }
    r.Shrink();
    r.l = r.r - dropWidth;  // the drop-down button area
    Draw3dRect(dc, r, c.face, c.face);
    r.Shrink();
    Draw3dRect(dc, r, c.face, c.face);
    if (!enabled) return;
    r.t -= 1;
    r.b += 1;
    switch (state) {
        case kFlatFrameNormal:
            Draw3dRect(dc, r, c.light, c.light);
            r.l -= 1;
            Draw3dRect(dc, r, c.light, c.light);
            break;
        case kFlatFrameHover:
            Draw3dRect(dc, r, c.light, c.shadow);
            break;
        case kFlatFramePressed:
            r.l += 1;
            r.r += 1;
            r.t += 1;
            r.b += 1;
            Draw3dRect(dc, r, c.shadow, c.light);
            break;
        default:
            break;
    }
}

FlatFrameTracker::FlatFrameTracker(QWidget* control, bool* sharedHoverFlag)
    : QObject(control), control_(control), hover_(sharedHoverFlag) {
    timer_.setInterval(kFlatFrameTimerMs);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

FlatFrameTracker::~FlatFrameTracker() = default;

void FlatFrameTracker::SetCursorSource(std::function<QPoint()> source) {
    CursorSource() = source ? std::move(source) : [] { return QCursor::pos(); };
}

void FlatFrameTracker::SetState(int state) {
    if (state_ == state) return;
    state_ = state;
    if (control_) control_->update();
}

COLORREF FlatFrameTracker::TopLeft() const {
    const FlatFrameColours c = FlatFrameColoursOf(control_);
    return state_ == kFlatFrameNormal ? c.face : c.shadow;
}

COLORREF FlatFrameTracker::BottomRight() const {
    const FlatFrameColours c = FlatFrameColoursOf(control_);
    return state_ == kFlatFrameNormal ? c.face : c.light;
}

void FlatFrameTracker::OnMouseMove() {
    if (!timer_.isActive()) timer_.start();
}

void FlatFrameTracker::OnLButtonDown() {
    pressed_ = true;
}

void FlatFrameTracker::OnLButtonUp() {
    pressed_ = false;
    // The whole control is repainted, with the normal frame.
    state_ = kFlatFrameNormal;
    if (control_) control_->update();
}

void FlatFrameTracker::OnTimer() {
    if (!control_) return;
    const QRect window(control_->mapToGlobal(QPoint(0, 0)), control_->size());
    const bool inside = window.contains(CursorSource()());
    if (!pressed_ && !inside) {
        timer_.stop();
        if (*hover_) {
            SetState(kFlatFrameNormal);
            *hover_ = false;
        }
    } else if (!pressed_) {
        if (!*hover_) {
            *hover_ = true;
            SetState(kFlatFrameHover);
        }
    } else {
        timer_.stop();
        if (*hover_) {
            SetState(kFlatFramePressed);
            *hover_ = false;
        }
    }
}

void FlatFrameTracker::Paint(QPainter* dc, int dropWidth) const {
    if (!control_) return;
    DrawFlatFrame(dc, control_->rect(), state_, TopLeft(), BottomRight(), control_->isEnabled(),
                  FlatFrameColoursOf(control_), dropWidth);
}
