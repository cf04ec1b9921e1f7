// The drawing core of screen annotation: three layers as large as the caster's screen (the
// background the drawing lies on, the display that shows background plus drawing, and a
// scratch layer for rubber-banding), the drawing settings, the gesture in progress and the
// freehand points not sent yet. The caster's overlay draws the user's gestures with it and
// turns each finished gesture into a pen command; a viewer's screen window and the player
// execute received commands with it. A received command never changes the local settings.
//
// Threads: every use of the layers holds ScreenPenLock() (recursive, shared by all engines):
// a viewer executes commands on the socket thread while the interface thread paints.
#pragma once

#include <QImage>
#include <QRect>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "screen/ScreenPenCommand.h"

class QPainter;

std::recursive_mutex& ScreenPenLock();

class CScreenPenEngine {
  public:
    CScreenPenEngine();

    // ---- layers ----
    // A new board of this size on a copy of capture (or white when capture is null); the
    // settings and the freehand points start afresh.
    void Create(QSize size, const QImage* capture);
    // The board on the top-left size of picture (a viewer's last screen picture); never
    // larger than the picture.
    void SetBackground(const QImage& picture, QSize size);
    void FreeResources();
    bool HasLayers() const { return !display_.isNull(); }
    QSize Size() const { return size_; }
    // The display layer into target (scaled when the sizes differ).
    void PaintTo(QPainter& painter, const QRect& target) const;
    // What the overlay shows: the rubber band while a shape is dragged, else the display.
    void PaintLive(QPainter& painter, const QRect& area) const;
    const QImage& Display() const { return display_; }
    const QImage& Background() const { return background_; }

    // ---- settings (the palette writes them) ----
    screenpen::PenSettings settings;
    void Reset();

    // ---- local gestures (interface thread) ----
    void OnLButtonDown(int x, int y);
    // The rectangle of the display layer that changed.
    QRect OnMouseMove(int x, int y);
    QRect OnLButtonUp(int x, int y);
    bool Gesture() const { return gesture_; }
    // The command of the finished gesture (empty: nothing to send). With headerOnly the
    // 73 bytes of settings.
    std::vector<BYTE> BuildCommand(bool headerOnly) const;
    // Freehand points drawn but not sent; the owner takes them with TakeFreehand.
    int FreehandCount() const { return static_cast<int>(freehand_.size()); }
    std::vector<screenpen::PenPoint> TakeFreehand();
    // Text entry: the text tool's release opened an edit at TextRect(); its text comes back.
    bool TextEntry() const { return textEntry_; }
    QRect TextRect() const { return textRect_; }
    void SetTextEntry(bool on) { textEntry_ = on; }
    void BeginText(const std::string& text, QSize editSize);
    QRect FinishText(const std::string& text);

    // ---- commands and board operations ----
    // Executes one received command into the display layer; returns the changed rectangle
    // (empty when nothing was drawn). Byte 0 = 26 deletes the layers.
    QRect ExecuteCommand(std::span<const BYTE> command);
    void ClearDrawing();
    void FillBoard(DWORD colour);

    // The rule of the current tool for the two points into target (the scratch or display
    // layer); remote keeps the points out of the freehand buffer.
    void DrawShape(QImage& target, QPoint p0, QPoint p1, const std::string& text, bool remote);
    static QRect GetUpdateRect(int tool, int penWidth, QPoint p0, QPoint p1, QSize screen);

    // The same-colour region around start filled with colour (scanline, iterative).
    static void FloodFill(QImage& image, QPoint start, QRgb colour);

  private:
    void DrawFreehandPoints(const std::vector<screenpen::PenPoint>& points);

    QSize size_;
    QImage background_;
    QImage display_;
    QImage scratch_;
    bool gesture_ = false;
    bool textEntry_ = false;
    int previousTool_ = screenpen::kToolPencil;
    std::string text_;
    QPoint start_;
    QPoint current_;
    QRect lastUpdate_;
    QRect textRect_;
    std::vector<screenpen::PenPoint> freehand_;
};
