// The hub's record of one received message.
#pragma once

#include <netinet/in.h>

#include <memory>

#include "base/BaseTypes.h"

// How a message reached this program; server commands are believed only from the server's
// own links.
enum class PacketSource {
    kServerLink,  // the main link or the second link to the server
    kOtherLink,   // another TCP link (screen, video, assistant computer, an accepted member)
    kUdp,         // the UDP socket; from says who sent it
    kMulticast,   // the classroom's multicast group
};

class CNetPacket {
  public:
    CNetPacket() = default;
    // A record owning a copy of the message in a buffer of length + kSlackBytes.
    CNetPacket(const BYTE* message, DWORD messageLength);
    CNetPacket(const CNetPacket&) = delete;
    CNetPacket& operator=(const CNetPacket&) = delete;

    static constexpr DWORD kSlackBytes = 128;

    BYTE* data = nullptr;
    DWORD length = 0;
    // While queued: unused. Handed to the main frame as a peer command: the sender's member id.
    DWORD source = 0;
    PacketSource via = PacketSource::kOtherLink;
    // The receiving TCP socket object (kServerLink, kOtherLink), else null.
    const void* link = nullptr;
    // The sender's address for kUdp and kMulticast, copied: the library's pointer is valid only
    // during its callback.
    sockaddr_in from{};

  private:
    std::unique_ptr<BYTE[]> storage_;
};
