#include "danted_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr int kStartAttempts = 3;
constexpr int kStopTimeoutMs = 5000;
constexpr int kPollStepMs = 20;
constexpr const char* kUserAdd = "/usr/sbin/useradd";
constexpr const char* kUserDel = "/usr/sbin/userdel";
constexpr const char* kChpasswd = "/usr/sbin/chpasswd";

// A TCP port on 127.0.0.1 that nothing listens on right now (host byte order).
unsigned short FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    unsigned short port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        ok = ::poll(&p, 1, 500) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
             error == 0;
    }
    ::close(fd);
    return ok;
}

// Runs a program with an argument list (no shell), optionally feeding it input; true when it
// exits with status 0.
bool RunProgram(const std::vector<std::string>& argv, const std::string& input = "") {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    if (pid < 0) {
        ::close(in[1]);
        return false;
    }
    if (!input.empty()) {
        const ssize_t ignored = ::write(in[1], input.data(), input.size());
        (void)ignored;
    }
    ::close(in[1]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Config(unsigned short port, DantedProcess::Method method, const std::string& log) {
    std::ostringstream c;
    c << "logoutput: " << log << "\n";
    c << "internal: 127.0.0.1 port = " << port << "\n";
    c << "external: 127.0.0.1\n";
    c << "clientmethod: none\n";
    c << "socksmethod: " << (method == DantedProcess::Method::kUsername ? "username" : "none")
      << "\n";
    if (::geteuid() == 0) {
        // As root the server needs to be told whom to run as.
        c << "user.privileged: root\n";
        c << "user.unprivileged: nobody\n";
    }
    c << "client pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n}\n";
    c << "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n"
         "  command: bind connect udpassociate udpreply\n}\n";
    return c.str();
}

}  // namespace

DantedProcess::~DantedProcess() {
    Stop();
}

bool DantedProcess::Installed() {
    return ::access(kProgram, X_OK) == 0;
}

unsigned int DantedProcess::PortNetworkOrder() const {
    return htons(port_);
}

bool DantedProcess::Start(Method method) {
    Stop();
    if (!Installed()) {
        error_ = std::string(kProgram) + " is not installed";
        return false;
    }
    if (method == Method::kUsername && ::geteuid() != 0) {
        error_ = "the username method checks system passwords, readable by root only";
        return false;
    }
    // The port is picked before the server binds it; another process may take it first.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (StartOnce(method)) return true;
        Stop();
    }
    return false;
}

bool DantedProcess::StartOnce(Method method) {
    char dirTemplate[] = "/tmp/qv-danted-XXXXXX";
    if (!::mkdtemp(dirTemplate)) {
        error_ = "no temporary folder";
        return false;
    }
    dir_ = dirTemplate;
    // The server drops to the unprivileged user, which writes the log here.
    ::chmod(dir_.c_str(), 0777);
    port_ = FreePort();
    if (port_ == 0) {
        error_ = "no free port";
        return false;
    }
    const std::string log = dir_ + "/danted.log";
    const std::string conf = dir_ + "/danted.conf";
    {
        std::ofstream out(conf);
        out << Config(port_, method, log);
        if (!out) {
            error_ = "cannot write " + conf;
            return false;
        }
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own, so that the server and the processes it forks end together.
        ::setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, STDIN_FILENO);
            ::dup2(devnull, STDOUT_FILENO);
        }
        const std::string errors = dir_ + "/stderr.log";
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        ::execl(kProgram, "danted", "-f", conf.c_str(), "-N", "1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0) {
        error_ = "fork failed";
        return false;
    }
    ::setpgid(pid, pid);
    pid_ = pid;

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "danted ended at start: " + Log();
            return false;
        }
        if (Accepts(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
    }
    error_ = "danted did not open its port: " + Log();
    return false;
}

void DantedProcess::Stop() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(-pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
        }
        // Helpers of the server that outlived it.
        ::kill(-pid_, SIGKILL);
        pid_ = -1;
    }
    if (!dir_.empty()) {
        for (const char* name : {"/danted.conf", "/danted.log", "/stderr.log"})
            ::unlink((dir_ + name).c_str());
        ::rmdir(dir_.c_str());
        dir_.clear();
    }
}

std::string DantedProcess::Log() const {
    std::string all;
    for (const char* name : {"/danted.log", "/stderr.log"}) {
        std::ifstream in(dir_ + name);
        std::stringstream s;
        s << in.rdbuf();
        all += s.str();
    }
    return all;
}

SystemUser::~SystemUser() {
    Remove();
}

bool SystemUser::CanCreate() {
    return ::geteuid() == 0 && ::access(kUserAdd, X_OK) == 0 && ::access(kChpasswd, X_OK) == 0;
}

bool SystemUser::Create(const std::string& name, const std::string& password) {
    Remove();
    if (!CanCreate()) return false;
    if (!RunProgram({kUserAdd, "--no-create-home", "--no-user-group", "--shell",
                     "/usr/sbin/nologin", name}))
        return false;
    name_ = name;
    if (!RunProgram({kChpasswd}, name + ":" + password + "\n")) {
        Remove();
        return false;
    }
    return true;
}

void SystemUser::Remove() {
    if (name_.empty()) return;
    RunProgram({kUserDel, name_});
    name_.clear();
}
