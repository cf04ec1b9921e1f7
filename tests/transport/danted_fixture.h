// A real SOCKS5 proxy for the proxy tests: Debian's dante server (/usr/sbin/danted) started
// as a child process on 127.0.0.1 with a generated configuration, stopped at the end.
//
//   DantedProcess proxy;
//   if (!proxy.Start(DantedProcess::Method::kNone)) GTEST_SKIP() << proxy.Error();
//   ... connect to 127.0.0.1:proxy.Port() ...
//
// The username method checks the system's users: SystemUser makes a throwaway one (root
// only).
#pragma once

#include <sys/types.h>

#include <string>

class DantedProcess {
  public:
    enum class Method { kNone, kUsername };

    static constexpr const char* kProgram = "/usr/sbin/danted";
    static constexpr int kStartTimeoutMs = 10000;

    DantedProcess() = default;
    ~DantedProcess();
    DantedProcess(const DantedProcess&) = delete;
    DantedProcess& operator=(const DantedProcess&) = delete;

    // Whether the program is installed at all.
    static bool Installed();

    // Starts the proxy on 127.0.0.1 at a free port, allowing CONNECT, BIND and UDP ASSOCIATE
    // between loopback addresses, and waits until it accepts connections. False (see Error)
    // when it cannot run.
    bool Start(Method method = Method::kNone);
    // Ends the proxy and every process it started; removes its files.
    void Stop();
    bool Running() const { return pid_ > 0; }

    unsigned short Port() const { return port_; }  // host byte order
    unsigned int PortNetworkOrder() const;
    const std::string& Error() const { return error_; }
    // The proxy's log so far (for failure messages).
    std::string Log() const;

  private:
    bool StartOnce(Method method);

    pid_t pid_ = -1;
    unsigned short port_ = 0;
    std::string dir_;
    std::string error_;
};

// A system account that exists for the life of the object (useradd/chpasswd/userdel).
class SystemUser {
  public:
    SystemUser() = default;
    ~SystemUser();
    SystemUser(const SystemUser&) = delete;
    SystemUser& operator=(const SystemUser&) = delete;

    // Only root can make users; false otherwise, or when the tools fail.
    static bool CanCreate();
    bool Create(const std::string& name, const std::string& password);
    void Remove();
    const std::string& Name() const { return name_; }

  private:
    std::string name_;
};
