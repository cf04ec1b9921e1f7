// The recording dialog (232): while a lesson is recorded it sits at the top of the screen with
// the time recorded and the size of the file, offers Pause and Stop, and slides up to a thin
// strip when the mouse is elsewhere. The frame's record command creates it when a recording
// starts and removes it when the recording stops.
#pragma once

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <string>

class CCourseRecorder;
class QLabel;
class QPushButton;
class QTimer;

class CRecordingDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kIDD = 232;
    static constexpr int kStopId = 1;
    static constexpr int kTimeId = 1239;
    static constexpr int kSizeId = 1238;
    static constexpr int kPauseId = 1285;
    static constexpr int kTimerMs = 1000;
    // Where the dialog opens on the screen.
    static constexpr int kLeft = 200;
    // Slid up, this much of it still shows; it slides up only when its top lies within
    // kSlideZone pixels of the top of the screen.
    static constexpr int kStripPixels = 4;
    static constexpr int kSlideZone = 16;

    // stopCommand is the frame's record command (which stops the recording and removes this
    // dialog); Stop posts it.
    CRecordingDlg(CCourseRecorder& recorder, std::function<void()> stopCommand,
                  QWidget* parent = nullptr);

    // Told each time Pause is switched (paused or resumed).
    void SetPauseHook(std::function<void(bool paused)> hook) { pauseHook_ = std::move(hook); }

    // Where the mouse is, in screen coordinates (tests give their own).
    void SetCursorSource(std::function<QPoint()> source) { cursor_ = std::move(source); }

    // One tick of timer 1 (every second): time, size, sliding up.
    void OnTimer();

    int ElapsedSeconds() const { return elapsed_; }
    bool IsSlidUp() const { return hidden_; }
    bool IsPaused() const { return paused_; }
    QLabel* TimeText() const { return time_; }
    QLabel* SizeText() const { return size_; }
    QPushButton* PauseButton() const { return pause_; }
    QPushButton* StopButton() const { return stop_; }

    // Escape and the window's close leave it open; Stop ends the recording.
    void reject() override {}
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnInitDialog();
    void OnPause();
    void SlideDown();

    std::function<void(bool)> pauseHook_;
    CCourseRecorder& recorder_;
    std::function<void()> stopCommand_;
    std::function<QPoint()> cursor_;
    QLabel* time_ = nullptr;
    QLabel* size_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTimer* timer_ = nullptr;
    int elapsed_ = 0;
    bool hidden_ = false;
    bool paused_ = false;
    bool initialised_ = false;
};

// "1023 B", "1.0 KB", "1.000 MB": the size shown for a byte count.
std::string FormatRecordSize(std::uint64_t bytes);
// "hh:mm:ss" of recorded seconds (hours modulo 24).
std::string FormatRecordTime(int seconds);
