// The playback progress dialog (258): how far the recording player has got, as a slider and a
// percentage; dragging the slider jumps, Stop runs the stop-playback command. The player
// creates it on Open and removes it on Stop.
#pragma once

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>

class CCoursePlayer;
class QLabel;
class QPushButton;
class QSlider;

class CPlaybackProgressDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kIDD = 258;
    static constexpr int kSliderId = 1280;
    static constexpr int kPercentId = 1303;
    static constexpr int kStopId = 1286;
    static constexpr int kSliderRange = 10000;

    explicit CPlaybackProgressDlg(QWidget* parent = nullptr);

    void SetLength(std::uint64_t length) { length_.store(length); }
    std::uint64_t Length() const { return length_.load(); }
    void SetPlayer(CCoursePlayer* player) { player_ = player; }
    // Run (posted) by Stop: the frame's stop-playback command.
    void SetStopCommand(std::function<void()> command) { stopCommand_ = std::move(command); }

    // From the playback thread: the byte position reached; shown on the dialog's thread.
    void SetPosition(std::uint64_t position);
    // The same, on the dialog's thread.
    void ShowPosition(std::uint64_t position);
    bool IsDragging() const { return dragging_.load(); }

    QSlider* Slider() const { return slider_; }
    QLabel* PercentText() const { return percent_; }
    QPushButton* StopButton() const { return stop_; }

    // Enter and Escape leave it open.
    void accept() override {}
    void reject() override {}

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The user let go of the slider: jump to the byte the thumb stands for.
    void SeekToSlider();

    QSlider* slider_ = nullptr;
    QLabel* percent_ = nullptr;
    QPushButton* stop_ = nullptr;
    CCoursePlayer* player_ = nullptr;
    std::function<void()> stopCommand_;
    std::atomic<std::uint64_t> length_{0};
    std::atomic<bool> dragging_{false};
    bool placed_ = false;
};
