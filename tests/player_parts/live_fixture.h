// Builders of the announcements and class messages the player receives, and a loopback
// multicast sender, for the live receiver's tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/BaseTypes.h"
#include "server_fixture.h"

namespace livetest {

struct ClassAnnouncement {
    DWORD id = 0;
    std::string name;
    std::string teacher;
    DWORD group = 0;  // network order
    DWORD port = 0;   // network order
    BYTE flag = 0;
};

std::vector<BYTE> ClassListMessage(const std::vector<ClassAnnouncement>& classes,
                                   DWORD countOverride = 0xFFFFFFFF);
// Command 37; admitted pairs only for a closed class; countOverride replaces n.
std::vector<BYTE> ClassInfoMessage(BYTE generation, const ClassAnnouncement& c, bool open,
                                   const std::vector<std::pair<DWORD, std::string>>& admitted = {},
                                   DWORD countOverride = 0xFFFFFFFF);
// A peer command relayed to a group (20-byte header) or sent directly (8-byte header).
std::vector<BYTE> RelayedPeerMessage(BYTE deliveryClass, BYTE command, BYTE subCode, DWORD sender,
                                     const std::vector<BYTE>& payload);
std::vector<BYTE> DirectPeerMessage(BYTE deliveryClass, BYTE command, BYTE subCode, DWORD sender,
                                    const std::vector<BYTE>& payload);

// A random administratively scoped group, a random port for its traffic and a free UDP port
// (host order), as the test server fixtures make them.
using srvtest::RandomGroup;
using srvtest::RandomPort;
inline UINT FreeUdpPort() {
    return srvtest::UnusedUdpPort();
}
DWORD Address(const std::string& dotted);
// The test server's configuration with its classroom on that group and port; empty when the
// configuration names no shared test group.
std::string ConfigOnGroup(const std::string& group, UINT port);

}  // namespace livetest
