// The record of one peer command as the main frame gets it: it points into the router's own
// copy of the message, valid for the duration of the call.
#pragma once

#include <netinet/in.h>

#include "base/BaseTypes.h"

// How a message reached this program; server commands are believed only from the server's
// own links.
enum class PacketSource {
    kServerLink,        // the main link or the second link to the server
    kOtherLink,         // another TCP link of this program's (screen, video)
    kMemberLink,        // a link a member opened to this program's listener; from: his address
    kUdp,               // the UDP socket; from says who sent it
    kMulticast,         // the classroom's multicast group
    kCastComputerLink,  // the link to the assistant's cast computer
    kLocalReplay,       // a course recording replayed on this computer
};

class CNetPacket {
  public:
    CNetPacket() = default;
    CNetPacket(const CNetPacket&) = delete;
    CNetPacket& operator=(const CNetPacket&) = delete;

    BYTE* data = nullptr;
    DWORD length = 0;
    // The sender's member id.
    DWORD source = 0;
    PacketSource via = PacketSource::kOtherLink;
    // The receiving TCP socket object (kServerLink, kOtherLink, kCastComputerLink), else null.
    const void* link = nullptr;
    // The sender's address for kUdp and kMulticast (and kMemberLink: the link's peer address),
    // copied: the library's pointer is valid only during its callback.
    sockaddr_in from{};
    // It came in the relay form (a relay header naming the sender), as the server relays.
    bool relayed = false;
};
