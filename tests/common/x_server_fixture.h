// A private X server (Xvfb, MIT-SHM and XTest) for the tests and benchmarks that need one.
// Xvfb picks a free display number itself and writes it to a pipe, so parallel programs never
// collide. Needs no X library: the programs that talk to the server bring their own.
#pragma once

#include <sys/types.h>

#include <string>

namespace xtest {

class PrivateXServer {
  public:
    // width x height, 24 bits. Once the server takes connections it is this program's display
    // (DISPLAY names it, for the programs it starts too).
    PrivateXServer(int width = 1024, int height = 768);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    bool Running() const { return pid_ > 0 && !name_.empty(); }
    // ":<number>", empty when the server did not start.
    const std::string& Name() const { return name_; }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// The test program's server, 1024 x 768, started on first use.
PrivateXServer* Server();

}  // namespace xtest

#define REQUIRE_X_SERVER()                                                         \
    do {                                                                           \
        if (!xtest::Server()->Running()) GTEST_SKIP() << "Xvfb cannot be started"; \
    } while (0)
