#include "player_fixture.h"
#include "bytes_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "player/CMainFrame.h"
#include "player/CPlayerConfig.h"

namespace pltest {

std::unique_ptr<CMainFrame> ShowTestFrame(CPlayerConfig& config,
                                          const std::filesystem::path& dockStateFile) {
    PlayerFrameOptions options;
    options.view.browser = std::make_unique<FakeBrowser>();
    options.view.voice = false;
    options.dockStateFile = dockStateFile;
    auto frame = std::make_unique<CMainFrame>(config, std::move(options));
    frame->resize(1000, 700);
    frame->show();
    return frame;
}

Bytes Payload(DWORD type, int n, std::size_t size) {
    const std::string name = course::TagText(type) + "#" + std::to_string(n);
    Bytes bytes(name.begin(), name.end());
    while (bytes.size() < size)
        bytes.push_back(static_cast<BYTE>((bytes.size() * 7 + n) & 0x7F));
    return bytes;
}

Bytes BuildCourse(DWORD duration, const std::vector<Rec>& records) {
    BYTE length[4];
    std::memcpy(length, &duration, 4);
    Bytes file = course::BuildRecord(duration, course::kTagLENR, length);
    for (const Rec& r : records) {
        const Bytes rec = course::BuildRecord(r.time, r.type, r.data);
        file.insert(file.end(), rec.begin(), rec.end());
    }
    return file;
}

void FakeVideoOutput::ShowVideoFrame(int channel, std::span<const BYTE>, DWORD) {
    std::lock_guard lock(lock_);
    channels_.push_back(channel);
}

std::vector<int> FakeVideoOutput::Channels() const {
    std::lock_guard lock(lock_);
    return channels_;
}

LoopbackHttpServer::LoopbackHttpServer(Bytes body, Options options)
    : body_(std::move(body)), options_(options) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    Stop();
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::Stop() {
    if (stop_.exchange(true)) return;
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> running;
    {
        std::lock_guard lock(lock_);
        running.swap(connections_);
    }
    for (auto& t : running)
        t.join();
    if (listen_ >= 0) ::close(listen_);
}

void LoopbackHttpServer::Accept() {
    while (!stop_.load()) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(lock_);
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackHttpServer::Serve(int fd) {
    // The request head, up to its blank line (bounded).
    std::string head;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stop_.load() &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0) break;
        head.append(buf, static_cast<std::size_t>(got));
    }
    ++requests_;
    std::size_t from = 0;
    std::string lower = head;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto range = lower.find("\r\nrange: bytes=");
    const bool ranged = range != std::string::npos;
    if (ranged) {
        ++rangeRequests_;
        from = std::strtoull(head.c_str() + range + 15, nullptr, 10);
    }
    std::string reply;
    std::size_t start = 0;
    if (ranged && options_.range && from < body_.size()) {
        start = from;
        reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                "-" + std::to_string(body_.size() - 1) + "/" + std::to_string(body_.size()) +
                "\r\n";
    } else if (ranged && options_.range) {
        reply =
            "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(fd);
        return;
    } else {
        reply = "HTTP/1.1 200 OK\r\n";
    }
    if (options_.contentLength)
        reply += "Content-Length: " + std::to_string(body_.size() - start) + "\r\n";
    reply += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    bool ok =
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size());
    std::size_t at = start;
    std::size_t sent = 0;
    while (ok && at < body_.size() && !stop_.load()) {
        if (options_.stallAfter > 0 && sent >= options_.stallAfter) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        std::size_t n = std::min<std::size_t>(body_.size() - at, 16384);
        if (options_.stallAfter > 0) n = std::min(n, options_.stallAfter - sent);
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t put = ::send(fd, body_.data() + at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
            break;
        }
        at += static_cast<std::size_t>(put);
        sent += static_cast<std::size_t>(put);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace pltest

namespace pltest {

Bytes ScreenFrame(int w, int h, int x, int y, int bw, int bh, BYTE r, BYTE g, BYTE bl) {
    Bytes b;
    b.push_back(0);
    testbytes::PutU32(b, 40);
    testbytes::PutU32(b, static_cast<DWORD>(w));
    testbytes::PutU32(b, static_cast<DWORD>(h));
    testbytes::PutU16(b, 1);
    testbytes::PutU16(b, 24);
    for (int i = 0; i < 6; ++i)
        testbytes::PutU32(b, 0);
    b.push_back(1);  // one block
    const int stride = (bw * 3 + 3) / 4 * 4;
    Bytes px(static_cast<std::size_t>(stride) * static_cast<std::size_t>(bh), 0);
    for (int row = 0; row < bh; ++row)
        for (int col = 0; col < bw; ++col) {
            BYTE* p = px.data() + row * stride + 3 * col;
            p[0] = bl;
            p[1] = g;
            p[2] = r;
        }
    testbytes::PutU16(b, static_cast<unsigned>(x));
    testbytes::PutU16(b, static_cast<unsigned>(y));
    testbytes::PutU16(b, static_cast<unsigned>(bw));
    testbytes::PutU16(b, static_cast<unsigned>(bh));
    testbytes::PutU32(b, static_cast<DWORD>(px.size()));
    b.insert(b.end(), px.begin(), px.end());
    return b;
}

}  // namespace pltest
