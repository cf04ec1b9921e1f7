// links: BmNet
// sources: bench/common/bench_server.cpp bench/common/bench_class.cpp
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

#include "bench_class.h"
#include "transport/CConnectSocket.h"

namespace {

using benchsrv::Beside;
using benchsrv::Bytes;
using benchsrv::Child;
using benchsrv::ClassMember;
using benchsrv::CommandOf;
using benchsrv::Get32;
using benchsrv::KindOf;
using benchsrv::LastState;
using benchsrv::ProgramEnv;
using benchsrv::Put32;
using benchsrv::Server;
using benchsrv::Spawn;
using benchsrv::StartServer;
using benchsrv::StopServer;

using Clock = std::chrono::steady_clock;

constexpr int kChanges = 200;
constexpr int kReferenceLines = 200;
constexpr int kKicked = 3;
constexpr int kWaitMs = 30000;
constexpr DWORD kTeacherId = 1;
constexpr DWORD kStudentId = 11;
constexpr DWORD kChatWord = 0x01240000;
constexpr DWORD kToUser = 0x01220000;

// A bare member: notes the arrival of chat lines and of "sent out of the classroom".
struct Member {
    // Arrivals (steady clock, ns).
    std::atomic<int> chats{0};
    std::atomic<long long> lastChatNs{0};
    std::atomic<long long> sentOutNs{0};
    ClassMember link{[this](const BYTE* data, int length) { Note(data, length); }};

    void Note(const BYTE* data, int length) {
        const long long now = Clock::now().time_since_epoch().count();
        const DWORD kind = KindOf(data);
        if (kind == 1 && CommandOf(data) == 4 && (Get32(data) & 0xFF) == 0) sentOutNs = now;
        if (kind == 2 && length >= 16 && Get32(data + 12) == kChatWord) {
            lastChatNs = now;
            chats.fetch_add(1);
        }
    }
    bool Send(const Bytes& m) { return link.Send(m); }
};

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

bool EnterAs(Member& m, UINT port, const char* login, const char* password) {
    return m.link.Enter(port, login, 1, password, kWaitMs);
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
    if (!student.WaitText("Members: ", kWaitMs) || !EnterAs(teacher, tcp, "teacher", "tpw") ||
        !EnterAs(reference, tcp, "s2", "p2") || !student.WaitText("Student Two", kWaitMs)) {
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
    teacher.link.Close();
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
    const std::vector<std::string> env = ProgramEnv(dir + "/teacher",
                                                    "set timer-lateness\n"
                                                    "wait Kick C\n"
                                                    "sleep 2500\n"
                                                    "select Kick A\ncommand 32834\nsleep 2500\n"
                                                    "select Kick B\ncommand 32834\nsleep 2500\n"
                                                    "select Kick C\ncommand 32834\nsleep 2500\n");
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
    teacherProgram.WaitText("script done", kWaitMs);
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
