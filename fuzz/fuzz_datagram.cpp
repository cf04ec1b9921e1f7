// Feeds arbitrary datagrams into the receive path of UDP cast sockets: relay header,
// probes, keep-alives, single packets and fragments, as the receive thread would hand them
// over. Three sockets run on loopback: direct, behind a NAT gateway, and through a SOCKS5
// proxy (a minimal one in this process). The first input byte picks the socket and whether
// this process is the reflector; the rest is the datagram.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "transport/CUDPCastSocket.h"
#include "transport/TransportSettings.h"
#include "transport/internal/PeerDatagram.h"

namespace {

class FeedSocket : public CUDPCastSocket {
  public:
    using CUDPSocket::ProcessDatagram;
};

unsigned g_delivered = 0;

void Received(BYTE* data, int length, void* context) {
    // Touch what the library hands over, so that a bad length shows.
    if (length > 0) g_delivered += data[0] + data[length - 1];
    if (context) g_delivered += static_cast<const sockaddr_in*>(context)->sin_port;
}

void RawReceived(BYTE* packet, int length, void*, int single) {
    if (length > 0) g_delivered += packet[length - 1] + single;
}

int BoundSocket(int type, sockaddr_in* address) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    if (address) *address = a;
    return fd;
}

bool ReadN(int fd, BYTE* out, int n) {
    int done = 0;
    while (done < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        const ssize_t r = ::recv(fd, out + done, n - done, 0);
        if (r <= 0) return false;
        done += static_cast<int>(r);
    }
    return true;
}

struct Harness {
    FeedSocket sockets[3];
    sockaddr_in source{};  // where the fed datagrams come from: a sink nobody reads
    int sink = -1;
    int relay = -1;
    int listener = -1;
    int control = -1;

    Harness() {
        CUDPSocket::Init(7);
        sockaddr_in relayAddress{};
        sink = BoundSocket(SOCK_DGRAM, &source);
        relay = BoundSocket(SOCK_DGRAM, &relayAddress);
        sockaddr_in proxyAddress{};
        listener = BoundSocket(SOCK_STREAM, &proxyAddress);
        if (sink < 0 || relay < 0 || listener < 0 || ::listen(listener, 1) != 0) ::abort();

        // Just enough SOCKS5 for one UDP association.
        std::thread proxy([this, relayAddress] {
            control = ::accept(listener, nullptr, nullptr);
            BYTE greeting[3];
            BYTE request[10];
            if (control < 0 || !ReadN(control, greeting, 3)) return;
            const BYTE choice[2] = {5, 0};
            ::send(control, choice, 2, MSG_NOSIGNAL);
            if (!ReadN(control, request, 10)) return;
            BYTE reply[10] = {5, 0, 0, 1};
            std::memcpy(reply + 4, &relayAddress.sin_addr.s_addr, 4);
            std::memcpy(reply + 8, &relayAddress.sin_port, 2);
            ::send(control, reply, 10, MSG_NOSIGNAL);
        });
        const int modes[3] = {CUDPSocket::kModeDirect, CUDPSocket::kModeNatGateway,
                              CUDPSocket::kModeSocks5};
        char proxyHost[] = "127.0.0.1";
        for (int i = 0; i < 3; ++i) {
            sockets[i].SetBindIP("127.0.0.1");
            if (!sockets[i].Create(Received, nullptr, 0, RawReceived, modes[i], proxyHost,
                                   proxyAddress.sin_port, nullptr, nullptr, 1))
                ::abort();
            // A peer with the sink's address, so that the same-NAT rule has a user to look at.
            sockets[i].AddUser(USER_TABLE{5, 0, source.sin_addr.s_addr, source.sin_port,
                                          source.sin_addr.s_addr, source.sin_port});
        }
        proxy.join();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* harness = new Harness;  // lives for the whole run
    if (size < 1 || size > bmnet::peer::kDatagramBufferBytes + 1) return 0;
    const BYTE selector = data[0];
    // The own id is process-wide: some inputs are handled as by the reflector.
    CUDPSocket::Init(selector & 0x80 ? 0 : 7);
    FeedSocket& socket = harness->sockets[(selector & 0x7F) % 3];
    // The receive path writes answers into the datagram: give it a copy of its own.
    std::vector<BYTE> datagram(data + 1, data + size);
    if (!datagram.empty())
        socket.ProcessDatagram(datagram.data(), static_cast<int>(datagram.size()), harness->source);

    // The relay header and probe readers on their own.
    DWORD ip = 0;
    UINT port = 0;
    bmnet::peer::ReadRelayHeader(data + 1, static_cast<int>(size - 1), &ip, &port);
    bmnet::peer::ProbeFields fields;
    bmnet::peer::ParseProbe(data + 1, static_cast<int>(size - 1), &fields);
    return 0;
}
