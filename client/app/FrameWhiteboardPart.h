// The whiteboard's share of the main frame: the whiteboard window and its tool strip on the
// main view's whiteboard page, the records this member draws sent to the class and written to
// an open course recording, received records (peer command 1) applied and, when a leader of
// the class drew, the whiteboard page brought up; the page tabs and the board turned together;
// the board's commands, the late joiner's package name and the class control's whiteboard
// seams.
//
// Threads: everything runs on the interface thread except peer command 1, which arrives on
// the socket thread; the board copies it into its queue there (never waiting for its model or
// the interface) and applies it on the interface thread; the page switch is queued too.
// Received drawings the board could not keep are told in the class events.
#pragma once

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/FramePart.h"

class CMainFrame;
class CWhiteBoardWnd;
class QTimer;
class FrameWhiteboardSession;

class FrameWhiteboardPart : public FramePart {
  public:
    // Peer command of whiteboard records.
    static constexpr int kPeerBoardRecord = 1;
    // The frame's page value that brings up the whiteboard page.
    static constexpr DWORD kShowWhiteboardPage = 0x10011;

    explicit FrameWhiteboardPart(CMainFrame& frame);
    ~FrameWhiteboardPart() override;
    FrameWhiteboardPart(const FrameWhiteboardPart&) = delete;
    FrameWhiteboardPart& operator=(const FrameWhiteboardPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    void OnServerEvent(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // The window (null before OnCreate).
    CWhiteBoardWnd* Window() const;

  private:
    // senderLeads: the dispatch's word that the sender leads the class (the page comes up).
    void OnBoardRecord(DWORD sender, bool senderLeads, const BYTE* body, int length);
    void OnPageRequest(DWORD page);
    void NoteShownPage();

    CMainFrame& frame_;
    std::unique_ptr<FrameWhiteboardSession> session_;
    QPointer<CWhiteBoardWnd> window_;
    // The same window for the socket thread; the view owns it and outlives this part.
    std::atomic<CWhiteBoardWnd*> board_{nullptr};
    // Whether the main view shows the whiteboard page, for the socket thread.
    std::atomic<bool> boardShown_{false};
    std::atomic<bool> closing_{false};
    std::atomic<bool> pageSwitchQueued_{false};
};
