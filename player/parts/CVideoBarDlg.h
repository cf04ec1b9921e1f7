// The content of a video bar of the player: a video window and, in a strip of
// kLevelStripWidth pixels at its right edge while the level strip is on, the sound level
// window.
#pragma once

#include <QWidget>

#include "media/CVideoCodec.h"

class CLevelWnd;
class CPlayerVideoWnd;

class CVideoBarDlg : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 145;
    static constexpr int kLevelStripWidth = 10;

    explicit CVideoBarDlg(QWidget* parent = nullptr, VideoCodecSettings codec = {});
    CPlayerVideoWnd* VideoWnd() const { return video_; }
    CLevelWnd* LevelWnd() const { return level_; }
    void SetLevelStrip(bool on);
    bool LevelStrip() const { return levelStrip_; }
    void LayOut();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    CPlayerVideoWnd* video_ = nullptr;
    CLevelWnd* level_ = nullptr;
    bool levelStrip_ = false;
};
