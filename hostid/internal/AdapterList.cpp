#include "hostid/internal/AdapterList.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace bmmisc {

namespace {

constexpr const char* kUnsetIpv4 = "0.0.0.0";

using IfAddrs = std::unique_ptr<ifaddrs, decltype(&freeifaddrs)>;

// Addresses of an adapter may carry a label ("eth0:1"); they belong to the adapter itself.
std::string AdapterName(const char* name) {
    std::string result = name ? name : "";
    const size_t colon = result.find(':');
    if (colon != std::string::npos) result.resize(colon);
    return result;
}

AdapterInfo& FindOrAdd(std::vector<AdapterInfo>& adapters, const std::string& name) {
    auto it = std::find_if(adapters.begin(), adapters.end(),
                           [&](const AdapterInfo& a) { return a.name == name; });
    if (it != adapters.end()) return *it;
    adapters.push_back(AdapterInfo{});
    adapters.back().name = name;
    return adapters.back();
}

bool HasUsableAddress(const AdapterInfo& a) {
    if (a.hardwareLength != kHardwareAddressBytes) return false;
    return std::any_of(a.hardwareAddress.begin(), a.hardwareAddress.end(),
                       [](std::uint8_t b) { return b != 0; });
}

bool IsPlainEthernet(const AdapterInfo& a) {
    return a.hardwareType == ARPHRD_ETHER && !(a.flags & IFF_LOOPBACK);
}

bool IsUsualAdapter(const AdapterInfo& a) {
    return IsPlainEthernet(a) && !(a.flags & IFF_POINTOPOINT) && !a.firstIpv4.empty() &&
           a.firstIpv4 != kUnsetIpv4;
}

}  // namespace

std::vector<AdapterInfo> ReadAdapters() {
    std::vector<AdapterInfo> adapters;
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) return adapters;
    IfAddrs list(raw, &freeifaddrs);
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_PACKET) {
            AdapterInfo& a = FindOrAdd(adapters, AdapterName(entry->ifa_name));
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            a.hardwareType = link->sll_hatype;
            a.flags = entry->ifa_flags;
            a.hardwareLength = std::min<int>(link->sll_halen, sizeof link->sll_addr);
            if (a.hardwareLength == kHardwareAddressBytes)
                std::memcpy(a.hardwareAddress.data(), link->sll_addr, kHardwareAddressBytes);
        } else if (family == AF_INET) {
            AdapterInfo& a = FindOrAdd(adapters, AdapterName(entry->ifa_name));
            if (!a.firstIpv4.empty()) continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) a.firstIpv4 = text;
        }
    }
    return adapters;
}

int ChooseAdapter(const std::vector<AdapterInfo>& adapters, const char* ip) {
    const bool haveIp = ip && *ip;
    for (size_t i = 0; i < adapters.size(); ++i) {
        const AdapterInfo& a = adapters[i];
        if (!HasUsableAddress(a)) continue;
        const bool ipMatches =
            haveIp && !a.firstIpv4.empty() && ::strcasecmp(ip, a.firstIpv4.c_str()) == 0;
        if (ipMatches || IsUsualAdapter(a)) return static_cast<int>(i);
    }
    for (size_t i = 0; i < adapters.size(); ++i) {
        if (IsPlainEthernet(adapters[i]) && HasUsableAddress(adapters[i]))
            return static_cast<int>(i);
    }
    return -1;
}

unsigned long long HardwareAddressValue(const AdapterInfo& adapter) {
    unsigned long long value = 0;
    for (int i = kHardwareAddressBytes - 1; i >= 0; --i)
        value = (value << 8) | adapter.hardwareAddress[i];
    return value;
}

}  // namespace bmmisc
