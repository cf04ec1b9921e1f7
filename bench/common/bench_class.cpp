#include "bench_class.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "transport/CConnectSocket.h"

namespace benchsrv {

using Clock = std::chrono::steady_clock;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

std::filesystem::path Beside(const char* name) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name;
}

ClassMember::ClassMember(Handler onMessage)
    : onMessage_(std::move(onMessage)), socket_(std::make_unique<CConnectSocket>()) {
    socket_->SetUserData(this);
}

ClassMember::~ClassMember() {
    socket_->Close();
}

bool ClassMember::Connect(UINT port) {
    return socket_->Create(&ClassMember::OnReceive, htonl(INADDR_LOOPBACK),
                           htons(static_cast<uint16_t>(port)), 0, 0, 0, "", "", 0) != 0;
}

bool ClassMember::Enter(UINT port, const std::string& login, DWORD room,
                        const std::string& password, int waitMs) {
    return Connect(port) && Send(LoginRequest(login, password)) > 0 &&
           Send(EnterCommand(room)) > 0 && WaitMemberList(waitMs);
}

int ClassMember::Send(std::span<const BYTE> message) {
    std::lock_guard guard(sendLock_);
    return socket_->Send(const_cast<BYTE*>(message.data()), static_cast<int>(message.size()), 1, 0,
                         1);
}

bool ClassMember::WaitMemberList(int waitMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    while (Clock::now() < end && !memberList_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return memberList_.load();
}

void ClassMember::Close() {
    socket_->Close();
}

void ClassMember::OnReceive(BYTE* data, int length, void* context) {
    auto* socket = static_cast<CConnectSocket*>(context);
    if (!socket || !data || length < 4) return;
    auto* self = static_cast<ClassMember*>(socket->GetUserData());
    if (KindOf(data) == 1 && CommandOf(data) == 13) self->memberList_.store(true);
    if (self->onMessage_) self->onMessage_(data, length);
}

void Child::Read(int ms) {
    if (out < 0) return;
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    const ssize_t n = read(out, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<size_t>(n));
}

bool Child::WaitText(const std::string& what, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (text.find(what) == std::string::npos && Clock::now() < end)
        Read(50);
    return text.find(what) != std::string::npos;
}

void Child::Stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
    }
    if (out >= 0) close(out);
    out = -1;
}

bool Spawn(Child* c, const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
    c->pid = fork();
    if (c->pid == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipefd[1]);
    c->out = pipefd[0];
    return c->pid > 0;
}

std::vector<std::string> ProgramEnv(const std::string& home, const std::string& script) {
    std::filesystem::create_directories(home + "/run");
    ::chmod((home + "/run").c_str(), 0700);
    std::ofstream(home + "/.asoundrc") << "pcm.!default { type plug slave.pcm \"null\" }\n";
    // The test driver prints what the program reports, and plays the script.
    std::ofstream(home + "/script.txt") << script;
    return {"QT_QPA_PLATFORM=offscreen",
            "QUORVEL_TEST_SCRIPT=" + home + "/script.txt",
            "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/config",
            "XDG_DATA_HOME=" + home + "/data",
            "XDG_RUNTIME_DIR=" + home + "/run"};
}

std::string LastState(const std::string& text) {
    const std::size_t end = text.rfind('\n');
    if (end == std::string::npos) return {};
    const std::size_t at = text.rfind("state: ", end);
    return at == std::string::npos ? std::string() : text.substr(at, end - at);
}

}  // namespace benchsrv
