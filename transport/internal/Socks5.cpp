#include "transport/internal/Socks5.h"

#include <cstring>
#include <vector>

#include "transport/internal/SocketUtil.h"

namespace bmnet::socks5 {
namespace {

constexpr BYTE kVersion = 0x05;
constexpr BYTE kMethodNone = 0x00;
constexpr BYTE kMethodUserPassword = 0x02;
constexpr BYTE kAuthVersion = 0x01;
constexpr BYTE kCommandConnect = 0x01;
constexpr BYTE kCommandUdpAssociate = 0x03;
constexpr BYTE kAddressIPv4 = 0x01;
constexpr BYTE kAddressDomain = 0x03;
constexpr BYTE kAddressIPv6 = 0x04;

bool Authenticate(int fd, const std::string& user, const std::string& password) {
    const std::string u = user.substr(0, 255);
    const std::string p = password.substr(0, 255);
    std::vector<BYTE> request;
    request.push_back(kAuthVersion);
    request.push_back(static_cast<BYTE>(u.size()));
    request.insert(request.end(), u.begin(), u.end());
    request.push_back(static_cast<BYTE>(p.size()));
    request.insert(request.end(), p.begin(), p.end());
    const bool sent = SendAll(fd, request.data(), static_cast<int>(request.size()), kStepTimeoutMs);
    // The request held the password: do not leave it lying in freed memory.
    std::memset(request.data(), 0, request.size());
    if (!sent) return false;
    BYTE reply[2];
    return RecvAll(fd, reply, 2, kStepTimeoutMs) && reply[1] == 0x00;
}

// Reads a reply whose head is 05 00 00 ATYP and returns its bound address and port when
// IPv4.
bool ReadReply(int fd, DWORD* boundIp, UINT* boundPort) {
    BYTE head[4];
    if (!RecvAll(fd, head, 4, kStepTimeoutMs)) return false;
    if (head[0] != kVersion || head[1] != 0x00) return false;
    int rest = 0;
    switch (head[3]) {
        case kAddressIPv4:
            rest = 4 + 2;
            break;
        case kAddressIPv6:
            rest = 16 + 2;
            break;
        case kAddressDomain: {
            BYTE n = 0;
            if (!RecvAll(fd, &n, 1, kStepTimeoutMs)) return false;
            rest = n + 2;
            break;
        }
        default:
            return false;
    }
    BYTE tail[258];
    if (!RecvAll(fd, tail, rest, kStepTimeoutMs)) return false;
    if (head[3] == kAddressIPv4) {
        if (boundIp) std::memcpy(boundIp, tail, 4);
        if (boundPort) {
            WORD port = 0;
            std::memcpy(&port, tail + 4, 2);
            *boundPort = port;
        }
    } else {
        if (boundIp) *boundIp = 0;
        if (boundPort) *boundPort = 0;
    }
    return true;
}

bool Request(int fd, BYTE command, DWORD ip, UINT port, DWORD* boundIp, UINT* boundPort) {
    BYTE request[10] = {kVersion, command, 0x00, kAddressIPv4};
    std::memcpy(request + 4, &ip, 4);
    const WORD p = static_cast<WORD>(port);
    std::memcpy(request + 8, &p, 2);
    if (!SendAll(fd, request, sizeof request, kStepTimeoutMs)) return false;
    return ReadReply(fd, boundIp, boundPort);
}

}  // namespace

bool Negotiate(int fd, const std::string& user, const std::string& password) {
    const bool offerPassword = !user.empty();
    if (offerPassword) {
        const BYTE greeting[4] = {kVersion, 2, kMethodNone, kMethodUserPassword};
        if (!SendAll(fd, greeting, 4, kStepTimeoutMs)) return false;
    } else {
        const BYTE greeting[3] = {kVersion, 1, kMethodNone};
        if (!SendAll(fd, greeting, 3, kStepTimeoutMs)) return false;
    }
    BYTE choice[2];
    if (!RecvAll(fd, choice, 2, kStepTimeoutMs) || choice[0] != kVersion) return false;
    if (choice[1] == kMethodNone) return true;
    if (offerPassword && choice[1] == kMethodUserPassword) return Authenticate(fd, user, password);
    return false;
}

bool Connect(int fd, DWORD ip, UINT port) {
    return Request(fd, kCommandConnect, ip, port, nullptr, nullptr);
}

bool UdpAssociate(int fd, UINT localPort, DWORD* relayIp, UINT* relayPort) {
    return Request(fd, kCommandUdpAssociate, 0, localPort, relayIp, relayPort);
}

}  // namespace bmnet::socks5
