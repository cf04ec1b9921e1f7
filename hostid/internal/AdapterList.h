// The network adapters of this computer as the host identifier sees them, and the choice of
// the adapter whose hardware address identifies the host.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bmmisc {

constexpr int kHardwareAddressBytes = 6;

struct AdapterInfo {
    std::string name;
    unsigned short hardwareType = 0;  // ARPHRD_*
    unsigned int flags = 0;           // IFF_*
    int hardwareLength = 0;
    std::array<std::uint8_t, kHardwareAddressBytes> hardwareAddress{};
    std::string firstIpv4;  // dotted text; empty when the adapter has none
};

// The adapters in the order the system lists them; empty when the list cannot be read.
std::vector<AdapterInfo> ReadAdapters();

// Index of the adapter that identifies the host, or -1 when none qualifies (see
// GetMACAddress.h for the rules). ip may be null.
int ChooseAdapter(const std::vector<AdapterInfo>& adapters, const char* ip);

// The hardware address in the low 6 bytes, first byte lowest.
unsigned long long HardwareAddressValue(const AdapterInfo& adapter);

}  // namespace bmmisc
