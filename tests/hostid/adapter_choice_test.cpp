// The choice of the identifying adapter on made-up adapter lists.
#include <net/if.h>
#include <net/if_arp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostid/internal/AdapterList.h"

using bmmisc::AdapterInfo;

namespace {

constexpr unsigned kUp = IFF_UP | IFF_BROADCAST | IFF_MULTICAST;

AdapterInfo Adapter(const std::string& name, unsigned short type, unsigned flags,
                    std::uint8_t lastByte, const std::string& ip) {
    AdapterInfo a;
    a.name = name;
    a.hardwareType = type;
    a.flags = flags;
    a.hardwareLength = bmmisc::kHardwareAddressBytes;
    a.hardwareAddress = {0x02, 0x11, 0x22, 0x33, 0x44, lastByte};
    a.firstIpv4 = ip;
    return a;
}

AdapterInfo Loopback() {
    AdapterInfo a = Adapter("lo", ARPHRD_LOOPBACK, IFF_UP | IFF_LOOPBACK, 0, "127.0.0.1");
    a.hardwareAddress = {};
    return a;
}

AdapterInfo Ether(const std::string& name, std::uint8_t lastByte, const std::string& ip) {
    return Adapter(name, ARPHRD_ETHER, kUp, lastByte, ip);
}

AdapterInfo Ppp(const std::string& ip) {
    AdapterInfo a = Adapter("ppp0", ARPHRD_PPP, IFF_UP | IFF_POINTOPOINT, 0, ip);
    a.hardwareLength = 0;
    a.hardwareAddress = {};
    return a;
}

struct ChoiceCase {
    const char* name;
    std::vector<AdapterInfo> adapters;
    const char* ip;
    int expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class AdapterChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AdapterChoiceTest, ChoosesByTheRules) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(bmmisc::ChooseAdapter(c.adapters, c.ip), c.expected);
}

AdapterInfo EtherPointToPoint() {
    AdapterInfo a = Ether("ptp0", 9, "10.9.9.9");
    a.flags |= IFF_POINTOPOINT;
    return a;
}

AdapterInfo EtherWithoutAddress() {
    AdapterInfo a = Ether("eth9", 0, "10.0.0.9");
    a.hardwareAddress = {};
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, AdapterChoiceTest,
    ::testing::Values(
        ChoiceCase{"EmptyList", {}, nullptr, -1},
        ChoiceCase{"OnlyLoopback", {Loopback()}, nullptr, -1},
        ChoiceCase{"OnlyLoopbackAskedByIp", {Loopback()}, "127.0.0.1", -1},
        ChoiceCase{"SkipsAdaptersWithoutIpv4",
                   {Loopback(), Ether("ifb0", 1, ""), Ether("eth0", 2, "192.0.2.2")},
                   nullptr,
                   2},
        ChoiceCase{
            "SkipsUnsetIpv4", {Ether("a", 1, "0.0.0.0"), Ether("b", 2, "10.0.0.2")}, nullptr, 1},
        ChoiceCase{"SkipsDialUp", {Ppp("10.64.0.1"), Ether("eth0", 2, "10.0.0.2")}, nullptr, 1},
        ChoiceCase{"SkipsPointToPointEthernet",
                   {EtherPointToPoint(), Ether("eth0", 2, "10.0.0.2")},
                   nullptr,
                   1},
        ChoiceCase{
            "SkipsNonEthernet",
            {Adapter("ib0", ARPHRD_INFINIBAND, kUp, 1, "10.1.0.1"), Ether("eth0", 2, "10.0.0.2")},
            nullptr,
            1},
        ChoiceCase{"SkipsZeroHardwareAddress",
                   {EtherWithoutAddress(), Ether("eth0", 2, "10.0.0.2")},
                   nullptr,
                   1},
        // The first qualifying adapter wins even when ip names a later one.
        ChoiceCase{"IpOfSecondStillGivesFirst",
                   {Ether("eth0", 1, "10.0.0.1"), Ether("eth1", 2, "10.0.0.2")},
                   "10.0.0.2",
                   0},
        ChoiceCase{"IpTakesAnAdapterThatOtherwiseWouldNotQualify",
                   {EtherPointToPoint(), Ether("eth0", 2, "10.0.0.2")},
                   "10.9.9.9",
                   0},
        ChoiceCase{"IpMatchesOnlyTheFirstAddress",
                   {Ether("a", 1, "0.0.0.0"), Ether("b", 2, "10.0.0.2")},
                   "10.0.0.1",
                   1},
        ChoiceCase{
            "UnknownIpSameAsNone", {Loopback(), Ether("eth0", 2, "10.0.0.2")}, "203.0.113.7", 1},
        ChoiceCase{"EmptyIpSameAsNone", {Ether("eth0", 2, "10.0.0.2")}, "", 0},
        // Nothing qualifies: the first Ethernet adapter that is not loopback still does.
        ChoiceCase{"FallsBackToFirstEthernet",
                   {Loopback(), Ppp("10.64.0.1"), Ether("ifb0", 1, ""), Ether("ifb1", 2, "")},
                   nullptr,
                   2},
        ChoiceCase{"FallbackSkipsZeroHardwareAddress",
                   {EtherWithoutAddress(), Ether("ifb1", 2, "")},
                   nullptr,
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HardwareAddressValueTest, FirstByteIsLowest) {
    AdapterInfo a;
    a.hardwareLength = bmmisc::kHardwareAddressBytes;
    a.hardwareAddress = {0x01, 0x02, 0x03, 0x04, 0x05, 0xFE};
    EXPECT_EQ(bmmisc::HardwareAddressValue(a), 0x0000FE0504030201ull);
}

}  // namespace
