// links: BmNet
// sources: bench/common/bench_server.cpp
// Casting rights and the kick-out between real programs through qv-testserver (the program
// beside this one), sound on ALSA's null device.
// 1. Rights: the teacher's commands "Allow speaking" and "Authonize use whiteboard" as they go
//    out (flag request, and for speaking the relayed permission), 200 changes alternately on
//    and off, sent by a transport client logged in as the teacher; figure: send -> the student
//    program has applied it (its printed state shows him speaking / banned from the board, or
//    no longer), p50 and p99. Reference, same run: a chat line the teacher relays to a bare
//    transport student. Target: p99 <= 2 x reference p99 + 2 ms.
// 2. Kick-out: a real teacher program sends three students out from its member list (command
//    32834); figure: the command posted -> the kicked member's "sent out" message (a bare
//    transport student). Target: <= 600 ms (the two waits) + 2 x reference (a chat line
//    between two bare members, same run). The teacher's timer 1 (1 s watch) lateness during
//    the kick-outs, target <= 50 ms.

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_server.h"
#include "transport/CConnectSocket.h"

namespace {

using benchsrv::EnterCommand;
using benchsrv::Get32;
using benchsrv::LoginRequest;
using benchsrv::Put32;
using benchsrv::Server;
using benchsrv::StartServer;
using benchsrv::StopServer;

using Bytes = std::vector<BYTE>;
using Clock = std::chrono::steady_clock;

constexpr int kChanges = 200;
constexpr int kReferenceLines = 200;
constexpr int kKicked = 3;
constexpr int kWaitMs = 30000;
constexpr DWORD kTeacherId = 1;
constexpr DWORD kStudentId = 11;
constexpr DWORD kChatWord = 0x01240000;
constexpr DWORD kToUser = 0x01220000;

std::filesystem::path Beside(const char* name) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name;
}

class Member {
  public:
    Member() : socket_(new CConnectSocket) { socket_->SetUserData(this); }
    ~Member() { socket_->Close(); }
    bool Connect(UINT port) {
        return socket_->Create(&Member::OnReceive, htonl(INADDR_LOOPBACK),
                               htons(static_cast<uint16_t>(port)), 0, 0, 0, "", "", 0) != 0;
    }
    bool Send(const Bytes& m) {
        return socket_->Send(m.data(), static_cast<int>(m.size()), 1, 0, 1) > 0;
    }
    void Close() { socket_->Close(); }
    bool WaitMemberList() {
        const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (Clock::now() < end && !memberList_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return memberList_.load();
    }
    // Arrivals (steady clock, ns) of chat lines and of "sent out of the classroom".
    std::atomic<int> chats{0};
    std::atomic<long long> lastChatNs{0};
    std::atomic<long long> sentOutNs{0};

  private:
    static void OnReceive(BYTE* data, int length, void* context) {
        auto* socket = static_cast<CConnectSocket*>(context);
        if (!socket || !data || length < 4) return;
        auto* self = static_cast<Member*>(socket->GetUserData());
        const long long now = Clock::now().time_since_epoch().count();
        const DWORD word = Get32(data);
        const DWORD kind = (word >> 16) & 0xF;
        const DWORD command = (word >> 8) & 0xFF;
        if (kind == 1 && command == 13) self->memberList_.store(true);
        if (kind == 1 && command == 4 && (word & 0xFF) == 0) self->sentOutNs = now;
        if (kind == 2 && length >= 16 && Get32(data + 12) == kChatWord) {
            self->lastChatNs = now;
            self->chats.fetch_add(1);
        }
    }
    std::unique_ptr<CConnectSocket> socket_;
    std::atomic<bool> memberList_{false};
};

// A child process whose standard output is read line by line.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string text;
    // Reads what is there, waiting at most ms.
    void Read(int ms) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buf[4096];
        const ssize_t n = read(out, buf, sizeof buf);
        if (n > 0) text.append(buf, static_cast<size_t>(n));
    }
    void Stop() {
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
};

bool Spawn(Child* c, const std::vector<std::string>& argv,
           const std::vector<std::string>& env = {}) {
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

Bytes Relay(DWORD target, DWORD sender, DWORD inner, const Bytes& body) {
    Bytes m;
    Put32(m, kToUser);
    Put32(m, target);
    Put32(m, sender);
    Put32(m, inner);
    Put32(m, sender);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

Bytes FlagRequest(DWORD bit, BYTE set, DWORD id) {
    Bytes m;
    Put32(m, 0x01211400);
    Put32(m, bit);
    m.push_back(set);
    Put32(m, 1);
    Put32(m, id);
    return m;
}

Bytes ChatLine(DWORD target, DWORD sender, int n) {
    const std::string text = "line " + std::to_string(n);
    Bytes body(text.begin(), text.end());
    body.push_back(0);
    return Relay(target, sender, kChatWord, body);
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5));
    return v[i];
}

