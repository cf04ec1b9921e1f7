#include "screen/ScreenPenLayer.h"

#include <QPainter>

using namespace screenpen;

void ScreenPenLayer::SetBackground(const QImage& picture, QSize remote) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    // A new board replaces whatever was waiting.
    picture_ = picture;
    pictureSize_ = remote;
    boardOp_ = 0;
    drawings_.clear();
    pendingBytes_ = 0;
}

void ScreenPenLayer::DrawCommand(std::span<const BYTE> command) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    const std::optional<PenCommand> c = ParsePenCommand(command);
    if (!c) return;
    ++drawn_;
    switch (c->op) {
        case kOpOpened:
            return;
        case kOpClosed:
            // The board goes: nothing waiting is drawn.
            picture_.reset();
            boardOp_ = 0;
            drawings_.clear();
            pendingBytes_ = 0;
            engine_.FreeResources();
            return;
        case kOpClear:
        case kOpBlackBoard:
        case kOpWhiteBoard:
            if (!picture_ && !engine_.HasLayers()) return;  // no board
            break;
        default:
            break;
    }
    switch (c->op) {
        case kOpClear:
            // Back to the background: a fill before stays (it painted the background too).
            drawings_.clear();
            pendingBytes_ = 0;
            if (boardOp_ != kOpBlackBoard && boardOp_ != kOpWhiteBoard) boardOp_ = kOpClear;
            return;
        case kOpBlackBoard:
        case kOpWhiteBoard:
            drawings_.clear();
            pendingBytes_ = 0;
            boardOp_ = c->op;
            return;
        default:
            break;
    }
    // A drawing with no board to draw on is not kept.
    if (!picture_ && !engine_.HasLayers()) return;
    drawings_.emplace_back(command.begin(), command.end());
    pendingBytes_ += command.size();
    if (pendingBytes_ > kMaxPendingBytes) Apply();
}

void ScreenPenLayer::Apply() const {
    if (!picture_ && boardOp_ == 0 && drawings_.empty()) return;
    if (picture_) {
        engine_.SetBackground(*picture_, pictureSize_);
        picture_.reset();
    }
    if (boardOp_ != 0) {
        const BYTE op = boardOp_;
        engine_.ExecuteCommand(std::span<const BYTE>(&op, 1));
        boardOp_ = 0;
    }
    for (const std::vector<BYTE>& d : drawings_)
        engine_.ExecuteCommand(d);
    drawings_.clear();
    pendingBytes_ = 0;
    ++redraws_;
}

void ScreenPenLayer::PaintTo(QPainter& painter, const QRect& target) {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    Apply();
    // The board has the size of the picture it froze; the view's mapping places it.
    if (!engine_.HasLayers()) return;
    engine_.PaintTo(painter, target);
}

QImage ScreenPenLayer::Board() const {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    Apply();
    return engine_.Display().copy();
}

int ScreenPenLayer::Drawn() const {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    return drawn_;
}

int ScreenPenLayer::Redraws() const {
    std::lock_guard<std::recursive_mutex> guard(ScreenPenLock());
    return redraws_;
}
