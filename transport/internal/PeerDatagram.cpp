#include "transport/internal/PeerDatagram.h"

#include <cstring>

#include "base/ByteOrder.h"

namespace bmnet::peer {
namespace {

constexpr BYTE kRelayAddressIPv4 = 0x01;
constexpr int kRelayFragmentOffset = 2;
constexpr int kRelayAddressTypeOffset = 3;

}  // namespace

void PutNetAddress(BYTE* out, DWORD ipNetworkOrder) {
    std::memcpy(out, &ipNetworkOrder, 4);
}

void PutNetPort(BYTE* out, UINT portNetworkOrder) {
    const WORD port = static_cast<WORD>(portNetworkOrder);
    std::memcpy(out, &port, 2);
    out[2] = 0;
    out[3] = 0;
}

DWORD GetNetAddress(const BYTE* in) {
    DWORD ip = 0;
    std::memcpy(&ip, in, 4);
    return ip;
}

UINT GetNetPort(const BYTE* in) {
    WORD port = 0;
    std::memcpy(&port, in, 2);
    return port;
}

void BuildProbe(BYTE* out, BYTE type, const ProbeFields& fields) {
    out[0] = type;
    PutU32(out + kProbeIdOffset, fields.probeId);
    PutU32(out + 5, 0);
    PutNetAddress(out + kProbeTargetIpOffset, fields.targetIp);
    PutNetPort(out + kProbeTargetPortOffset, fields.targetPort);
    PutNetAddress(out + kProbeLocalIpOffset, fields.localIp);
    PutNetPort(out + kProbeLocalPortOffset, fields.localPort);
}

bool ParseProbe(const BYTE* datagram, int length, ProbeFields* fields) {
    if (!datagram || length < kProbeBytes || !fields) return false;
    fields->probeId = GetU32(datagram + kProbeIdOffset);
    fields->targetIp = GetNetAddress(datagram + kProbeTargetIpOffset);
    fields->targetPort = GetNetPort(datagram + kProbeTargetPortOffset);
    fields->localIp = GetNetAddress(datagram + kProbeLocalIpOffset);
    fields->localPort = GetNetPort(datagram + kProbeLocalPortOffset);
    return true;
}

void SetProbeTarget(BYTE* datagram, DWORD ip, UINT port) {
    PutNetAddress(datagram + kProbeTargetIpOffset, ip);
    PutNetPort(datagram + kProbeTargetPortOffset, port);
}

void BuildKeepAlive(BYTE* out) {
    const BYTE keepAlive[kKeepAliveBytes] = {kKeepAliveRequest, kKeepAliveRequest, 0, 0, 0};
    std::memcpy(out, keepAlive, kKeepAliveBytes);
}

void PutRelayHeader(BYTE* out, DWORD ip, UINT port) {
    out[0] = 0;
    out[1] = 0;
    out[kRelayFragmentOffset] = 0;
    out[kRelayAddressTypeOffset] = kRelayAddressIPv4;
    PutNetAddress(out + 4, ip);
    const WORD p = static_cast<WORD>(port);
    std::memcpy(out + 8, &p, 2);
}

RelayHeader ReadRelayHeader(const BYTE* datagram, int length, DWORD* ip, UINT* port) {
    if (!datagram || length <= kRelayHeaderBytes) return RelayHeader::kNone;
    // Only whole datagrams for IPv4 peers are understood here; SOCKS fragments are not
    // reassembled.
    if (datagram[kRelayAddressTypeOffset] != kRelayAddressIPv4) return RelayHeader::kDrop;
    if (datagram[kRelayFragmentOffset] != 0) return RelayHeader::kDrop;
    if (ip) *ip = GetNetAddress(datagram + 4);
    if (port) {
        WORD p = 0;
        std::memcpy(&p, datagram + 8, 2);
        *port = p;
    }
    return RelayHeader::kStripped;
}

}  // namespace bmnet::peer
