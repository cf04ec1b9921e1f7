// The annotation board of a viewer's screen window (and of the player): received pen
// commands drawn by an engine over the frozen screen picture.
#pragma once

#include "screen/CScreenPenEngine.h"
#include "screen/CScreenWnd.h"

class ScreenPenLayer : public ScreenAnnotationLayer {
  public:
    void SetBackground(const QImage& picture, QSize remote) override;
    void DrawCommand(std::span<const BYTE> command) override;
    void PaintTo(QPainter& painter, const QRect& target) override;
    // A copy of the board as shown (empty when no board), for tests.
    QImage Board() const;
    // Commands drawn so far (any thread).
    int Drawn() const;

  private:
    CScreenPenEngine engine_;
    int drawn_ = 0;
};
