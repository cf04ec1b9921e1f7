// The sound level window: a vertical bar (green at the bottom through yellow to red at the top)
// of the last voice level, with a white peak marker that falls a little faster every 30 ms.
// SetLevel may be called on any thread; the drawing happens on the interface thread.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>

class QTimer;

class CLevelWnd : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTimerMs = 30;
    static constexpr int kLevelPerPixel = 150;
    static constexpr int kPeakBand = 5;
    static constexpr int kPeakStep = 5;
    static constexpr int kNoPeak = 10000;

    explicit CLevelWnd(QWidget* parent = nullptr);
    // The level of a voice block (its absolute value is kept).
    void SetLevel(int level);
    int Level() const { return level_.load(); }
    int PeakY() const { return peak_; }
    int BarTop() const { return barTop_; }
    // The 30 ms step of the peak marker (tests call it to skip the wait).
    void MovePeak();
    // The drawn face (tests).
    const QImage& Face() const { return face_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Draw();
    void DrawPeak(bool eraseOld);

    std::atomic<int> level_{0};
    std::atomic<bool> pending_{false};
    int barTop_ = 0;  // 0: none drawn yet
    int peak_ = kNoPeak;
    int previousPeak_ = kNoPeak;
    int fallStep_ = kPeakStep;
    QImage face_;
    QTimer* timer_ = nullptr;
};
