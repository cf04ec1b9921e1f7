// links: BmNet
// 200 members in one classroom of qv-testserver (the program beside this one), each relaying
// a small message to the whole class once per interval, for 1 s and 0.5 s intervals:
// deliveries per second, latency from send to arrival (p50, p99, most), relays missing and
// links lost, the server's resident memory and its CPU time. Target: p99 <= 100 ms at 1 s.

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "transport/CConnectSocket.h"

namespace {

using Bytes = std::vector<BYTE>;
using Clock = std::chrono::steady_clock;

constexpr int kMembers = 200;
constexpr int kRunSeconds = 10;
constexpr int kDrainMs = 2000;
constexpr int kWaitMs = 5000;
constexpr int kPayloadBytes = 256;
constexpr DWORD kRoomId = 9;
constexpr DWORD kFirstId = 1000;
constexpr DWORD kWholeClass = 0xFFFFFFFD;
constexpr DWORD kChatWord = 0x01140000;
constexpr int kIntervalsMs[] = {1000, 500};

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

Bytes LoginRequest(const std::string& login) {
    Bytes b;
    Put32(b, 0x01210000);
    PutText(b, login, 32);
    PutText(b, "x", 32);
    b.push_back(2);
    b.push_back(0);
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

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

class LoadMember {
  public:
    LoadMember() : socket_(std::make_unique<CConnectSocket>()) { socket_->SetUserData(this); }
    ~LoadMember() { socket_->Close(); }
    bool Connect(UINT port) {
        return socket_->Create(&LoadMember::OnReceive, htonl(INADDR_LOOPBACK),
                               htons(static_cast<uint16_t>(port)), 0, 0, 0, "", "", 0) != 0;
    }
    bool Send(const Bytes& m) {
        return socket_->Send(m.data(), static_cast<int>(m.size()), 1, 0, 1) > 0;
    }
    bool WaitMemberList(int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            if (memberList_.load()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::vector<double> TakeLatencies() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::move(latenciesMs_);
    }
    std::atomic<long> relays{0};
    std::atomic<int> losses{0};

  private:
    static void OnReceive(BYTE* data, int length, void* context) {
        auto* socket = static_cast<CConnectSocket*>(context);
        if (!socket) return;
        auto* self = static_cast<LoadMember*>(socket->GetUserData());
        if (!data) {
            self->losses.fetch_add(1);
            return;
        }
        if (length < 4) return;
        const DWORD word = Get32(data);
        const DWORD kind = (word >> 16) & 0xF;
        if (kind == 1 && ((word >> 8) & 0xFF) == 13) self->memberList_.store(true);
        if (kind != 3 || length < 20 + 8) return;
        long long sentNs = 0;
        std::memcpy(&sentNs, data + 20, sizeof sentNs);
        const double ms = static_cast<double>(NowNs() - sentNs) / 1e6;
        self->relays.fetch_add(1);
        std::lock_guard<std::mutex> guard(self->lock_);
        self->latenciesMs_.push_back(ms);
    }
    std::unique_ptr<CConnectSocket> socket_;
    std::atomic<bool> memberList_{false};
    std::mutex lock_;
    std::vector<double> latenciesMs_;
};

struct Server {
    pid_t pid = -1;
    UINT tcpPort = 0;
    std::string dir;
};

bool StartServer(Server* s) {
    char pattern[] = "/tmp/qv-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    s->dir = pattern;
    std::ostringstream c;
    c << "[Server]\nLoginVersion=4\nMaxUsers=400\n[Classroom9]\nId=9\nName=Big\nCapacity=400\n";
    for (int k = 0; k < kMembers; ++k)
        c << "[Account" << k << "]\nLogin=l" << k << "\nPassword=x\nId=" << kFirstId + k << "\n";
    const std::string config = s->dir + "/server.ini";
    std::ofstream(config) << c.str();
    std::error_code ec;
    const std::string binary =
        (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "qv-testserver")
            .string();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    s->pid = fork();
    if (s->pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(binary.c_str(), binary.c_str(), "--port", "0", "--config", config.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (line.find('\n') == std::string::npos && Clock::now() < end) {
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
    return true;
}

void StopServer(Server* s) {
    if (s->pid > 0) {
        kill(s->pid, SIGTERM);
        int status = 0;
        waitpid(s->pid, &status, 0);
        s->pid = -1;
    }
    std::error_code ec;
    if (!s->dir.empty()) std::filesystem::remove_all(s->dir, ec);
}

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = -1;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// User plus system CPU time of the process, seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int k = 3; k <= 15 && rest >> field; ++k) {
        if (k == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (k == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * (sorted.size() - 1)));
    return sorted[i];
}

void RunInterval(int intervalMs) {
    Server server;
    if (!StartServer(&server)) {
        std::printf("interval %d ms: the server did not start\n", intervalMs);
        StopServer(&server);
        return;
    }
    std::vector<std::unique_ptr<LoadMember>> members;
    for (int k = 0; k < kMembers; ++k) {
        auto m = std::make_unique<LoadMember>();
        if (!m->Connect(server.tcpPort) || !m->Send(LoginRequest("l" + std::to_string(k))) ||
            !m->Send(Command(3, kRoomId)) || !m->WaitMemberList(kWaitMs)) {
            std::printf("interval %d ms: member %d could not enter\n", intervalMs, k);
            StopServer(&server);
            return;
        }
        members.push_back(std::move(m));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (auto& m : members) {
        m->relays.store(0);
        m->TakeLatencies();
    }

    const long startKb = ResidentKb(server.pid);
    long peakKb = startKb;
    const double cpuStart = CpuSeconds(server.pid);
    const auto start = Clock::now();
    const int rounds = kRunSeconds * 1000 / intervalMs;
    long sent = 0;
    // Member k sends at k/200 of each interval, so the load is spread as real members' is.
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < kMembers; ++k) {
            const auto due = start + std::chrono::microseconds(
                                         static_cast<long long>(round) * intervalMs * 1000 +
                                         static_cast<long long>(k) * intervalMs * 1000 / kMembers);
            std::this_thread::sleep_until(due);
            const DWORD id = kFirstId + static_cast<DWORD>(k);
            Bytes msg;
            Put32(msg, 0x01230000);
            Put32(msg, kWholeClass);
            Put32(msg, id);
            Put32(msg, kChatWord);
            Put32(msg, id);
            const long long now = NowNs();
            msg.insert(msg.end(), reinterpret_cast<const BYTE*>(&now),
                       reinterpret_cast<const BYTE*>(&now) + sizeof now);
            msg.resize(20 + kPayloadBytes, 0x42);
            if (members[k]->Send(msg)) ++sent;
        }
        peakKb = std::max(peakKb, ResidentKb(server.pid));
    }
    const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMs));
    const double cpu = CpuSeconds(server.pid) - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const long endKb = ResidentKb(server.pid);

    std::vector<double> all;
    long received = 0;
    int losses = 0;
    for (auto& m : members) {
        received += m->relays.load();
        losses += m->losses.load();
        std::vector<double> l = m->TakeLatencies();
        all.insert(all.end(), l.begin(), l.end());
    }
    std::sort(all.begin(), all.end());
    const long expected = sent * (kMembers - 1);
    std::printf(
        "interval %4d ms: %ld relays sent, %ld of %ld deliveries (%ld missing), %.0f "
        "deliveries/s; latency p50 %.2f ms, p99 %.2f ms, most %.2f ms; links lost %d; server "
        "RSS %ld kB at start, %ld kB at most, %ld kB at end; server CPU %.2f s in %.1f s "
        "(%.0f%% of one core)\n",
        intervalMs, sent, received, expected, expected - received, received / sendSeconds,
        Percentile(all, 0.5), Percentile(all, 0.99), all.empty() ? 0.0 : all.back(), losses,
        startKb, peakKb, endKb, cpu, wall, 100.0 * cpu / wall);
    std::fflush(stdout);
    members.clear();
    StopServer(&server);
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::printf("%d members relaying to the whole class through qv-testserver, %d s each\n",
                kMembers, kRunSeconds);
    for (int interval : kIntervalsMs)
        RunInterval(interval);
    return 0;
}
