#include "transport/CUDPCastSocket.h"

#include <algorithm>
#include <cstddef>

#include "base/Clock.h"
#include "transport/TransportSettings.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/Pacing.h"
#include "transport/internal/WireFormat.h"

using namespace bmnet;

CUDPCastSocket::CUDPCastSocket() : assembly_(std::make_unique<CAssemblyList>()) {
    // Each sender is a link: its incomplete messages hold at most a link's share.
    assembly_->SetLinkShare(kMaxLinkPendingBytes);
}

CUDPCastSocket::~CUDPCastSocket() {
    // The receive thread must be gone before the assembly entries it works on are freed.
    Close();
    assembly_->Clear();
}

void CUDPCastSocket::SetSendSpeed(int speed) {
    sendSpeed_.store(std::clamp(speed, 0, kMaxSendSpeed));
}

int CUDPCastSocket::Send(DWORD ip, UINT port, const BYTE* data, int len, int repeat, int packetize,
                         int bandwidthKbps) {
    if (!IsRunning()) return 0;
    if (len < 0 || (len > 0 && !data)) return 0;
    if (!packetize) return CUDPSocket::Send(ip, port, data, len);

    const int P = PacketSize();
    int bufferLength = 0;
    CellRef packets(Packetize(data, len, &bufferLength, CMemCellPool::Library(), 1, P));
    if (!packets.get()) return 0;
    const int full = bufferLength / P;
    const int rest = bufferLength % P;
    const int speed = sendSpeed_.load();
    const int bandwidth = EffectiveBandwidth(BandWidth(), bandwidthKbps);
    const int gap = UdpChunkGapMs(P, bandwidth, full, speed, false);
    const std::uint32_t start = NowMs();

    const BYTE* buffer = packets.get()->data;
    int sent = 0;
    bool open = true;
    for (int round = 0; round < repeat && open; ++round) {
        for (int j = 0; j < full && open; ++j) {
            sent += CUDPSocket::Send(ip, port, buffer + static_cast<std::size_t>(j) * P, P);
            if (j > 0 && j % (speed + 1) == 0) open = PauseMs(gap);
        }
        if (rest > 0 && open)
            sent += CUDPSocket::Send(ip, port, buffer + static_cast<std::size_t>(full) * P, rest);
    }
    if (bandwidth > 0 && full > 0 && IsRunning()) {
        const int elapsed = static_cast<int>(NowMs() - start);
        const int t =
            MessageSleepMs(len, bandwidth, elapsed, UdpSingleCarry().load(), kUdpSingleSleepRule);
        SleepWithCarry(t, UdpSingleCarry());
    }
    return sent;
}

void CUDPCastSocket::Send(const std::vector<DWORD>& ips, const std::vector<DWORD>& ports,
                          const BYTE* data, int len, int repeat, int packetize, int bandwidthKbps) {
    if (!IsRunning()) return;
    if (len < 0 || (len > 0 && !data)) return;
    // A port missing for an address leaves that address out.
    const std::size_t pairs = std::min(ips.size(), ports.size());
    if (!packetize) {
        for (std::size_t k = 0; k < pairs; ++k)
            CUDPSocket::Send(ips[k], ports[k], data, len);
        return;
    }

    const int P = PacketSize();
    int bufferLength = 0;
    CellRef packets(Packetize(data, len, &bufferLength, CMemCellPool::Library(), 1, P));
    if (!packets.get()) return;
    const int full = bufferLength / P;
    const int rest = bufferLength % P;
    const int speed = sendSpeed_.load();
    const int bandwidth = EffectiveBandwidth(BandWidth(), bandwidthKbps);
    const int gap = UdpChunkGapMs(P, bandwidth, full, speed, true);
    const std::uint32_t start = NowMs();

    const BYTE* buffer = packets.get()->data;
    bool open = true;
    for (int round = 0; round < repeat && open; ++round) {
        for (int j = 0; j < full && open; ++j) {
            for (std::size_t k = 0; k < pairs; ++k)
                CUDPSocket::Send(ips[k], ports[k], buffer + static_cast<std::size_t>(j) * P, P);
            if (j > 0 && j % (speed + 1) == 0) open = PauseMs(gap);
        }
        if (rest > 0 && open) {
            for (std::size_t k = 0; k < pairs; ++k)
                CUDPSocket::Send(ips[k], ports[k], buffer + static_cast<std::size_t>(full) * P,
                                 rest);
        }
    }
    if (bandwidth > 0 && full > 0 && IsRunning()) {
        const int elapsed = static_cast<int>(NowMs() - start);
        const int t =
            MessageSleepMs(len, bandwidth, elapsed, UdpListCarry().load(), kUdpListSleepRule);
        SleepWithCarry(t, UdpListCarry());
    }
}

void CUDPCastSocket::OnReceiveData(BYTE* datagram, int length) {
    // Expired entries go at most once a second, also those of senders that went quiet.
    assembly_->SweepIfDue(BatchNowMs());
    if (!datagram || length <= kSingleHeaderBytes || !HasMagic(datagram, length)) return;
    const BYTE type = datagram[4];
    if (type != kTypeSingle && type != kTypeFragment) return;
    if (type == kTypeFragment && length < kFragmentHeaderBytes) return;

    sockaddr_in* sender = LastSender();
    const RECEIVE_CALLBACK callback = ReceiveCallback();
    if (const RAW_RECEIVE_CALLBACK raw = RawCallback())
        raw(datagram, length, sender, type == kTypeSingle ? 1 : 0);
    // The raw callback may have closed or destroyed this socket.
    if (ReceiveClosed()) return;

    CMemCellPool* pool = ReceivePool();
    const int usePool = ReceiveUsePool();
    if (type == kTypeFragment) {
        FragmentAssembly* done =
            AssembleFragment(datagram + 5, length - 5, sender, assembly_.get(), pool, usePool);
        if (!done) return;
        // The entry leaves the list before the callback runs, so that nothing of this socket
        // is touched after it (the callback may destroy the socket).
        done->message->AddRef(1);
        CellRef message(done->message);
        const int total = static_cast<int>(done->total);
        assembly_->Remove(done);
        if (callback) callback(message.get()->data, total, sender);
        return;
    }
    CellRef message(UnpackSingle(datagram + 5, length - 5, pool, usePool));
    if (message.get() && callback) callback(message.get()->data, message.get()->length, sender);
}
