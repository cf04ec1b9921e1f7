#include "media/CVoiceSender.h"

#include <algorithm>
#include <cstring>

CVoiceSender::CVoiceSender(VoiceEncodeFn encode) : encode_(std::move(encode)) {}

CVoiceSender::~CVoiceSender() {
    {
        std::lock_guard g(lock_);
        references_ = 1;
    }
    Stop();
}

void CVoiceSender::SetBlocksPerPacket(int vocPack) {
    std::lock_guard g(lock_);
    vocPack_ = std::clamp(vocPack, 1, voice::kMaxBlocksPerPacket);
}

void CVoiceSender::SetRecordTap(VoiceRecordTap tap) {
    std::lock_guard g(lock_);
    tap_ = std::move(tap);
}

std::uintptr_t CVoiceSender::Start(VoiceTransport* transport, DWORD ip, UINT port, DWORD targetId,
                                   int codec) {
    return Start(transport, std::vector<DWORD>{ip}, std::vector<DWORD>{port}, targetId, codec);
}

std::uintptr_t CVoiceSender::Start(VoiceTransport* transport, const std::vector<DWORD>& ips,
                                   const std::vector<DWORD>& ports, DWORD targetId, int codec) {
    std::lock_guard g(lock_);
    ++references_;
    blocksPerPacket_ = codec == voice::kCodecPcm ? 1 : vocPack_;
    ips_ = ips;
    ports_ = ports;
    ports_.resize(ips_.size());
    target_ = targetId;
    transport_ = transport;
    codec_ = codec;
    if (running_) return 1;
    writeIndex_ = readIndex_ = count_ = 0;
    running_ = true;
    thread_ = std::thread(&CVoiceSender::SendThread, this);
    return 1;
}

void CVoiceSender::SetReceiver(DWORD ip, UINT port, DWORD targetId) {
    std::lock_guard g(lock_);
    ips_.assign(1, ip);
    ports_.assign(1, port);
    target_ = targetId;
}

void CVoiceSender::PutPCM(const BYTE* block) {
    if (!block) return;
    std::lock_guard g(lock_);
    // The copy happens under the lock so that a stop cannot pull the ring away meanwhile.
    if (!running_ || count_ >= kSlots) return;
    std::memcpy(slots_[writeIndex_].data(), block, voice::kBlockBytes);
    writeIndex_ = (writeIndex_ + 1) % kSlots;
    ++count_;
    wake_.notify_one();
}

void CVoiceSender::Stop() {
    std::thread t;
    {
        std::lock_guard g(lock_);
        if (references_ > 0) --references_;
        if (references_ > 0 || !running_) return;
        running_ = false;
        wake_.notify_all();
        t = std::move(thread_);
    }
    if (t.joinable()) t.join();
}

bool CVoiceSender::IsRunning() const {
    std::lock_guard g(lock_);
    return running_;
}

int CVoiceSender::BlocksPerPacket() const {
    std::lock_guard g(lock_);
    return blocksPerPacket_;
}

int CVoiceSender::StartReferences() const {
    std::lock_guard g(lock_);
    return references_;
}

void CVoiceSender::SendThread() {
    // Both buffers are made once per start: no allocation per packet.
    std::vector<BYTE> encoded(static_cast<std::size_t>(voice::kMaxBlocksPerPacket) *
                              voice::kBlockBytes);
    std::array<BYTE, voice::kBlockBytes> pcm{};
    std::array<BYTE, voice::kBlockBytes> one{};
    int total = 0;
    int blocks = 0;
    int packetCodec = -1;
    int lastSize = 0;
    for (;;) {
        int codec = 0;
        int perPacket = 1;
        {
            std::unique_lock g(lock_);
            wake_.wait(g, [this] { return !running_ || count_ > 0; });
            if (!running_) break;
            pcm = slots_[readIndex_];
            readIndex_ = (readIndex_ + 1) % kSlots;
            --count_;
            codec = codec_;
            perPacket = blocksPerPacket_;
        }
        const int n = encode_ ? encode_(codec, pcm.data(), voice::kBlockBytes, one.data()) : 0;
        if (n <= 0) continue;  // not a codec, or the coder failed: no block to send
        VoiceTransport* transport = nullptr;
        std::vector<DWORD> ips, ports;
        DWORD target = 0;
        auto snapshot = [&] {
            std::lock_guard g(lock_);
            transport = transport_;
            ips = ips_;
            ports = ports_;
            target = target_;
        };
        // A codec change closes the blocks of the old codec as a packet of their own: one
        // packet never mixes block sizes.
        if (blocks > 0 && codec != packetCodec) {
            snapshot();
            SendPacket(transport, ips, ports, target, packetCodec, blocks, lastSize,
                       std::span<const BYTE>(encoded.data(), total));
            total = blocks = 0;
        }
        std::memcpy(encoded.data() + total, one.data(), n);
        total += n;
        ++blocks;
        packetCodec = codec;
        lastSize = n;
        if (blocks >= perPacket) {
            snapshot();
            SendPacket(transport, ips, ports, target, codec, blocks, lastSize,
                       std::span<const BYTE>(encoded.data(), total));
            total = blocks = 0;
        }
    }
}

void CVoiceSender::SendPacket(VoiceTransport* transport, const std::vector<DWORD>& ips,
                              const std::vector<DWORD>& ports, DWORD target, int codec, int count,
                              int blockSize, std::span<const BYTE> encoded) {
    if (!transport) return;
    std::size_t headerSize = 0;
    const std::vector<BYTE> message = voice::BuildVoiceMessage(
        target, transport->MyId(), codec, count, blockSize, encoded, &headerSize);
    const std::span<const BYTE> whole(message);
    if (target == voice::kDirectTarget || transport->MediaByUdp() ||
        !transport->VoiceLinkConnected())
        transport->SendUdp(ips, ports, whole);
    else
        transport->SendOnVoiceLink(whole);
    VoiceRecordTap tap;
    {
        std::lock_guard g(lock_);
        tap = tap_;
    }
    if (tap) tap("VOIC", whole.subspan(headerSize));
    if (target != voice::kDirectTarget && transport->RelayToMulticast())
        transport->SendMulticast(whole);
}
