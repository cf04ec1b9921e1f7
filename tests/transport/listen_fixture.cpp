#include "listen_fixture.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>

namespace listentest {
namespace {

constexpr DWORD kMagic = 0x000055AD;

std::array<MessageInbox, kInboxes>& Inboxes() {
    static std::array<MessageInbox, kInboxes> inboxes;
    return inboxes;
}

template <int N>
void ObjectCallbackOf(BYTE* data, int length, void* context) {
    Inboxes()[N].Add(data, length, context, false);
}

template <int N>
void AddressCallbackOf(BYTE* data, int length, void* context) {
    Inboxes()[N].Add(data, length, context, true);
}

template <int... N>
RECEIVE_CALLBACK Pick(int index, std::integer_sequence<int, N...>, bool address) {
    static const RECEIVE_CALLBACK objects[] = {&ObjectCallbackOf<N>...};
    static const RECEIVE_CALLBACK addresses[] = {&AddressCallbackOf<N>...};
    return address ? addresses[index] : objects[index];
}

void PutU32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

}  // namespace

void MessageInbox::Add(BYTE* data, int length, void* context, bool contextIsAddress) {
    Received r;
    r.context = context;
    r.lost = data == nullptr && length == 0;
    if (data && length > 0) r.data.assign(data, data + length);
    if (contextIsAddress && context) std::memcpy(&r.sender, context, sizeof r.sender);
    std::function<void(const Received&)> hook;
    {
        std::lock_guard<std::mutex> guard(lock_);
        hook = hook_;
    }
    if (hook) hook(r);
    {
        std::lock_guard<std::mutex> guard(lock_);
        messages_.push_back(std::move(r));
    }
    changed_.notify_all();
}

bool MessageInbox::WaitFor(const std::function<bool(const std::vector<Received>&)>& pred,
                           int timeoutMs) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return pred(messages_); });
}

bool MessageInbox::WaitForCount(size_t count, int timeoutMs) {
    return WaitFor([count](const std::vector<Received>& m) { return m.size() >= count; },
                   timeoutMs);
}

std::vector<Received> MessageInbox::Snapshot() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
}

size_t MessageInbox::Count() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_.size();
}

void MessageInbox::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.clear();
    hook_ = nullptr;
}

void MessageInbox::SetHook(std::function<void(const Received&)> hook) {
    std::lock_guard<std::mutex> guard(lock_);
    hook_ = std::move(hook);
}

MessageInbox& GetInbox(int index) {
    return Inboxes()[index];
}

RECEIVE_CALLBACK ObjectCallback(int index) {
    return Pick(index, std::make_integer_sequence<int, kInboxes>{}, false);
}

RECEIVE_CALLBACK AddressCallback(int index) {
    return Pick(index, std::make_integer_sequence<int, kInboxes>{}, true);
}

void ClearInboxes() {
    for (MessageInbox& inbox : Inboxes())
        inbox.Clear();
}

bool Eventually(const std::function<bool()>& condition, int timeoutMs) {
    constexpr int kStepMs = 5;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    }
    return true;
}

std::vector<BYTE> PlainMessage(int length, int seed) {
    std::vector<BYTE> out(static_cast<size_t>(length));
    std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
    for (BYTE& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<BYTE>(x >> 24);
    }
    // Never starts like a packet, so an unpacketized message stays a plain message.
    if (!out.empty()) out[0] = 0x11;
    return out;
}

DWORD LoopbackAddress() {
    return htonl(INADDR_LOOPBACK);
}

int RawConnect(UINT portNet) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = LoopbackAddress();
    to.sin_port = static_cast<in_port_t>(portNet);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const std::vector<BYTE>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::vector<BYTE> SinglePacket(const std::vector<BYTE>& message, DWORD id) {
    std::vector<BYTE> out;
    PutU32(out, kMagic);
    out.push_back(0x30);
    PutU32(out, id);
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

UINT FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = LoopbackAddress();
    socklen_t len = sizeof a;
    UINT port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = a.sin_port;
    ::close(fd);
    return port;
}

int LoopbackMulticastSender(int ttl) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    in_addr iface{};
    iface.s_addr = LoopbackAddress();
    const unsigned char hops = static_cast<unsigned char>(ttl);
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace listentest
