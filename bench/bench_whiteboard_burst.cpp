// links: BmNet QvWhiteboard
// sources: bench/common/bench_server.cpp bench/common/bench_class.cpp
// A member sends 100,000 small whiteboard objects as fast as its link takes them; qv-testserver
// (beside this program, with a 1 s heartbeat) relays them to two Quorvel programs (beside it
// too, headless) and to a bare transport client. Figure: the time until the later of the two
// programs has applied all of them (its board prints the count and id sum it holds, every
// 100 ms) divided by the time the bare client needs to receive them, same run; target <= 2.
// Links lost by either program are counted too.

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_class.h"
#include "transport/CConnectSocket.h"
#include "whiteboard/BoardDigest.h"
#include "whiteboard/CGraphRect.h"
#include "whiteboard/GraphRecord.h"

namespace {

using namespace benchsrv;

using Clock = std::chrono::steady_clock;

constexpr int kObjects = 100000;
constexpr int kWaitMs = 30000;
constexpr int kBurstMs = 300000;
constexpr DWORD kTeacherId = 1;

// A bare member: counts the whiteboard records relayed to it and notes when the last came.
struct Member {
    std::atomic<int> boardRelays{0};
    std::atomic<long long> lastNs{0};
    ClassMember link{[this](const BYTE* data, int length) { Note(data, length); }};

    void Note(const BYTE* data, int length) {
        if (KindOf(data) != 3 || length < 20 + kGraphRecordHeaderBytes) return;
        if (Get32(data + 12) != kGraphRecordCommandWord) return;
        if (boardRelays.fetch_add(1) + 1 == kObjects)
            lastNs = Clock::now().time_since_epoch().count();
    }
};

// What a program prints for a board holding exactly the teacher's objects 0..count-1.
std::string BoardLine(int count) {
    std::uint64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += board_digest::Term(kTeacherId, static_cast<DWORD>(i));
    return board_digest::Line(count, sum);
}

Bytes BoxMessage(DWORD sequence) {
    CGraphRect box;
    box.Init(nullptr, kTeacherId, sequence, 0, 0, 0xFF, 0, 1, kBrushSolid, DefaultWhiteboardFont(),
             0);
    const int x = static_cast<int>(sequence * 13 % 1100);
    const int y = static_cast<int>(sequence * 7 % 1600);
    box.AppendPoint(x, y);
    box.AppendPoint(x + 8, y + 6);
    const Bytes record = BuildObjectRecord(0, box);
    Bytes m;
    Put32(m, 0x01230000);
    Put32(m, kGraphRecordTarget);
    Put32(m, kTeacherId);
    Put32(m, kGraphRecordCommandWord);
    Put32(m, kTeacherId);
    m.insert(m.end(), record.begin(), record.end());
    return m;
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    const std::string config =
        "[Server]\nLoginVersion=4\nMaxUsers=100\n"
        "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=30\n"
        "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher T\nId=1\nRole=1\n"
        "[AccountS1]\nLogin=s1\nPassword=p1\nName=Student One\nId=11\nRole=2\n"
        "[AccountS2]\nLogin=s2\nPassword=p2\nName=Student Two\nId=12\nRole=2\n"
        "[AccountS3]\nLogin=s3\nPassword=p3\nName=Student Three\nId=13\nRole=2\n";
    Server server;
    if (!StartServer(&server, config,
                     {{"--heartbeat-ms", "1000"}, "/tmp/qv-bench-burst-XXXXXX", kWaitMs})) {
        std::printf("the server did not start\n");
        StopServer(&server);
        return 1;
    }
    const std::string dir = server.dir;
    const UINT tcp = server.tcpPort;

    Child programs[2];
    const char* logins[2][2] = {{"s1", "p1"}, {"s2", "p2"}};
    for (int k = 0; k < 2; ++k)
        Spawn(&programs[k],
              {Beside("Quorvel").string(), std::string("127.0.0.1;") + logins[k][0] + ";" +
                                               logins[k][1] + ";1;" + std::to_string(tcp) + ";"},
              ProgramEnv(dir + "/home" + std::to_string(k), "set board-digest\n"));
    for (Child& p : programs) {
        const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
        // Both in the class, listed in either order.
        while (p.text.find("Student One, Student Two") == std::string::npos &&
               p.text.find("Student Two, Student One") == std::string::npos && Clock::now() < end)
            p.Read(100);
    }
    Member bare;
    Member teacher;
    if (!bare.link.Enter(tcp, "s3", 1, "p3", kWaitMs) ||
        !teacher.link.Enter(tcp, "teacher", 1, "tpw", kWaitMs)) {
        std::printf("the members could not enter\n");
        for (Child& p : programs)
            p.Stop();
        StopServer(&server);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    std::vector<Bytes> messages;
    messages.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i)
        messages.push_back(BoxMessage(static_cast<DWORD>(i)));
    for (Child& p : programs)
        p.text.clear();
    const auto start = Clock::now();
    std::thread sending([&] {
        for (const Bytes& m : messages)
            while (!teacher.link.Send(m))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    const std::string whole = BoardLine(kObjects);
    double appliedSeconds[2] = {-1, -1};
    const auto end = start + std::chrono::milliseconds(kBurstMs);
    while (Clock::now() < end && (appliedSeconds[0] < 0 || appliedSeconds[1] < 0)) {
        for (int k = 0; k < 2; ++k) {
            if (appliedSeconds[k] >= 0) continue;
            programs[k].Read(5);
            if (programs[k].text.find(whole) != std::string::npos)
                appliedSeconds[k] = std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    sending.join();
    const double bareSeconds =
        bare.boardRelays.load() >= kObjects
            ? std::chrono::duration<double>(Clock::time_point(Clock::duration(bare.lastNs.load())) -
                                            start)
                  .count()
            : -1;
    // A few heartbeat intervals more: a program that lost its link says so.
    const auto quiet = Clock::now() + std::chrono::milliseconds(5000);
    while (Clock::now() < quiet)
        for (Child& p : programs)
            p.Read(20);
    int lost = 0;
    for (Child& p : programs)
        lost += p.text.find("Can not connect the server!") != std::string::npos;
    const double later = std::max(appliedSeconds[0], appliedSeconds[1]);
    if (appliedSeconds[0] < 0 || appliedSeconds[1] < 0 || bareSeconds <= 0) {
        std::printf(
            "burst of %d objects: not all applied (programs %.2f s, %.2f s; bare client "
            "got %d)\n",
            kObjects, appliedSeconds[0], appliedSeconds[1], bare.boardRelays.load());
        for (Child& p : programs) {
            const std::size_t from = p.text.size() > 600 ? p.text.size() - 600 : 0;
            std::printf("program's last lines: %s\n", p.text.substr(from).c_str());
        }
    } else {
        std::printf(
            "burst of %d objects through qv-testserver (1 s heartbeat): the later of two "
            "programs had applied all after %.2f s (the other %.2f s); a bare transport client "
            "received all after %.2f s (reference, same run); ratio %.2f (target <= 2); board "
            "printing granularity 0.1 s; programs that lost the server: %d\n",
            kObjects, later, std::min(appliedSeconds[0], appliedSeconds[1]), bareSeconds,
            later / bareSeconds, lost);
    }
    std::fflush(stdout);
    for (Child& p : programs)
        p.Stop();
    StopServer(&server);
    return 0;
}
