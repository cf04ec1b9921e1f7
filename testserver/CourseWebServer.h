// The classroom's course folder over HTTP on loopback: uploads are stored under
// "<course>/<login>/<name>" (a ".kvz" package of mode 3 unpacked into "<course>/<login>/<n>/",
// entries that are absolute or climb refused) and served to GET requests, so that members
// that download printed pages and browsers that open uploaded courses find them. One request
// at a time on a thread of its own, each bounded in size and time.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CourseWebServer {
  public:
    static constexpr std::size_t kMaxRequestBytes = 8192;
    static constexpr int kRequestTimeoutMs = 5000;
    static constexpr int kPollMs = 200;

    CourseWebServer();
    ~CourseWebServer();
    CourseWebServer(const CourseWebServer&) = delete;
    CourseWebServer& operator=(const CourseWebServer&) = delete;

    // Listens on bindIp with a free port; false with a reason on failure.
    bool Start(const std::string& bindIp, std::string* error);
    void Stop();
    unsigned Port() const { return port_; }
    // "http://<bind>:<port>/<course>/".
    std::string CourseAddress(const std::string& course) const;

    // A whole upload "<login>\<name>" of a classroom's course folder; mode 3 packages are
    // unpacked. False when a name is refused.
    bool Publish(const std::string& course, const std::string& uploadName,
                 const std::vector<std::uint8_t>& data, int mode);
    // Requests answered with a file so far.
    int Served() const { return served_; }

  private:
    void Run();
    void Answer(int client);
    // The file a request path names, inside the root; empty when there is none.
    std::filesystem::path Resolve(const std::string& path) const;

    std::filesystem::path root_;
    std::string bindIp_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    unsigned port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    std::mutex filesLock_;
    std::thread thread_;
};
