// File distribution's share of the main frame: the server's file-distribution messages
// (WM_USER+202), the download command (WM_USER+207), the teacher's "Send file" command, and
// the stop of every transfer when the class control stops all activities or the frame closes.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "app/FramePart.h"
#include "base/BaseTypes.h"
#include "filedist/FileDistServices.h"

class CMainFrame;

namespace filedist {
class FileDistributor;
}

class FrameFilesPart : public FramePart {
  public:
    static constexpr int kCmdSendFile = 32823;
    static constexpr BYTE kTestPaperMode = 2;

    explicit FrameFilesPart(CMainFrame& frame);
    ~FrameFilesPart() override;
    FrameFilesPart(const FrameFilesPart&) = delete;
    FrameFilesPart& operator=(const FrameFilesPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;
    void OnLinkLostByWatch() override;

    filedist::FileDistributor* Distributor() const { return distributor_.get(); }
    // The services as the frame fills them (tests look at the seams).
    filedist::FileDistServices Services();

  private:
    void OnSendFile();

    CMainFrame& frame_;
    std::unique_ptr<filedist::FileDistributor> distributor_;
    // The addresses the download commands (WM_USER+207) take, queued just before each post.
    std::deque<std::string> pendingDownloads_;
};
