#include "udp_peer_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/ByteOrder.h"
#include "transport/CUDPCastSocket.h"
#include "transport/TransportSettings.h"
#include "transport/internal/PeerDatagram.h"

namespace udptest {
namespace {

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool ReadExactly(int fd, void* data, size_t length, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < length) {
        pollfd pfd{fd, POLLIN, 0};
        const int left = RemainingMs(deadline);
        if (left == 0 || ::poll(&pfd, 1, left) <= 0) return false;
        const ssize_t n = ::read(fd, p + done, length - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void WriteAll(int fd, const void* data, size_t length) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n <= 0) return;
        p += n;
        length -= static_cast<size_t>(n);
    }
}

// The child's end of the report pipe, for its test callback.
int g_childReports = -1;

void ReportProbe(DWORD userId, DWORD ip, UINT port) {
    const DWORD record[3] = {userId, ip, static_cast<DWORD>(port)};
    WriteAll(g_childReports, record, sizeof record);
}

[[noreturn]] void RunReflectorChild(int control, int reports) {
    g_childReports = reports;
    CUDPSocket::Init(0);
    int status = 1;
    {
        CUDPCastSocket reflector;
        reflector.SetBindIP("127.0.0.1");
        if (reflector.Create(nullptr, ReportProbe, 0, nullptr, CUDPSocket::kModeDirect, nullptr, 0,
                             nullptr, nullptr, 1)) {
            const DWORD port = reflector.GetLocalPort();
            WriteAll(reports, &port, sizeof port);
            // Serve until the parent closes its end (or dies).
            char byte = 0;
            while (::read(control, &byte, 1) > 0) {
            }
            reflector.Close();
            status = 0;
        }
    }
    ::_exit(status);
}

}  // namespace

std::string Text(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

RawUdpEndpoint::RawUdpEndpoint() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    socklen_t len = sizeof a;
    const int bytes = 4 * 1024 * 1024;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = a.sin_port;
}

RawUdpEndpoint::~RawUdpEndpoint() {
    if (fd_ >= 0) ::close(fd_);
}

sockaddr_in RawUdpEndpoint::Address() const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = static_cast<in_port_t>(port_);
    return a;
}

bool RawUdpEndpoint::SendTo(DWORD ip, UINT port, const void* data, int length) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    to.sin_port = static_cast<in_port_t>(port);
    return ::sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == length;
}

bool RawUdpEndpoint::SendTo(const sockaddr_in& to, const std::vector<BYTE>& data) const {
    return SendTo(to.sin_addr.s_addr, to.sin_port, data.data(), static_cast<int>(data.size()));
}

bool RawUdpEndpoint::Receive(std::vector<BYTE>* data, sockaddr_in* from, int timeoutMs) const {
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, timeoutMs) <= 0) return false;
    std::vector<BYTE> buffer(65536);
    sockaddr_in source{};
    socklen_t len = sizeof source;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&source), &len);
    if (n < 0) return false;
    buffer.resize(static_cast<size_t>(n));
    if (data) *data = std::move(buffer);
    if (from) *from = source;
    return true;
}

std::vector<std::vector<BYTE>> RawUdpEndpoint::ReceiveAll(int quietMs, int maxCount) const {
    std::vector<std::vector<BYTE>> all;
    std::vector<BYTE> one;
    while (static_cast<int>(all.size()) < maxCount && Receive(&one, nullptr, quietMs))
        all.push_back(one);
    return all;
}

void DeliveryInbox::Push(const BYTE* data, int length, const void* context, int single) {
    Delivery d;
    if (data && length > 0) d.data.assign(data, data + length);
    if (context) std::memcpy(&d.from, context, sizeof d.from);
    d.single = single;
    // Notified under the lock: a waiter that returns knows this call is done with the inbox.
    std::lock_guard<std::mutex> guard(lock_);
    items_.push_back(std::move(d));
    arrived_.notify_all();
}

bool DeliveryInbox::WaitFor(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(lock_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return items_.size() >= count; });
}

std::vector<Delivery> DeliveryInbox::Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Delivery> all(items_.begin(), items_.end());
    items_.clear();
    return all;
}

size_t DeliveryInbox::Count() {
    std::lock_guard<std::mutex> guard(lock_);
    return items_.size();
}

void DeliveryInbox::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    items_.clear();
}

bool OpenOnLoopback(CUDPSocket& socket, int mode, RECEIVE_CALLBACK cb, RAW_RECEIVE_CALLBACK raw,
                    UDP_TEST_CALLBACK test) {
    socket.SetBindIP("127.0.0.1");
    return socket.Create(cb, test, 0, raw, mode, nullptr, 0, nullptr, nullptr, 1) != 0;
}

USER_TABLE Peer(DWORD id, DWORD publicIp, UINT publicPort, DWORD privateIp, UINT privatePort) {
    return USER_TABLE{id, 0, publicIp, publicPort, privateIp, privatePort};
}

std::vector<BYTE> Probe(BYTE type, DWORD probeId, DWORD targetIp, UINT targetPort, DWORD localIp,
                        UINT localPort) {
    std::vector<BYTE> p(bmnet::peer::kProbeBytes);
    bmnet::peer::ProbeFields f;
    f.probeId = probeId;
    f.targetIp = targetIp;
    f.targetPort = targetPort;
    f.localIp = localIp;
    f.localPort = localPort;
    bmnet::peer::BuildProbe(p.data(), type, f);
    return p;
}

std::vector<BYTE> Pattern(int length, int seed) {
    std::vector<BYTE> v(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        v[static_cast<size_t>(i)] = static_cast<BYTE>((i * 7 + i / 251 + seed * 13) & 0xFF);
    return v;
}

bool ReflectorProcess::Start() {
    int control[2];
    int reports[2];
    if (::pipe2(control, O_CLOEXEC) != 0) return false;
    if (::pipe2(reports, O_CLOEXEC) != 0) {
        ::close(control[0]);
        ::close(control[1]);
        return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(control[1]);
        ::close(reports[0]);
        RunReflectorChild(control[0], reports[1]);
    }
    ::close(control[0]);
    ::close(reports[1]);
    control_ = control[1];
    reports_ = reports[0];
    if (pid_ < 0) {
        Stop();
        return false;
    }
    DWORD port = 0;
    if (!ReadExactly(reports_, &port, sizeof port, kUdpWaitMs)) {
        Stop();
        return false;
    }
    port_ = port;
    return true;
}

bool ReflectorProcess::NextProbe(DWORD* id, DWORD* ip, UINT* port, int timeoutMs) {
    DWORD record[3] = {};
    if (reports_ < 0 || !ReadExactly(reports_, record, sizeof record, timeoutMs)) return false;
    *id = record[0];
    *ip = record[1];
    *port = record[2];
    return true;
}

void ReflectorProcess::Stop() {
    if (control_ >= 0) ::close(control_);
    control_ = -1;
    if (pid_ > 0) {
        // The child ends when it sees its control pipe closed; a stuck one is ended hard.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    pid_ = -1;
    if (reports_ >= 0) ::close(reports_);
    reports_ = -1;
}

ReflectorProcess::~ReflectorProcess() {
    Stop();
}

}  // namespace udptest
