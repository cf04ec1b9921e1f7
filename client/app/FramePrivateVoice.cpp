#include "app/FramePrivateVoice.h"

#include <algorithm>

#include "media/CVoiceSender.h"
#include "media/VoicePacket.h"
#include "net/CNetHub.h"
#include "protocol/UserRecord.h"

FramePrivateVoice::FramePrivateVoice(CNetHub& hub, CVoiceSender& sender, VoiceTransport& transport,
                                     Services services)
    : hub_(hub), sender_(sender), transport_(transport), services_(std::move(services)) {}

FramePrivateVoice::~FramePrivateVoice() {
    ReapProbes(true);
}

const FramePrivateVoice::Talk* FramePrivateVoice::FindTalk(DWORD memberId) const {
    auto it = std::find_if(talks_.begin(), talks_.end(),
                           [memberId](const Talk& t) { return t.id == memberId; });
    return it == talks_.end() ? nullptr : &*it;
}

bool FramePrivateVoice::HasTalk(DWORD memberId) const {
    return FindTalk(memberId) != nullptr;
}

void FramePrivateVoice::SendTo(const Talk& talk) {
    sender_.SetReceiver(talk.ip, talk.port, voice::kDirectTarget);
    receiver_ = talk.id;
}

bool FramePrivateVoice::StartPrivateVoice(const USER_RECORD& peer) {
    if (detached_ || peer.id == 0 || peer.id == kNoPartner) return false;
    if (const Talk* talk = FindTalk(peer.id)) {
        SendTo(*talk);
        return true;
    }
    // Without his address there is nobody to send to; the text half still works.
    if (peer.publicAddress == 0 || peer.publicPort == 0) return false;
    hub_.Udp().AddUser(MakeUserTable(peer));
    StartProbe(peer.id);
    if (services_.openMicrophone) services_.openMicrophone();
    const int codec = services_.voiceCodec ? services_.voiceCodec() : 0;
    // The sound goes to his public address at once; the probe only tells the socket how to
    // reach him best.
    if (!sender_.Start(&transport_, peer.publicAddress, peer.publicPort, voice::kDirectTarget,
                       codec)) {
        sender_.Stop();
        hub_.Udp().DeleteUser(peer.id);
        if (talks_.empty() && !(services_.classTalkTarget && services_.classTalkTarget()) &&
            services_.closeMicrophone)
            services_.closeMicrophone();
        return false;
    }
    talks_.push_back({peer.id, peer.publicAddress, peer.publicPort});
    receiver_ = peer.id;
    return true;
}

void FramePrivateVoice::StopPrivateVoice(DWORD peerId, bool keepMicrophone) {
    if (partner_.load() == peerId) partner_.store(kNoPartner);
    if (detached_) return;
    auto it = std::find_if(talks_.begin(), talks_.end(),
                           [peerId](const Talk& t) { return t.id == peerId; });
    if (it == talks_.end()) return;
    talks_.erase(it);
    hub_.Udp().DeleteUser(peerId);
    // Only this talk's start reference goes: another talk keeps the sender running.
    sender_.Stop();
    const std::optional<DWORD> classTarget =
        services_.classTalkTarget ? services_.classTalkTarget() : std::nullopt;
    if (receiver_ == peerId) {
        receiver_ = kNoPartner;
        // The voice must not keep going to the member who left the talk: to another private
        // peer while one remains, else back to the class when I speak to it.
        if (!talks_.empty()) {
            SendTo(talks_.back());
        } else if (classTarget) {
            const HubSession s = hub_.Session();
            sender_.SetReceiver(s.serverIp, s.serverUdpPort, *classTarget);
        }
    }
    if (talks_.empty() && !keepMicrophone && !classTarget && services_.closeMicrophone)
        services_.closeMicrophone();
}

void FramePrivateVoice::FollowPeer(const USER_RECORD& peer) {
    partner_.store(peer.id);
    if (detached_) return;
    if (const Talk* talk = FindTalk(peer.id)) SendTo(*talk);
}

void FramePrivateVoice::ResumeAfterClassTalk() {
    if (detached_ || talks_.empty()) return;
    const Talk* talk = FindTalk(receiver_);
    SendTo(talk ? *talk : talks_.back());
}

void FramePrivateVoice::Detach() {
    if (detached_) return;
    detached_ = true;
    ReapProbes(true);
    for (const Talk& talk : talks_)
        hub_.Udp().DeleteUser(talk.id);
    talks_.clear();
    receiver_ = kNoPartner;
    partner_.store(kNoPartner);
    services_ = {};
}

void FramePrivateVoice::StartProbe(DWORD memberId) {
    ReapProbes(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    CUDPCastSocket* udp = &hub_.Udp();
    // The probe waits for his answer for seconds: never on the interface thread.
    probes_.push_back({std::thread([udp, memberId, done] {
                           udp->CallUser(memberId);
                           done->store(true);
                       }),
                       done});
}

void FramePrivateVoice::ReapProbes(bool wait) {
    for (auto it = probes_.begin(); it != probes_.end();) {
        if (wait || it->done->load()) {
            if (it->thread.joinable()) it->thread.join();
            it = probes_.erase(it);
        } else {
            ++it;
        }
    }
}
