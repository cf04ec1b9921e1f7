#include "CourseWebServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/CZipArchive.h"

namespace fs = std::filesystem;

namespace {

constexpr int kModePackage = 3;
constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{512} << 20;

// One path component the server writes or serves: not empty, no separators, not a dot name.
bool SafeComponent(const std::string& part) {
    if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
    for (char c : part)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string ContentType(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".htm" || ext == ".html") return "text/html";
    if (ext == ".css") return "text/css";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".gif") return "image/gif";
    return "application/octet-stream";
}

void SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

CourseWebServer::CourseWebServer() = default;

CourseWebServer::~CourseWebServer() {
    Stop();
}

bool CourseWebServer::Start(const std::string& bindIp, std::string* error) {
    std::string pattern = (fs::temp_directory_path() / "qv-courses-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        *error = "cannot make the course folder";
        return false;
    }
    root_ = pattern;
    bindIp_ = bindIp;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    if (listener_ < 0 || inet_pton(AF_INET, bindIp.c_str(), &address.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        *error = "cannot listen for HTTP on " + bindIp;
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CourseWebServer::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
        thread_.join();
    }
    for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
        root_.clear();
    }
}

std::string CourseWebServer::CourseAddress(const std::string& course) const {
    return "http://" + bindIp_ + ":" + std::to_string(port_) + "/" + course + "/";
}

bool CourseWebServer::Publish(const std::string& course, const std::string& uploadName,
                              const std::vector<std::uint8_t>& data, int mode) {
    const std::size_t cut = uploadName.find('\\');
    if (cut == std::string::npos) return false;
    const std::string login = uploadName.substr(0, cut);
    const std::string name = uploadName.substr(cut + 1);
    if (!SafeComponent(course) || !SafeComponent(login) || !SafeComponent(name)) return false;
    std::lock_guard<std::mutex> hold(filesLock_);
    const fs::path folder = root_ / course / login;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return false;
    const fs::path file = folder / name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        if (!out) return false;
    }
    if (mode != kModePackage || file.extension() != ".kvz") return true;
    // "<n>.kvz" unpacks into "<n>/" beside it.
    try {
        CZipArchive zip;
        zip.Open(file, CZipArchive::zipOpen);
        zip.SetMaxTotalBytes(kMaxUnpackedBytes);
        zip.ExtractAll(folder / file.stem());
        zip.Close();
    } catch (const CZipException&) {
        return false;
    }
    return true;
}

fs::path CourseWebServer::Resolve(const std::string& path) const {
    std::string plain = path.substr(0, path.find_first_of("?#"));
    std::vector<std::string> parts = SplitPath(plain);
    if (parts.empty()) return {};
    fs::path file = root_;
    for (const std::string& part : parts) {
        if (!SafeComponent(part)) return {};
        file /= part;
    }
    std::error_code ec;
    // Only plain files the server wrote; a link is never followed.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return {};
    return file;
}

void CourseWebServer::Run() {
    while (!stop_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, kPollMs) <= 0) continue;
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Answer(client);
        ::close(client);
    }
}

void CourseWebServer::Answer(int client) {
    std::string request;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes &&
           !stop_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return;
        pollfd fd{client, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::min<long long>(left, kPollMs))) <= 0) continue;
        char buffer[1024];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    fs::path file;
    const bool get = line.compare(0, 4, "GET ") == 0 || line.compare(0, 5, "HEAD ") == 0;
    if (get && b != std::string::npos) {
        std::lock_guard<std::mutex> hold(filesLock_);
        file = Resolve(line.substr(a + 1, b - a - 1));
    }
    std::vector<char> body;
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string head;
    if (file.empty()) {
        head = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        head = "HTTP/1.0 200 OK\r\nContent-Type: " + ContentType(file) +
               "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n";
        ++served_;
    }
    SendAll(client, head.data(), head.size());
    if (line.compare(0, 4, "GET ") == 0) SendAll(client, body.data(), body.size());
}
