#include "live_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "base/ByteWriter.h"
#include "base/FixedText.h"
#include "protocol/ProtocolHeaders.h"
#include "server_fixture.h"

namespace livetest {

namespace {

void Name(std::vector<BYTE>& out, const std::string& text) {
    char field[32] = {};
    SetFixedText(field, text);
    out.insert(out.end(), field, field + 32);
}

void U32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void Raw(std::vector<BYTE>& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const BYTE*>(p);
    out.insert(out.end(), b, b + n);
}

}  // namespace

std::vector<BYTE> ClassListMessage(const std::vector<ClassAnnouncement>& classes,
                                   DWORD countOverride) {
    std::vector<BYTE> m;
    U32(m, MakeServerWord(29));
    U32(m, countOverride != 0xFFFFFFFF ? countOverride : static_cast<DWORD>(classes.size()));
    for (const ClassAnnouncement& c : classes) {
        U32(m, c.id);
        Name(m, c.name);
        Name(m, c.teacher);
        m.push_back(c.flag);
        Raw(m, &c.group, 4);
        const WORD port = static_cast<WORD>(c.port);
        Raw(m, &port, 2);
    }
    return m;
}

std::vector<BYTE> ClassInfoMessage(BYTE generation, const ClassAnnouncement& c, bool open,
                                   const std::vector<std::pair<DWORD, std::string>>& admitted,
                                   DWORD countOverride) {
    std::vector<BYTE> m;
    U32(m, MakeServerWord(37, generation));
    U32(m, c.id);
    Raw(m, &c.group, 4);
    U32(m, c.port);
    Name(m, c.name);
    Name(m, c.teacher);
    U32(m, open ? 1 : 0);
    U32(m, countOverride != 0xFFFFFFFF ? countOverride : static_cast<DWORD>(admitted.size()));
    for (const auto& [host, name] : admitted) {
        U32(m, host);
        Name(m, name);
    }
    return m;
}

std::vector<BYTE> RelayedPeerMessage(BYTE deliveryClass, BYTE command, BYTE subCode, DWORD sender,
                                     const std::vector<BYTE>& payload) {
    std::vector<BYTE> m;
    const auto head = MakeRelayHeader(kRelayWordToGroup, kGroupWholeClass, sender,
                                      MakePeerWord(command, subCode, deliveryClass));
    m.insert(m.end(), head.begin(), head.end());
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

std::vector<BYTE> DirectPeerMessage(BYTE deliveryClass, BYTE command, BYTE subCode, DWORD sender,
                                    const std::vector<BYTE>& payload) {
    std::vector<BYTE> m;
    const auto head = MakeDirectHeader(MakePeerWord(command, subCode, deliveryClass), sender);
    m.insert(m.end(), head.begin(), head.end());
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

DWORD Address(const std::string& dotted) {
    in_addr a{};
    ::inet_pton(AF_INET, dotted.c_str(), &a);
    return a.s_addr;
}

std::string ConfigOnGroup(const std::string& group, UINT port) {
    std::string config = srvtest::TestConfig();
    const std::string fixed = "MulticastGroup=" + std::string(srvtest::kSharedTestGroup) +
                              "\nMulticastPort=" + std::to_string(srvtest::kSharedTestPort) + "\n";
    const auto at = config.find(fixed);
    if (at == std::string::npos) return {};
    return config.replace(
        at, fixed.size(),
        "MulticastGroup=" + group + "\nMulticastPort=" + std::to_string(port) + "\n");
}

}  // namespace livetest
