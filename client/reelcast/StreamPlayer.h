// What the media broadcast and the media window ask of a stream player: bytes queued in
// order, a head to open a stream whose start it never gets, play, pause, a seek that aligns
// playback with the bytes added next, the queue's fill, and a picture to show. The real one
// is CMpgStreamPlayer; tests give a recorder.
#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <string>

#include "base/BaseTypes.h"

class QWidget;

class StreamPlayer {
  public:
    virtual ~StreamPlayer() = default;
    virtual void SetFileExt(const std::string& ext) = 0;
    virtual void EmptyBuffer() = 0;
    virtual void AddBuffer(const BYTE* data, int len) = 0;
    virtual void SetHead(const BYTE* head, int len) = 0;
    virtual void SetOpenPos(int position) = 0;
    virtual bool OpenVideo(QRect rect, QWidget* window) = 0;
    virtual void CloseVideo() = 0;
    virtual void PlayVideo() = 0;
    virtual void PauseVideo() = 0;
    virtual void Seek(int position) = 0;
    virtual bool WillEmpty() const = 0;
    virtual bool WillFull() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void FullScreenVideo(bool on) = 0;
    virtual bool IsFullScreen() const = 0;
    // Gains of the two channels, 0 (silent) to 65535 (as decoded).
    virtual void SetVolume(int left, int right) = 0;
    // The picture to show now (null before the first), and a call (from the player's thread)
    // when a new one is ready.
    virtual QImage CurrentPicture() const = 0;
    virtual void SetPictureCallback(std::function<void()> ready) = 0;
    // How long after its first picture arrives playback starts (after an open or a flush):
    // a receiver's margin against pieces that come late.
    virtual void SetStartDelay(int /*ms*/) {}
    // No bytes follow what is queued: the player plays it out and finishes (a file played
    // whole, not a stream).
    virtual void SetEndOfData() {}
    virtual bool Finished() const { return false; }
};
