// A small main frame with the bars the program's frame has (own video 109, member list 110,
// four video bars 500 to 503), a private settings folder, and helpers to wait for layouts.
#pragma once

#include <QMainWindow>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <vector>

#include "bars/CRVideoBar.h"
#include "bars/CZControlBarG.h"

class CSysParam;

namespace barstest {

// Reads the shipped "Normal" skin of the source tree (QV_SOURCE_DIR) for a 1024-pixel screen
// into param; false when the tree is not named or the skin is incomplete.
bool LoadShippedSkin(CSysParam& param);

class TestFrame {
  public:
    explicit TestFrame(QSize size = {1000, 700}, int videoBars = 4);
    ~TestFrame();

    QMainWindow& Frame() { return *frame_; }
    std::vector<CZControlBar*> AllBars() const;
    CZControlBarG* OwnVideo() const { return ownVideo_; }
    CZControlBarG* MemberList() const { return memberList_; }
    const std::vector<CRVideoBar*>& VideoBars() const { return videoBars_; }
    CZControlBar* Bar(UINT id) const;
    std::filesystem::path Dir() const;

    // Adds the top (115) and bottom (117) panes, pinned to the given heights as the skin pins
    // them; they take part in AllBars from now on.
    void AddPanes(int topHeight, int bottomHeight);
    CZControlBarG* Top() const { return top_; }
    CZControlBarG* Bottom() const { return bottom_; }

    // Shows the frame and lets the layout settle.
    void ShowAndSettle();

  private:
    QTemporaryDir dir_;
    std::unique_ptr<QMainWindow> frame_;
    CZControlBarG* ownVideo_ = nullptr;
    CZControlBarG* memberList_ = nullptr;
    std::vector<CRVideoBar*> videoBars_;
    CZControlBarG* top_ = nullptr;
    CZControlBarG* bottom_ = nullptr;
};

// Lets queued events and layout requests run.
void Settle();
// A picture with a frame border and a caption band, like a skin's video-bar picture.
QImage MakeFramePicture(int w, int h, int inset, int captionHeight);
// Where tests put the pictures they write for looking at.
std::filesystem::path OutputDir();

}  // namespace barstest
