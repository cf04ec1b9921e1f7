// The annotation board of a viewer's screen window (and of the player): received pen
// commands drawn by an engine over the frozen screen picture.
//
// The work a received command causes is bounded: the board is brought up to date only when it
// is shown (PaintTo) or read (Board), once for everything that came since. Until then the
// frozen picture is held as it came (shared, not copied), board operations fold into one (a
// clear or a fill makes the drawings before it moot), drawing commands wait in a list of at
// most kMaxPendingBytes (beyond that they are drawn at once), and closing drops it all. A
// flood of clears therefore costs one redraw.
#pragma once

#include <optional>
#include <vector>

#include "screen/CScreenPenEngine.h"
#include "screen/CScreenWnd.h"

class ScreenPenLayer : public ScreenAnnotationLayer {
  public:
    static constexpr std::size_t kMaxPendingBytes = 256 * 1024;

    void SetBackground(const QImage& picture, QSize remote) override;
    void DrawCommand(std::span<const BYTE> command) override;
    void PaintTo(QPainter& painter, const QRect& target) override;
    // A copy of the board as shown (empty when no board), for tests.
    QImage Board() const;
    // Commands taken so far (any thread).
    int Drawn() const;
    // Times the board's layers were brought up to date (any thread).
    int Redraws() const;

  private:
    // Everything that came since the last redraw, applied to the engine (ScreenPenLock held).
    void Apply() const;

    mutable CScreenPenEngine engine_;
    int drawn_ = 0;
    mutable int redraws_ = 0;
    // Pending: a new board on this picture, then one board operation, then the drawings.
    mutable std::optional<QImage> picture_;
    mutable QSize pictureSize_;
    mutable BYTE boardOp_ = 0;
    mutable std::vector<std::vector<BYTE>> drawings_;
    mutable std::size_t pendingBytes_ = 0;
};
