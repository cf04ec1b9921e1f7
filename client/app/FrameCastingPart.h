// Casting and rights on the member list's selection: letting a member cast his camera, making
// him the speaker (the holder of the in-charge token), monitoring members' video and the timed
// rotation over several, the audition dialog on both sides (peer command 33), the remote
// media settings (presets or the remote-setting dialog), the cast computer's screen-cast
// permission, and the ticks and greying of these commands and of the rights items in the
// member list's menus (computed from the selection when a menu is built).
//
// Timed steps (the rotation's timer 3, the 300 ms steps around a temporary group) run on
// single-shot timers of the interface thread, one chain at a time; nothing here blocks.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "app/FramePart.h"
#include "base/BaseTypes.h"

#include "app/CAuditionDlg.h"
class CMainFrame;
class CMemberListCtrl;
struct PeerCommand;
struct USER_RECORD;

class FrameCastingPart : public FramePart {
  public:
    static constexpr int kCmdAllowSpeaking = 32803;
    static constexpr int kCmdMonitorVideo = 32804;
    static constexpr int kCmdAllowVideo = 32805;
    static constexpr int kCmdAudition = 32877;
    static constexpr int kCmdSetSpeaker = 32888;
    static constexpr int kCmdRound1 = 32894;
    static constexpr int kCmdRound2 = 32897;
    static constexpr int kCmdRound3 = 32895;
    static constexpr int kCmdRound4 = 32896;
    static constexpr int kCmdEndRound = 32898;
    static constexpr int kCmdFirstRemoteSetting = 32878;  // presets 0..6, then 32885 custom
    static constexpr int kCmdCustomRemoteSetting = 32885;
    static constexpr int kCmdAllowScreenCast = 32886;
    static constexpr int kCmdAuthoriseRecord = 32848;
    static constexpr int kCmdAuthoriseWhiteboard = 32849;
    static constexpr int kCmdAllowRecord = 32850;
    static constexpr int kCmdAllowWhiteboard = 32851;
    static constexpr int kCmdDisableRecord = 32852;
    static constexpr int kCmdDisableWhiteboard = 32853;

    static constexpr BYTE kPeerAllowVideo = 15;
    static constexpr BYTE kPeerSpeaker = 38;
    static constexpr BYTE kPeerRemoteSetting = 35;
    static constexpr BYTE kPeerScreenPermission = 34;
    static constexpr int kGroupStepMs = 300;
    // The temporary group of a remote setting to several: (own id << 24) | 3.
    static constexpr DWORD kRemoteSettingGroupLow = 3;

    explicit FrameCastingPart(CMainFrame& frame);
    ~FrameCastingPart() override;
    FrameCastingPart(const FrameCastingPart&) = delete;
    FrameCastingPart& operator=(const FrameCastingPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    void OnServerEvent(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // ---- commands on the selection ----
    void OnAllowVideo(DWORD member);
    void OnSetSpeaker(DWORD member);
    void OnMonitorVideo(DWORD member);
    // Starts the rotation over the members, n videos at a time; stops it.
    void OnAutoRound(const std::vector<DWORD>& members, int n);
    void EndAutoMonitor();
    void AutoRoundStep();
    void OnRemoteSetting(int id);
    void OnAllowScreenCast(DWORD member);
    // The teacher's audition dialog for a member (the class control has made its checks).
    void OpenAudition(DWORD member);
    // Peer command 33 (interface thread, sender checked by the dispatch).
    void OnPeerAudition(const PeerCommand& command);
    // The command states of this part's commands for the member list's selection.
    void UpdateStates();

    // The next group of a rotation: n members from index on, wrapping at the end.
    static std::vector<DWORD> NextRotationGroup(const std::vector<DWORD>& list, std::size_t* index,
                                                int n);

    // What tests look at.
    CAuditionDlg* Audition() const { return audition_.data(); }
    DWORD AuditionPartner() const;
    const std::vector<DWORD>& RotationList() const { return rotation_; }
    int RotationSize() const { return rotationSize_; }
    bool GroupChainRunning() const { return groupChain_; }

  private:
    CMemberListCtrl* List() const;
    std::vector<DWORD> SelectedIds() const;
    // The one selected member (0 when not exactly one is).
    DWORD OneSelected() const;
    bool IsTeacher() const;
    bool PlayingBack() const;
    void SendToMember(DWORD member, BYTE command, BYTE sub);
    void Tell(const char* text);
    void CloseAllMonitored();
    void CreateAudition(DWORD partner, bool teacherSide);
    void AuditionFinished(bool letSpeak);
    void SelectOnly(DWORD member);

    CMainFrame& frame_;
    QObject timers_;  // owns the pending single-shot steps; they die with the part
    QPointer<CAuditionDlg> audition_;
    std::vector<DWORD> rotation_;
    std::size_t rotationNext_ = 0;
    int rotationSize_ = 0;
    bool groupChain_ = false;
    bool created_ = false;
};
