// Turns microphone blocks into voice packets and sends them to whoever listens: the whole
// class or a talk group through the server's relay, or one member straight by UDP.
//
// Threads: PutPCM runs on the capture thread (producer), the send thread encodes and sends
// (consumer), Start / SetReceiver / Stop run on the interface thread. A ring of 16 blocks sits
// between producer and consumer; a full ring drops the newest block.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "media/VoiceFormat.h"
#include "media/VoicePacket.h"

// How a voice packet leaves the program; the frame wires it to the hub (VoiceNetSender) and
// keeps it alive longer than the sender. Called on the send thread.
class VoiceTransport {
  public:
    virtual ~VoiceTransport() = default;
    virtual DWORD MyId() const = 0;
    // [NETWORK] SendProtocol non-zero: media always by UDP.
    virtual bool MediaByUdp() const = 0;
    // The hub's second TCP link to the server (the voice link) is connected.
    virtual bool VoiceLinkConnected() const = 0;
    // To every (ip, port) pair (network byte order), packetised, once, no bandwidth cap.
    virtual void SendUdp(const std::vector<DWORD>& ips, const std::vector<DWORD>& ports,
                         std::span<const BYTE> message) = 0;
    // On the voice link: packetised, no bandwidth cap, past the send-queue limit.
    virtual void SendOnVoiceLink(std::span<const BYTE> message) = 0;
    // This member relays class traffic to the classroom's multicast group.
    virtual bool RelayToMulticast() const = 0;
    virtual void SendMulticast(std::span<const BYTE> message) = 0;
};

// Encodes one block with a codec (CVocWnd::Encode / CVoiceEncoderSet::Encode).
using VoiceEncodeFn = std::function<int(int codec, const BYTE* pcm, int len, BYTE* out)>;

class CVoiceSender {
  public:
    static constexpr int kSlots = 16;
    static constexpr int kDefaultBlocksPerPacket = 5;

    explicit CVoiceSender(VoiceEncodeFn encode);
    ~CVoiceSender();
    CVoiceSender(const CVoiceSender&) = delete;
    CVoiceSender& operator=(const CVoiceSender&) = delete;

    // [Format] VocPack, taken by the next Start (held in 1..10).
    void SetBlocksPerPacket(int vocPack);
    // Every packet sent is handed here as "VOIC" (the recorder writes it while it is open).
    void SetRecordTap(VoiceRecordTap tap);

    // One receiver. Adds a start reference; replaces receivers, target, transport and codec;
    // starts the send thread unless it runs. Returns non-zero when the thread runs.
    std::uintptr_t Start(VoiceTransport* transport, DWORD ip, UINT port, DWORD targetId, int codec);
    std::uintptr_t Start(VoiceTransport* transport, const std::vector<DWORD>& ips,
                         const std::vector<DWORD>& ports, DWORD targetId, int codec);
    // The sound follows one member (a private-talk tab brought to the front).
    void SetReceiver(DWORD ip, UINT port, DWORD targetId);
    // One 480-byte block from the capture thread; dropped while idle or when the ring is full.
    void PutPCM(const BYTE* block);
    // Drops one start reference; the last one ends the thread (flag, wake, join).
    void Stop();

    bool IsRunning() const;
    int BlocksPerPacket() const;
    int StartReferences() const;

  private:
    void SendThread();
    void SendPacket(VoiceTransport* transport, const std::vector<DWORD>& ips,
                    const std::vector<DWORD>& ports, DWORD target, int codec, int count,
                    int blockSize, std::span<const BYTE> encoded);

    VoiceEncodeFn encode_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::array<std::array<BYTE, voice::kBlockBytes>, kSlots> slots_{};
    int writeIndex_ = 0;
    int readIndex_ = 0;
    int count_ = 0;
    std::vector<DWORD> ips_;
    std::vector<DWORD> ports_;
    DWORD target_ = voice::kDirectTarget;
    int codec_ = 0;
    VoiceTransport* transport_ = nullptr;
    int vocPack_ = kDefaultBlocksPerPacket;
    int blocksPerPacket_ = kDefaultBlocksPerPacket;
    int references_ = 0;
    bool running_ = false;
    VoiceRecordTap tap_;
    std::thread thread_;
};
