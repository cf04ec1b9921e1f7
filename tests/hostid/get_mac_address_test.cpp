// GetMACAddress on this machine, against what /sys/class/net and the interface ioctls say.
#include <arpa/inet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostid/GetMACAddress.h"
#include "hostid/internal/AdapterList.h"

namespace {

struct SysAdapter {
    std::string name;
    int type = -1;
    unsigned flags = 0;
    unsigned long long address = 0;  // first byte lowest; 0 when not 6 bytes
    std::string ipv4;                // primary address; empty when none
};

std::string ReadSys(const std::string& name, const char* item) {
    std::ifstream in("/sys/class/net/" + name + "/" + item);
    std::string value;
    std::getline(in, value);
    return value;
}

unsigned long long ParseAddress(const std::string& text) {
    unsigned b[6];
    char end = 0;
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                    &end) != 6)
        return 0;
    unsigned long long value = 0;
    for (int i = 5; i >= 0; --i)
        value = (value << 8) | (b[i] & 0xFF);
    return value;
}

std::string PrimaryIpv4(const std::string& name) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "";
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name.c_str());
    std::string result;
    if (::ioctl(fd, SIOCGIFADDR, &request) == 0) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) result = text;
    }
    ::close(fd);
    return result;
}

// The adapters in the system's order, described from /sys and ioctls.
std::vector<SysAdapter> SysAdapters() {
    std::vector<SysAdapter> result;
    struct if_nameindex* names = ::if_nameindex();
    if (!names) return result;
    for (struct if_nameindex* n = names; n->if_index != 0 && n->if_name; ++n) {
        SysAdapter a;
        a.name = n->if_name;
        a.type = std::atoi(ReadSys(a.name, "type").c_str());
        a.flags =
            static_cast<unsigned>(std::strtoul(ReadSys(a.name, "flags").c_str(), nullptr, 16));
        a.address = ParseAddress(ReadSys(a.name, "address"));
        a.ipv4 = PrimaryIpv4(a.name);
        result.push_back(a);
    }
    ::if_freenameindex(names);
    return result;
}

bool PlainEthernet(const SysAdapter& a) {
    return a.type == ARPHRD_ETHER && !(a.flags & IFF_LOOPBACK) && a.address != 0;
}

// What GetMACAddress(ip) should give here.
unsigned long long Expected(const std::vector<SysAdapter>& adapters, const std::string& ip) {
    for (const SysAdapter& a : adapters) {
        if (a.address == 0) continue;
        if (!ip.empty() && a.ipv4 == ip) return a.address;
        if (PlainEthernet(a) && !(a.flags & IFF_POINTOPOINT) && !a.ipv4.empty() &&
            a.ipv4 != "0.0.0.0")
            return a.address;
    }
    for (const SysAdapter& a : adapters)
        if (PlainEthernet(a)) return a.address;
    return 0;
}

class GetMACAddressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        adapters_ = SysAdapters();
        bool ethernet = false;
        for (const auto& a : adapters_)
            ethernet = ethernet || PlainEthernet(a);
        if (!ethernet) GTEST_SKIP() << "no Ethernet adapter on this machine";
    }
    std::vector<SysAdapter> adapters_;
};

TEST_F(GetMACAddressTest, WithoutIpGivesTheFirstUsualEthernetAdapter) {
    const unsigned long long expected = Expected(adapters_, "");
    ASSERT_NE(expected, 0u);
    EXPECT_EQ(GetMACAddress(nullptr), expected);
    EXPECT_EQ(GetMACAddress(""), expected);
    EXPECT_EQ(GetMACAddress("203.0.113.254"), expected);  // an address no adapter has
}

TEST_F(GetMACAddressTest, WithTheIpOfEachAdapter) {
    for (const SysAdapter& a : adapters_) {
        if (a.ipv4.empty()) continue;
        const unsigned long long got = GetMACAddress(a.ipv4.c_str());
        EXPECT_EQ(got, Expected(adapters_, a.ipv4)) << a.name << " " << a.ipv4;
        EXPECT_NE(got, 0u) << a.name;
    }
}

// The adapter list itself: same adapters, order, types and addresses as the system shows.
TEST_F(GetMACAddressTest, AdapterListMatchesTheSystem) {
    const auto listed = bmmisc::ReadAdapters();
    ASSERT_EQ(listed.size(), adapters_.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(adapters_[i].name);
        EXPECT_EQ(listed[i].name, adapters_[i].name);
        EXPECT_EQ(listed[i].hardwareType, adapters_[i].type);
        EXPECT_EQ(listed[i].flags & (IFF_LOOPBACK | IFF_POINTOPOINT),
                  adapters_[i].flags & (IFF_LOOPBACK | IFF_POINTOPOINT));
        if (adapters_[i].address != 0) {
            EXPECT_EQ(bmmisc::HardwareAddressValue(listed[i]), adapters_[i].address);
        }
        EXPECT_EQ(listed[i].firstIpv4, adapters_[i].ipv4);
    }
}

}  // namespace
