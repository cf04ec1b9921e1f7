// The voice half of the private talks, for the forum's private-talk panes: each talk makes the
// member a direct UDP peer, opens the microphone and sends my voice to him alone; the tab in
// front chooses whom the voice goes to and whose voice is heard (the front partner).
//
// Lifetime: the voice part makes it and the forum view keeps it (shared) as long as the view
// lives, since the view's private panes still end their talks while it is destroyed. When the
// voice part closes it detaches: the talks end, the probes are joined and later calls do
// nothing.
//
// Threads: everything on the interface thread, except FrontPartner, which the socket threads
// read for every voice packet.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "discussion/PrivateVoiceControl.h"
#include "media/CVoiceTalkWnd.h"

class CNetHub;
class CVoiceSender;
class VoiceTransport;

class FramePrivateVoice : public PrivateVoiceControl {
  public:
    // No private-talk tab is in front: every member is heard.
    static constexpr DWORD kNoPartner = 0xFFFFFFFF;

    struct Services {
        std::function<int()> voiceCodec;  // [Format] VoiceCompressStyle
        std::function<void()> openMicrophone;
        std::function<void()> closeMicrophone;
        // The relay target of my talk to the class while it runs.
        std::function<std::optional<DWORD>()> classTalkTarget;
    };

    FramePrivateVoice(CNetHub& hub, CVoiceSender& sender, VoiceTransport& transport,
                      Services services);
    ~FramePrivateVoice() override;
    FramePrivateVoice(const FramePrivateVoice&) = delete;
    FramePrivateVoice& operator=(const FramePrivateVoice&) = delete;

    // PrivateVoiceControl
    bool StartPrivateVoice(const USER_RECORD& peer) override;
    void StopPrivateVoice(DWORD peerId, bool keepMicrophone) override;
    void FollowPeer(const USER_RECORD& peer) override;

    // The forum's tab in front changed: its private partner, or kNoPartner for a class tab.
    void SetFrontPartner(DWORD memberId) { partner_.store(memberId); }
    // Any thread: the member whose voice alone is heard now, or kNoPartner.
    DWORD FrontPartner() const { return partner_.load(); }
    // A private talk runs (the microphone stays open for it).
    bool Active() const { return !talks_.empty(); }
    bool HasTalk(DWORD memberId) const;
    // The member my voice goes to straight, or kNoPartner.
    DWORD Receiver() const { return receiver_; }
    // My talk to the class ended while private talks run: the voice goes to the peer again.
    void ResumeAfterClassTalk();
    // The voice part closes: every talk ends, the probes are joined, later calls do nothing.
    void Detach();

  private:
    struct Talk {
        DWORD id;
        DWORD ip;  // network byte order
        UINT port;
    };
    struct Probe {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    const Talk* FindTalk(DWORD memberId) const;
    void SendTo(const Talk& talk);
    void StartProbe(DWORD memberId);
    void ReapProbes(bool wait);

    CNetHub& hub_;
    CVoiceSender& sender_;
    VoiceTransport& transport_;
    Services services_;
    std::vector<Talk> talks_;
    std::vector<Probe> probes_;
    DWORD receiver_ = kNoPartner;
    bool detached_ = false;
    std::atomic<DWORD> partner_{kNoPartner};
};

// The speaking meter's host with the private talks in mind: ending the talk to the class
// leaves the microphone open for a private talk that still runs and sends the voice back to
// its peer (not on to the class).
class PrivateAwareTalkHost : public VoiceTalkHost {
  public:
    PrivateAwareTalkHost(VoiceTalkHost& inner, FramePrivateVoice& privateVoice)
        : inner_(inner), private_(privateVoice) {}
    int VoiceCodec() const override { return inner_.VoiceCodec(); }
    void SendToGroup(DWORD target, COMMAND_WORD word, std::span<const BYTE> body) override {
        inner_.SendToGroup(target, word, body);
    }
    void SendToMember(DWORD member, COMMAND_WORD word, std::span<const BYTE> body) override {
        inner_.SendToMember(member, word, body);
    }
    void OpenGroup(DWORD group, const std::vector<DWORD>& members) override {
        inner_.OpenGroup(group, members);
    }
    void AddGroupMembers(DWORD group, const std::vector<DWORD>& members) override {
        inner_.AddGroupMembers(group, members);
    }
    void CloseGroup(DWORD group) override { inner_.CloseGroup(group); }
    bool AddPeer(DWORD member, DWORD* ip, UINT* port) override {
        return inner_.AddPeer(member, ip, port);
    }
    void RemovePeer(DWORD member) override { inner_.RemovePeer(member); }
    void OpenMicrophone() override { inner_.OpenMicrophone(); }
    void CloseMicrophone() override {
        if (!private_.Active()) inner_.CloseMicrophone();
    }
    void StartVoiceViaServer(DWORD target, int codec) override {
        inner_.StartVoiceViaServer(target, codec);
    }
    void StartVoiceDirect(DWORD ip, UINT port, int codec) override {
        inner_.StartVoiceDirect(ip, port, codec);
    }
    void StopVoice() override {
        inner_.StopVoice();
        private_.ResumeAfterClassTalk();
    }

  private:
    VoiceTalkHost& inner_;
    FramePrivateVoice& private_;
};
