#include "screen/ScreenPenLayer.h"

#include <QPainter>

void ScreenPenLayer::SetBackground(const QImage& picture, QSize remote) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    engine_.SetBackground(picture, remote);
}

void ScreenPenLayer::DrawCommand(std::span<const BYTE> command) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    engine_.ExecuteCommand(command);
    ++drawn_;
}

void ScreenPenLayer::PaintTo(QPainter& painter, const QRect& target) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    // The board has the size of the picture it froze; the view's mapping places it.
    if (!engine_.HasLayers()) return;
    engine_.PaintTo(painter, target);
}

QImage ScreenPenLayer::Board() const {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    return engine_.Display().copy();
}

int ScreenPenLayer::Drawn() const {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    return drawn_;
}
