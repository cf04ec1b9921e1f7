// Callback signatures and the peer record shared by every socket class of BmNet.
#pragma once

#include "base/BaseTypes.h"

// One complete message. Context: the TCP socket object, or for UDP and multicast a
// pointer to the sender's 16-byte IPv4 socket address. (nullptr, 0, socket) from a TCP
// socket reports a lost connection. The buffer belongs to the library and is valid only
// during the call.
using RECEIVE_CALLBACK = void (*)(BYTE* data, int length, void* context);

// Every accepted packet before reassembly, magic and header included. single = 1 for a
// single packet, 0 for a fragment.
using RAW_RECEIVE_CALLBACK = void (*)(BYTE* packet, int length, void* context, int single);

// Called on the probe reflector for each probe it answers.
using UDP_TEST_CALLBACK = void (*)(DWORD userId, DWORD ipv4Address, UINT port);

// A peer the UDP socket may talk to. Addresses and ports in network byte order, ports in
// the low 16 bits.
struct USER_TABLE {
    DWORD userId;  // 0 = the server
    DWORD netType;
    DWORD publicIp;
    DWORD publicPort;
    DWORD privateIp;
    DWORD privatePort;
};
static_assert(sizeof(USER_TABLE) == 24);
