// The talk window's host on the hub: talk notices relayed by the server on the main link,
// the server's talk group, the UDP peer of a one-to-one talk, the microphone and the voice
// sender. Runs on the interface thread.
#pragma once

#include <functional>
#include <thread>

#include "media/CVoiceSender.h"
#include "media/CVoiceTalkWnd.h"

class CNetHub;
class CUserList;

class HubVoiceTalkHost : public VoiceTalkHost {
  public:
    struct Services {
        std::function<int()> voiceCodec;       // [Format] VoiceCompressStyle
        std::function<void()> openMicrophone;  // CWaveRecord::WaveInBegin with the frame's callback
        std::function<void()> closeMicrophone;
    };

    HubVoiceTalkHost(CNetHub& hub, const CUserList& members, CVoiceSender& sender,
                     VoiceTransport& transport, Services services);
    ~HubVoiceTalkHost() override;

    int VoiceCodec() const override;
    void SendToGroup(DWORD target, COMMAND_WORD word, std::span<const BYTE> body) override;
    void SendToMember(DWORD member, COMMAND_WORD word, std::span<const BYTE> body) override;
    void OpenGroup(DWORD group, const std::vector<DWORD>& members) override;
    void AddGroupMembers(DWORD group, const std::vector<DWORD>& members) override;
    void CloseGroup(DWORD group) override;
    // Registers the member with the UDP socket and probes him on a worker of its own, so the
    // interface never waits for the probe (up to 5 s); the sound goes to his public address
    // meanwhile.
    bool AddPeer(DWORD member, DWORD* ip, UINT* port) override;
    void RemovePeer(DWORD member) override;
    void OpenMicrophone() override;
    void CloseMicrophone() override;
    void StartVoiceViaServer(DWORD target, int codec) override;
    void StartVoiceDirect(DWORD ip, UINT port, int codec) override;
    void StopVoice() override;

  private:
    void Relay(bool toGroup, DWORD target, COMMAND_WORD word, std::span<const BYTE> body);
    void JoinProbe();

    CNetHub& hub_;
    const CUserList& members_;
    CVoiceSender& sender_;
    VoiceTransport& transport_;
    Services services_;
    std::thread probe_;
};
