// Camera video's share of the main frame: the own camera in the own-video pane (casting,
// preview, ban), one play window on each of the eight remote video bars, the monitored-video
// list, and the peer commands 2 (video frame, socket thread), 8 (cast notices), 14 (view
// requests) and 15 (allow video). The class control reaches it through its seams; the voice
// part paces the play windows by the voice queue (SetPlayTime).
#pragma once

#include <QPointer>
#include <QTimer>
#include <array>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "app/FramePart.h"
#include "app/PeerProbeQueue.h"
#include "base/BaseTypes.h"

class CMainFrame;
class CNetPacket;
class CRVideoBar;
class CVideoCaptureWnd;
class CVideoPlayWnd;
class HubVideoTransport;
struct PeerCommand;

class FrameVideoPart : public FramePart {
  public:
    static constexpr int kPeerVideoFrame = 2;
    static constexpr int kPeerCastNotice = 8;
    static constexpr int kPeerView = 14;
    static constexpr int kPeerAllowVideo = 15;
    static constexpr UINT kFloatVideoBarMessage = WM_USER + 105;
    static constexpr UINT kRgb24RequestMessage = WM_USER + 110;
    static constexpr int kCmdBanView = 32813;
    static constexpr int kFloatingBarWidth = 250;
    static constexpr int kFloatingBarHeight = 200;

    explicit FrameVideoPart(CMainFrame& frame);
    ~FrameVideoPart() override;
    FrameVideoPart(const FrameVideoPart&) = delete;
    FrameVideoPart& operator=(const FrameVideoPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnServerEvent(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // Socket thread: one video frame (command 2).
    void OnPeerVideo(const PeerCommand& command);
    void OnCastNotice(const PeerCommand& command);
    void OnView(const PeerCommand& command);
    void OnAllowVideo(const PeerCommand& command);
    // "Video setting" (dialog 231), modal; the settings pages open it too.
    void RunVideoSettings(bool formatDialog, bool sourceDialog);
    // The camera takes the current settings the next time it opens.
    void ApplyCameraSettings();
    // The own camera cast to every member (button 32772): started or stopped.
    void OnVideoCast();

    // The play window showing a member's stream, or a free one given to him; null when all
    // eight are busy. Any thread.
    CVideoPlayWnd* GetVideoWindowForUser(DWORD member, int stream);
    CRVideoBar* FindVideoBarByUser(DWORD member) const;
    void AddMonitoredUser(DWORD member);
    void RemoveMonitoredUser(DWORD member);
    bool IsMonitored(DWORD member) const;
    void ClearMonitoredUsers();
    // Closes the bar showing a member (true when one did), or every bar.
    bool CloseRemoteVideoOf(DWORD member);
    void CloseAllRemoteVideos();
    // Any thread: the voice queue's playing time for every active play window.
    void SetPlayTime(int ms);

    CVideoCaptureWnd* Camera() const { return camera_; }
    CVideoPlayWnd* PlayWindow(int i) const;
    // The members of the classroom besides this one.
    std::vector<DWORD> AllOtherMembers() const;
    // The bar of play window i (0-7), null before OnCreate.
    CRVideoBar* Bar(int i) const { return bars_.at(static_cast<std::size_t>(i)); }

  private:
    bool VideoCastButtonAllowed();
    void UpdateOwnFlag();
    // The member's viewed mark in his record, and his row in the member list.
    void MarkViewed(DWORD member, bool viewed);
    CVideoPlayWnd* PlayWindowOf(const CRVideoBar& bar) const;
    void FillArrangementSeams();
    // The order in which free bars are given out (interface thread, kept for the socket
    // thread): visible docked bars highest first, then visible floating ones, then the rest.
    void RefreshBarOrder();
    // A viewed member becomes a UDP peer, probed on the probe thread (an answer takes seconds).
    void ProbeViewedMember(DWORD member);

    CMainFrame& frame_;
    std::unique_ptr<HubVideoTransport> transport_;
    CVideoCaptureWnd* camera_ = nullptr;  // owned by the own-video pane
    std::array<std::unique_ptr<CVideoPlayWnd>, 8> play_;
    std::array<CRVideoBar*, 8> bars_{};
    // Guards the bar assignment and the monitored list (socket and interface threads).
    mutable std::mutex lock_;
    std::vector<DWORD> monitored_;
    std::array<int, 8> barOrder_{0, 1, 2, 3, 4, 5, 6, 7};  // guarded by lock_
    std::unique_ptr<QTimer> orderTimer_;
    bool created_ = false;
    // The play windows live between OnCreate and OnClose; socket threads hold this shared
    // while they hand a frame over, the close takes it whole.
    mutable std::shared_mutex playLock_;
    bool playing_ = false;
    PeerProbeQueue probes_;
};
