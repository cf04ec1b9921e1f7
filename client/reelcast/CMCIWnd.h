// The media window: plays one sound or video file (wave, MP3, MPEG program stream or Video
// CD track, AVI) on the stream player and shows video in itself. The event sounds are played
// here too. A MIDI file is rendered by the synthesiser (MidiSynth.h) when it is opened and
// played as the wave it makes; a damaged one, or none of the sound fonts installed, leaves an
// error text and opens nothing.
//
// Threads: the interface thread only; PlayEventSound may be called from any thread and
// passes the request on to it.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "base/BaseTypes.h"
#include "reelcast/StreamPlayer.h"

class CMCIWnd : public QWidget {
    Q_OBJECT

  public:
    enum PlayFlag { kPlayNow = 1, kRepeat = 2, kCloseAtEnd = 4 };
    enum FileType { kNone = -1, kWave = 0, kMidi = 1, kAvi = 2, kMpeg = 3, kMp3 = 4 };
    enum State { kNoDevice = 1, kOpen = 3, kPlayingBit = 16 };
    static constexpr int kTimerMs = 500;
    // Files are read whole into the player; larger ones are refused.
    static constexpr std::size_t kMaxFileBytes = 256u << 20;

    using PlayerFactory = std::function<std::unique_ptr<StreamPlayer>()>;
    explicit CMCIWnd(PlayerFactory makePlayer, QWidget* parent = nullptr);
    ~CMCIWnd() override;

    // The type by the file's extension (any case); kNone for any other.
    static int FileTypeOf(const std::string& path);

    BOOL Create(QWidget* parent, QRect rect, int id);
    // Opens path and plays it as flags say; 0.
    int Open(const std::string& path, int flags);
    void Play();
    void Close();
    // Where playback is (milliseconds of the media) and how far through the file (0..65535).
    void GetPosition(long* position, int* fraction) const;
    bool IsOpen() const { return (state_ & 2) != 0; }
    bool IsPlaying() const { return (state_ & kPlayingBit) != 0; }
    int FileType() const { return type_; }
    const QString& LastError() const { return error_; }
    // Plays (or, with an empty path, ends) an event sound; any thread.
    void PlayEventSound(const std::string& path, bool repeat);
    // Files played to their end so far.
    int PlayedToEnd() const { return playedToEnd_; }
    StreamPlayer* Player() const { return player_.get(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void OnTimer();

    PlayerFactory makePlayer_;
    std::unique_ptr<StreamPlayer> player_;
    QTimer timer_;
    std::string path_;
    std::vector<BYTE> bytes_;  // what the player is given: a MIDI file's rendered wave
    std::string playExt_;      // the type the player reads bytes_ as
    int flags_ = 0;
    int type_ = kNone;
    int state_ = kNoDevice;
    int id_ = -1;
    QString error_;
    int playedToEnd_ = 0;
    // Opened without a play flag: a video or MP3 shows its first picture, silent, then holds.
    bool firstPictureOnly_ = false;
    long lastPosition_ = 0;  // refreshed by the timer while playing
};
