// links: BmNet
// sources: bench/common/bench_server.cpp tests/common/proc_fixture.cpp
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

#include "bench_server.h"
#include "proc_fixture.h"
#include "transport/CConnectSocket.h"

namespace {

using namespace benchsrv;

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

std::string ServerConfig() {
    std::ostringstream c;
    c << "[Server]\nLoginVersion=4\nMaxUsers=400\n[Classroom9]\nId=9\nName=Big\nCapacity=400\n";
    for (int k = 0; k < kMembers; ++k)
        c << "[Account" << k << "]\nLogin=l" << k << "\nPassword=x\nId=" << kFirstId + k << "\n";
    return c.str();
}

using testproc::ResidentKb;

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

void RunInterval(int intervalMs) {
    Server server;
    if (!StartServer(&server, ServerConfig())) {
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
