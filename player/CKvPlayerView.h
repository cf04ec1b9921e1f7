// The player's main view: the whiteboard, the screen window and the web pane (one of them
// shown at a time), the voice window, the position slider and the clock. Every record of a
// recording or of a live class ends in PlayRecord, which routes it by its track and channel.
//
// Threads: PlayRecord runs on the engine's playback thread, a live receive thread or the
// interface thread. Whiteboard, screen, cursor, annotation, video and voice records are
// handed to their windows on the calling thread (each window guards itself); whatever touches
// widgets (chat lines, web pages, which pane is shown, the end notice) is queued to the
// interface thread as an owned copy, so no caller ever waits for the interface thread.
#pragma once

#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "base/BaseTypes.h"
#include "courseware/BrowserControl.h"
#include "player/PlayerIds.h"
#include "player/RecordHolder.h"
#include "player/parts/PlayerSeams.h"
#include "recording/CourseReplaySink.h"

class CKvExplorer;
class CKvPlayerDoc;
class CScreenWnd;
class CTextBarDlg;
class CVocWnd;
class CWhiteBoardWnd;
class PlayerVideoOutput;
class ScreenPenLayer;

struct PlayerViewOptions {
    // The web pane's browser; null makes the WebEngine browser.
    std::unique_ptr<BrowserControl> browser;
    // Whether the voice window opens the sound output (tests without sound leave it out).
    bool voice = true;
    // Local copies of recorded web pages are looked for here.
    std::filesystem::path pagesFolder;
    // The screen the screen window starts with.
    QSize localScreen{1024, 768};
};

class CKvPlayerView : public QWidget, public CourseReplaySink {
    Q_OBJECT

  public:
    enum class Pane { kWhiteboard, kScreen, kWeb };
    static constexpr int kClockTimerMs = 1000;
    static constexpr int kRowHeight = 25;
    static constexpr int kClockWidth = 80;
    static constexpr int kVoicePcmBytes = 480;
    // Voice records of more blocks than this rest after every second block (off the interface
    // thread only): the voice window's queue gets its turn.
    static constexpr int kVoiceRestAfterBlocks = 3;
    static constexpr int kVoiceRestMs = 10;
    // A video frame body is at least this long.
    static constexpr std::size_t kMinVideoFrameBytes = 5;

    explicit CKvPlayerView(PlayerViewOptions options, QWidget* parent = nullptr);
    ~CKvPlayerView() override;

    void SetDocument(CKvPlayerDoc* doc) { doc_ = doc; }
    void SetTextBar(CTextBarDlg* textBar) { textBar_ = textBar; }
    void SetVideoOutput(PlayerVideoOutput* video) { video_.store(video); }
    // Shows the bar of a video channel (0..8) that is not visible (the frame's job).
    void SetChannelBarRequest(std::function<void(int channel)> request) {
        channelBarRequest_ = std::move(request);
    }
    // Toggles the frame's full view (a double click on the screen picture, or a click while
    // the picture fills the screen).
    void SetFullViewRequest(std::function<void()> request) {
        fullViewRequest_ = std::move(request);
    }
    // The seams above and whether they are filled.
    void ListSeams(PlayerSeams& out) const;

    // The record handler. wParam = channel byte << 16 | track code, or kEndNotice.
    void PlayRecord(DWORD wParam, const RECORD_HOLDER& holder);
    void PlayRecord(DWORD wParam, std::span<const BYTE> data, DWORD time, DWORD sender);

    // A new source: the text bar and the whiteboard start empty.
    void ResetForNewSource();
    // The end notice's display: whiteboard shown, black screen picture, slider and clock at 0.
    void ShowEnded();
    // Every video window is reset; the sound level window is cleared.
    void ResetVideo();
    void ClearSoundLevel();
    void SetFullView(bool full);
    bool FullView() const { return fullView_; }
    // The clock's one-second step (timer 1).
    void OnClockTick();
    // What the slider and clock show now.
    int SliderPosition() const { return slider_->value(); }
    QString ClockText() const { return clock_->text(); }
    // The slider's release: seek to its position.
    void OnSliderReleased();
    void OnSliderMoved();

    Pane ShownPane() const { return pane_.load(); }
    CWhiteBoardWnd* Whiteboard() const { return whiteboard_; }
    CScreenWnd* ScreenWindow() const { return screen_; }
    // The screen annotations of the lesson, drawn over the screen picture.
    ScreenPenLayer* AnnotationBoard() const { return board_.get(); }
    CKvExplorer* Explorer() const { return explorer_; }
    QWidget* WebPane() const { return webPane_; }
    QSlider* Slider() const { return slider_; }
    CVocWnd* VoiceWindow() const { return voc_.get(); }
    // Voice blocks handed to the voice window (all records).
    int VoiceBlocksPlayed() const { return voiceBlocks_.load(); }

    // CourseReplaySink: the engine's records.
    void OnReplayedCommand(const ReplayedCommand& command) override;
    void OnPlaybackEnd() override;
    int VoiceQueuedBytes() override;
    void ResetVoiceChannels() override;

    static QString FormatClock(DWORD elapsedSeconds, std::int64_t totalMs);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool OnInterfaceThread() const;
    // Runs fn on the interface thread: at once when already there, else queued.
    void OnInterface(std::function<void()> fn);
    void ShowPane(Pane pane);
    void RequestPane(Pane pane);
    void PlayVoice(std::span<const BYTE> data, DWORD sender, int channel);
    void PlayVideo(std::span<const BYTE> data, DWORD sender, int channel);
    void AppendText(std::span<const BYTE> data);
    void LayoutChildren();

    CKvPlayerDoc* doc_ = nullptr;
    CTextBarDlg* textBar_ = nullptr;
    std::atomic<PlayerVideoOutput*> video_{nullptr};
    std::function<void(int)> channelBarRequest_;
    std::function<void()> fullViewRequest_;

    CWhiteBoardWnd* whiteboard_ = nullptr;
    CScreenWnd* screen_ = nullptr;
    std::unique_ptr<ScreenPenLayer> board_;
    QWidget* webPane_ = nullptr;
    CKvExplorer* explorer_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* clock_ = nullptr;
    QTimer clockTimer_;
    std::unique_ptr<CVocWnd> voc_;

    std::atomic<Pane> pane_{Pane::kWhiteboard};
    std::atomic<bool> firstScreenFrame_{true};
    std::atomic<int> voiceBlocks_{0};
    bool fullView_ = false;
    bool sliderHeld_ = false;
};