// The last complete state line of a program's output.
std::string LastState(const std::string& text) {
    const std::size_t end = text.rfind('\n');
    if (end == std::string::npos) return {};
    const std::size_t at = text.rfind("state: ", end);
    return at == std::string::npos ? std::string() : text.substr(at, end - at);
}

std::vector<std::string> ProgramEnv(const std::string& home) {
    std::filesystem::create_directories(home + "/run");
    ::chmod((home + "/run").c_str(), 0700);
    std::ofstream(home + "/.asoundrc") << "pcm.!default { type plug slave.pcm \"null\" }\n";
    return {"QT_QPA_PLATFORM=offscreen",
            "QUORVEL_TEST_PRINT_STATE=1",
            "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/config",
            "XDG_DATA_HOME=" + home + "/data",
            "XDG_RUNTIME_DIR=" + home + "/run"};
}

bool WaitText(Child& c, const std::string& text) {
    const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (c.text.find(text) == std::string::npos && Clock::now() < end)
        c.Read(50);
    return c.text.find(text) != std::string::npos;
}

bool EnterAs(Member& m, UINT port, const char* login, const char* password) {
    return m.Connect(port) && m.Send(LoginRequest(login, password)) && m.Send(EnterCommand(1)) &&
           m.WaitMemberList();
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    const std::string config =
        "[Server]\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=60\n"
        "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=30\n"
        "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher T\nId=1\nRole=1\n"
        "[AccountS1]\nLogin=s1\nPassword=p1\nName=Student One\nId=11\nRole=2\n"
        "[AccountS2]\nLogin=s2\nPassword=p2\nName=Student Two\nId=12\nRole=2\n"
        "[AccountS3]\nLogin=s3\nPassword=p3\nName=Kick A\nId=13\nRole=2\n"
        "[AccountS4]\nLogin=s4\nPassword=p4\nName=Kick B\nId=14\nRole=2\n"
        "[AccountS5]\nLogin=s5\nPassword=p5\nName=Kick C\nId=15\nRole=2\n";
    Server server;
    if (!StartServer(&server, config, {{}, "/tmp/qv-bench-casting-XXXXXX", kWaitMs})) {
        std::printf("the server did not start\n");
        StopServer(&server);
        return 1;
    }
    const std::string dir = server.dir;
    const UINT tcp = server.tcpPort;

    // ---- 1. rights ----
    Child student;
    Spawn(&student, {Beside("Quorvel").string(), "127.0.0.1;s1;p1;1;" + std::to_string(tcp) + ";"},
          ProgramEnv(dir + "/student"));
    Member teacher;
    Member reference;
    if (!WaitText(student, "Members: ") || !EnterAs(teacher, tcp, "teacher", "tpw") ||
        !EnterAs(reference, tcp, "s2", "p2") || !WaitText(student, "Student Two")) {
        std::printf("the members could not enter\n");
        student.Stop();
        StopServer(&server);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    std::vector<double> changeMs;
    std::vector<double> speechMs;
    std::vector<double> boardMs;
    int missed = 0;
    bool speaking = false;
    bool banned = false;
    for (int k = 0; k < kChanges; ++k) {
        const bool speech = k % 2 == 0;
        student.Read(0);
        student.text.clear();
        const auto sent = Clock::now();
        if (speech) {
            speaking = !speaking;
            teacher.Send(FlagRequest(0x4, speaking ? 1 : 0, kStudentId));
            teacher.Send(Relay(kStudentId, kTeacherId, speaking ? 0x01240D01 : 0x01240D00, {}));
        } else {
            banned = !banned;
            teacher.Send(FlagRequest(0x800, banned ? 1 : 0, kStudentId));
        }
        const std::string mark = speech ? "Speaking: Student One" : "No whiteboard: Student One";
        const bool want = speech ? speaking : banned;
        bool applied = false;
        const auto end = sent + std::chrono::milliseconds(kWaitMs);
        while (!applied && Clock::now() < end) {
            student.Read(1);
            const std::string line = LastState(student.text);
            if (!line.empty() && (line.find(mark) != std::string::npos) == want) applied = true;
        }
        if (!applied) {
            ++missed;
            continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        changeMs.push_back(ms);
        (speech ? speechMs : boardMs).push_back(ms);
    }
    std::vector<double> chatMs;
    for (int k = 0; k < kReferenceLines; ++k) {
        const int before = reference.chats.load();
        const auto sent = Clock::now();
        teacher.Send(ChatLine(12, kTeacherId, k));
        const auto end = sent + std::chrono::milliseconds(kWaitMs);
        while (reference.chats.load() == before && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (reference.chats.load() == before) continue;
        chatMs.push_back(std::chrono::duration<double, std::milli>(
                             Clock::time_point(Clock::duration(reference.lastChatNs.load())) - sent)
                             .count());
    }
    const double p50 = Percentile(changeMs, 0.5);
    const double p99 = Percentile(changeMs, 0.99);
    const double r50 = Percentile(chatMs, 0.5);
    const double r99 = Percentile(chatMs, 0.99);
    std::printf(
        "rights change (allow speaking / whiteboard, %d changes, %d not applied): send -> "
        "applied by the student program p50 %.2f ms p99 %.2f ms; reference chat line to a bare "
        "client p50 %.2f ms p99 %.2f ms (same run); target p99 <= %.2f ms: %s (allow speaking, "
        "which starts the talk: p50 %.2f p99 %.2f ms; whiteboard: p50 %.2f p99 %.2f ms)\n",
        kChanges, missed, p50, p99, r50, r99, 2 * r99 + 2, p99 <= 2 * r99 + 2 ? "met" : "NOT met",
        Percentile(speechMs, 0.5), Percentile(speechMs, 0.99), Percentile(boardMs, 0.5),
        Percentile(boardMs, 0.99));
    std::fflush(stdout);
    student.Stop();
    teacher.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // ---- 2. kick-out ----
    Member kicked[kKicked];
    const char* logins[kKicked][2] = {{"s3", "p3"}, {"s4", "p4"}, {"s5", "p5"}};
    for (int k = 0; k < kKicked; ++k) {
        if (!EnterAs(kicked[k], tcp, logins[k][0], logins[k][1])) {
            std::printf("the members could not enter\n");
            StopServer(&server);
            return 1;
        }
    }
    // The reference: a chat line from one bare member to another.
    std::vector<double> relayMs;
    for (int k = 0; k < 50; ++k) {
        const int before = kicked[0].chats.load();
        const auto sent = Clock::now();
        reference.Send(ChatLine(13, 12, k));
        const auto end = sent + std::chrono::milliseconds(kWaitMs);
        while (kicked[0].chats.load() == before && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (kicked[0].chats.load() != before)
            relayMs.push_back(
                std::chrono::duration<double, std::milli>(
                    Clock::time_point(Clock::duration(kicked[0].lastChatNs.load())) - sent)
                    .count());
    }
    const std::string script = dir + "/teacher.txt";
    std::ofstream(script) << "wait Kick C\n"
                             "sleep 2500\n"
                             "select Kick A\ncommand 32834\nsleep 2500\n"
                             "select Kick B\ncommand 32834\nsleep 2500\n"
                             "select Kick C\ncommand 32834\nsleep 2500\n";
    std::vector<std::string> env = ProgramEnv(dir + "/teacher");
    env.push_back("QUORVEL_TEST_SCRIPT=" + script);
    env.push_back("QUORVEL_TEST_TIMER_LATENESS=1");
    Child teacherProgram;
    Spawn(&teacherProgram,
          {Beside("Quorvel").string(), "127.0.0.1;teacher;tpw;1;" + std::to_string(tcp) + ";"},
          env);
    std::vector<double> kickMs;
    std::size_t searched = 0;
    for (int k = 0; k < kKicked; ++k) {
        // The moment the teacher program posts the command (it prints the step at once).
        Clock::time_point posted{};
        const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (Clock::now() < end) {
            teacherProgram.Read(1);
            const std::size_t at = teacherProgram.text.find("step command 32834", searched);
            if (at != std::string::npos) {
                posted = Clock::now();
                searched = at + 1;
                break;
            }
        }
        if (posted == Clock::time_point{}) break;
        while (kicked[k].sentOutNs.load() == 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (kicked[k].sentOutNs.load() == 0) continue;
        kickMs.push_back(
            std::chrono::duration<double, std::milli>(
                Clock::time_point(Clock::duration(kicked[k].sentOutNs.load())) - posted)
                .count());
    }
    WaitText(teacherProgram, "script done");
    // Timer 1's lateness while the kick-outs ran (the script's span).
    long long worstLate = -1;
    std::istringstream lines(teacherProgram.text);
    std::string line;
    bool during = false;
    while (std::getline(lines, line)) {
        if (line.find("step command 32834") != std::string::npos) during = true;
        long long late = 0;
        if (during && std::sscanf(line.c_str(), "timer: watch late %lld ms", &late) == 1)
            worstLate = std::max(worstLate, late);
    }
    teacherProgram.Stop();
    StopServer(&server);
    const double relay50 = Percentile(relayMs, 0.5);
    std::printf("kick-out (%zu of %d students told):", kickMs.size(), kKicked);
    for (double v : kickMs)
        std::printf(" %.1f ms", v);
    const double worst = kickMs.empty() ? -1 : *std::max_element(kickMs.begin(), kickMs.end());
    std::printf(
        "; command -> sent-out message, worst %.1f ms; reference chat line between bare members "
        "p50 %.2f ms (same run); target <= %.1f ms: %s; teacher's timer 1 worst lateness %lld ms "
        "(target <= 50 ms: %s)\n",
        worst, relay50, 600 + 2 * relay50,
        worst >= 0 && worst <= 600 + 2 * relay50 ? "met" : "NOT met", worstLate,
        worstLate >= 0 && worstLate <= 50 ? "met" : "NOT met");
    return 0;
}
