// A small HTTP server on 127.0.0.1 for the download tests: serves bodies by path, answers 404
// for anything else, and can hold a reply open after its first bytes (a stalled server) until
// it is stopped.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace filedisttest {

class HttpServer {
  public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void Serve(const std::string& path, std::string body);
    // A reply that announces size bytes, sends the first ten and then nothing more.
    void Stall(const std::string& path, std::size_t size);
    std::string Url(const std::string& path) const;
    // Paths asked for, in order.
    std::vector<std::string> Requests();

  private:
    void AcceptLoop();
    void Handle(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, std::size_t> stalls_;
    std::vector<std::string> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace filedisttest
