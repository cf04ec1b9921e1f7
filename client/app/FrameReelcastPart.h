// The media-file broadcast's share of the main frame: "Media broadcast" (32909) opens the
// broadcast window on the teacher side; on a student the teacher's notice (peer command 18)
// opens and closes the receiving window and the stream (peer command 19) goes to it. The
// media window that plays the event sounds lives here too. The frame's close ends both.
//
// Threads: stream data arrive on a socket thread; the window pointer they use is guarded by
// one lock, and the window is made and destroyed on the interface thread under it.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "app/FramePart.h"
#include "media/SoundDevice.h"
#include "reelcast/CMCIWnd.h"

class CMainFrame;
class CReelcastDlg;
class HubReelcastLink;
class QTimer;
struct PeerCommand;

class FrameReelcastPart : public FramePart {
  public:
    static constexpr int kCmdMediaBroadcast = 32909;
    // After the teacher closed the broadcast, head pieces still under way open nothing.
    static constexpr int kReopenHoldMs = 3000;

    // sound: where the players' sound goes (ALSA's device of the settings, or a test's).
    explicit FrameReelcastPart(CMainFrame& frame, SoundBackend sound = AlsaSoundBackend());
    ~FrameReelcastPart() override;
    FrameReelcastPart(const FrameReelcastPart&) = delete;
    FrameReelcastPart& operator=(const FrameReelcastPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    void OnClose() override;

    CReelcastDlg* Dialog() const;
    CMCIWnd* MediaWindow() const { return media_.data(); }
    // Teacher side: opens (or shows) the broadcast window.
    CReelcastDlg* OpenBroadcast();

  private:
    CReelcastDlg* MakeDialog(bool sender);
    void DestroyDialog();
    void OnNotice(const PeerCommand& c);
    void OnStream(const PeerCommand& c);

    CMainFrame& frame_;
    SoundBackend sound_;
    std::unique_ptr<HubReelcastLink> link_;
    mutable std::mutex lock_;
    CReelcastDlg* dlg_ = nullptr;  // owned; made and destroyed on the interface thread
    std::atomic<bool> openPending_{false};
    std::atomic<std::chrono::steady_clock::time_point> reopenAfter_{};
    QPointer<CMCIWnd> media_;
};
