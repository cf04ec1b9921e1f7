#include "bench_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace benchsrv {

void Put32(Bytes& b, DWORD v) {
    for (int s = 0; s < 32; s += 8)
        b.push_back(static_cast<BYTE>(v >> s));
}

DWORD Get32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

void PutText(Bytes& b, const std::string& text, size_t size) {
    for (size_t k = 0; k < size; ++k)
        b.push_back(k < text.size() ? static_cast<BYTE>(text[k]) : 0);
}

Bytes LoginRequest(const std::string& login, const std::string& password) {
    Bytes b;
    Put32(b, 0x01210000);
    PutText(b, login, 32);
    PutText(b, password, 32);
    b.push_back(2);
    b.push_back(0);  // receives by TCP
    const DWORD local = htonl(INADDR_LOOPBACK);
    b.insert(b.end(), reinterpret_cast<const BYTE*>(&local),
             reinterpret_cast<const BYTE*>(&local) + 4);
    b.push_back(0);
    b.push_back(0);
    b.push_back(4);
    Put32(b, 0);
    b.push_back(0);
    return b;
}

Bytes Command(DWORD command, DWORD value) {
    Bytes b;
    Put32(b, (1u << 24) | (2u << 20) | (1u << 16) | (command << 8));
    Put32(b, value);
    return b;
}

Bytes EnterCommand(DWORD room) {
    return Command(3, room);
}

bool StartServer(Server* s, const std::string& config, const StartOptions& options) {
    std::string pattern = options.dirPattern;
    if (!mkdtemp(pattern.data())) return false;
    s->dir = pattern;
    const std::string file = s->dir + "/server.ini";
    std::ofstream(file) << config;
    std::error_code ec;
    const std::string binary =
        (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "qv-testserver")
            .string();
    std::vector<std::string> args{binary, "--port", "0", "--config", file};
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    s->pid = fork();
    if (s->pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.waitMs);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[128];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    unsigned tcp = 0, udp = 0;
    if (std::sscanf(line.c_str(), "ready %u %u", &tcp, &udp) != 2) return false;
    s->tcpPort = tcp;
    s->udpPort = udp;
    return true;
}

bool StartServerOrSay(Server* s, const std::string& config) {
    if (StartServer(s, config)) return true;
    std::printf("the server did not start\n");
    StopServer(s);
    return false;
}

void StopServer(Server* s) {
    if (s->pid > 0) {
        kill(s->pid, SIGTERM);
        waitpid(s->pid, nullptr, 0);
        s->pid = -1;
    }
    std::error_code ec;
    if (!s->dir.empty()) std::filesystem::remove_all(s->dir, ec);
}

double Percentile(std::vector<double> v, double p, double empty) {
    if (v.empty()) return empty;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1)))];
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace benchsrv
