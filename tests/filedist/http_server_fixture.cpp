#include "http_server_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace filedisttest {

namespace {

constexpr int kPollMs = 50;
constexpr std::size_t kMaxRequestBytes = 8192;
constexpr std::size_t kStallPrefix = 10;

void SendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

HttpServer::HttpServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread(&HttpServer::AcceptLoop, this);
}

HttpServer::~HttpServer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    ::close(listenFd_);
}

void HttpServer::Serve(const std::string& path, std::string body) {
    std::lock_guard<std::mutex> hold(lock_);
    bodies_[path] = std::move(body);
}

void HttpServer::Stall(const std::string& path, std::size_t size) {
    std::lock_guard<std::mutex> hold(lock_);
    stalls_[path] = size;
}

std::string HttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> HttpServer::Requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

void HttpServer::AcceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        workers_.emplace_back(&HttpServer::Handle, this, fd);
    }
}

void HttpServer::Handle(int fd) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes &&
           !stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    std::string body;
    bool found = false;
    std::size_t stall = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(path);
        if (auto it = bodies_.find(path); it != bodies_.end()) {
            body = it->second;
            found = true;
        }
        if (auto it = stalls_.find(path); it != stalls_.end()) stall = it->second;
    }
    if (stall > 0) {
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(stall) +
                        "\r\nConnection: close\r\n\r\n" + std::string(kStallPrefix, 's'));
        while (!stop_)
            ::poll(nullptr, 0, kPollMs);
    } else if (found) {
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
    } else {
        SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace filedisttest
