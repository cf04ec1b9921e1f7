// Small POSIX socket helpers shared by the socket classes.
#pragma once

#include <netinet/in.h>

#include <atomic>

#include "transport/BmTypes.h"

namespace bmnet {

// Owns a file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// A wake-up a thread can wait on in poll() beside its sockets.
class WakeEvent {
  public:
    WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;
    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    void Signal();
    void Drain();

  private:
    UniqueFd fd_;
};

// A dotted IPv4 address, or else a name looked up for IPv4. Result in network byte order.
bool ResolveIPv4(const char* host, DWORD* address);

bool SetNonBlocking(int fd);

sockaddr_in MakeAddress(DWORD ipNetworkOrder, UINT portNetworkOrder);

// Connects a non-blocking socket, waiting in one-second steps while countdown stays above 0
// (another thread may set it to 0 to abort). True when connected.
bool ConnectWithCountdown(int fd, const sockaddr_in& to, std::atomic<int>& countdown);

// Blocking-style exchange on a non-blocking socket, each bounded by timeoutMs.
bool SendAll(int fd, const void* data, int length, int timeoutMs);
bool RecvAll(int fd, void* data, int length, int timeoutMs);

}  // namespace bmnet
