// SOCKS5 client steps (RFC 1928, with RFC 1929 user name/password authentication) on a
// connected non-blocking socket. Each step is bounded in time.
#pragma once

#include <string>

#include "transport/BmTypes.h"

namespace bmnet::socks5 {

constexpr int kStepTimeoutMs = 10000;
// Longest user name or password kept for the proxy.
constexpr size_t kMaxCredentialLength = 254;

// Greeting and method choice. With no user name the greeting offers only "no
// authentication" (05 01 00); with one it offers user name/password as well (05 02 00 02)
// and authenticates when the proxy picks it.
bool Negotiate(int fd, const std::string& user, const std::string& password);

// CONNECT to ip:port (network byte order); true when the proxy answers success.
bool Connect(int fd, DWORD ip, UINT port);

// UDP ASSOCIATE for the local port (network byte order). The relay's address and port come
// back in network byte order; an all-zero relay address stands for the proxy's own address.
bool UdpAssociate(int fd, UINT localPort, DWORD* relayIp, UINT* relayPort);

}  // namespace bmnet::socks5
