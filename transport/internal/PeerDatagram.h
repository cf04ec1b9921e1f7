// The small datagrams UDP peers exchange beside their messages: the reachability probe "A"
// and its answer "B", the keep-alive "C" and its echo "D", and the SOCKS5 UDP relay header
// that goes ahead of every datagram sent through a proxy.
#pragma once

#include "transport/BmTypes.h"

namespace bmnet::peer {

// Largest datagram a UDP socket of the library reads.
constexpr int kDatagramBufferBytes = 4128;

constexpr BYTE kProbeRequest = 0x41;      // "A"
constexpr BYTE kProbeAnswer = 0x42;       // "B"
constexpr BYTE kKeepAliveRequest = 0x43;  // "C"
constexpr BYTE kKeepAliveAnswer = 0x44;   // "D"

// "A" and "B": the type byte, then six u32.
constexpr int kProbeBytes = 25;
// "C": 43 43 00 00 00; its echo "D" is the same datagram with the first byte changed.
constexpr int kKeepAliveBytes = 5;
// SOCKS5 UDP request header (RFC 1928): RSV RSV FRAG ATYP, IPv4 address, port.
constexpr int kRelayHeaderBytes = 10;

// Offsets of the probe's fields.
constexpr int kProbeIdOffset = 1;
constexpr int kProbeTargetIpOffset = 9;
constexpr int kProbeTargetPortOffset = 13;
constexpr int kProbeLocalIpOffset = 17;
constexpr int kProbeLocalPortOffset = 21;

// The fields of a probe. Addresses and ports in network byte order, as everywhere in the
// library.
struct ProbeFields {
    DWORD probeId = 0;
    DWORD targetIp = 0;
    UINT targetPort = 0;
    DWORD localIp = 0;
    UINT localPort = 0;
};

// Writes kProbeBytes bytes: type, then the six u32 (the second one 0).
void BuildProbe(BYTE* out, BYTE type, const ProbeFields& fields);
// Reads the fields of a probe of at least kProbeBytes bytes; false when it is shorter.
bool ParseProbe(const BYTE* datagram, int length, ProbeFields* fields);
// Replaces the target's address and port of a probe of at least kProbeBytes bytes.
void SetProbeTarget(BYTE* datagram, DWORD ip, UINT port);

// Writes the kKeepAliveBytes of "C".
void BuildKeepAlive(BYTE* out);

// Writes kRelayHeaderBytes bytes: 00 00 00 01, the address, the port.
void PutRelayHeader(BYTE* out, DWORD ip, UINT port);

enum class RelayHeader {
    kNone,      // too short to carry one: the datagram is taken as it is
    kStripped,  // a header for an IPv4 address: *ip and *port hold it
    kDrop,      // a header this side cannot use (another address type, a fragment)
};
// Looks at a datagram received from the relay. A datagram of kRelayHeaderBytes or fewer
// carries no header.
RelayHeader ReadRelayHeader(const BYTE* datagram, int length, DWORD* ip, UINT* port);

// Addresses and ports travel in the u32 fields as their network-order bytes (ports in the
// first two bytes, then two zero bytes), whatever the host's order.
void PutNetAddress(BYTE* out, DWORD ipNetworkOrder);
void PutNetPort(BYTE* out, UINT portNetworkOrder);
DWORD GetNetAddress(const BYTE* in);
UINT GetNetPort(const BYTE* in);

}  // namespace bmnet::peer
