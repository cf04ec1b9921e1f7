// links: BmNet QvWhiteboard
// sources: bench/common/bench_server.cpp bench/common/bench_class.cpp
// One member draws; qv-testserver (the program beside this one) relays each whiteboard record
// to 30 receivers, each a process of its own (as each student runs his own program) with a
// whiteboard window holding a 1000-object page, fed from its link's receive thread as the
// program feeds it. Figure: send -> painted (the receiver's window has painted the area the new
// object touched), p50 and p99 over every record and receiver; target p99 <= 10 ms. Reference
// of the same run: send -> arrival of the same relays at a bare transport client (no
// whiteboard). The processes share the monotonic clock and a shared memory table of times.

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPaintEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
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

#include "bench_class.h"
#include "transport/CConnectSocket.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphFactory.h"
#include "whiteboard/GraphRecord.h"

namespace {

using namespace benchsrv;

using Clock = std::chrono::steady_clock;

constexpr int kReceivers = 30;
constexpr int kPageObjects = 1000;
constexpr int kRecords = 400;
constexpr int kIntervalMs = 20;
constexpr int kWaitMs = 10000;
constexpr DWORD kRoomId = 9;
constexpr DWORD kFirstId = 1000;
constexpr DWORD kSenderId = kFirstId + kReceivers;
constexpr DWORD kBareId = kSenderId + 1;

// Times shared by the bench and its receiver processes (nanoseconds of the monotonic clock;
// 0 = not yet).
struct SharedTimes {
    std::atomic<long long> sent[kRecords];
    std::atomic<long long> painted[kReceivers][kRecords];
    std::atomic<int> ready;
    std::atomic<int> failed;
    std::atomic<bool> done;
};
static_assert(std::atomic<long long>::is_always_lock_free);
SharedTimes* shared = nullptr;

// A window that notes, after each paint, which of the sender's objects are now on screen.
class TimedBoard : public CWhiteBoardWnd {
  public:
    TimedBoard(const WhiteboardSettings& s, int receiver)
        : CWhiteBoardWnd(s), receiver_(receiver) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        CWhiteBoardWnd::paintEvent(event);
        const long long now = NowNs();
        std::lock_guard guard(Model().Lock());
        while (next_ < kRecords && Model().FindById(kSenderId, static_cast<DWORD>(next_))) {
            shared->painted[receiver_][next_].store(now);
            ++next_;
        }
    }

  private:
    int receiver_;
    int next_ = 0;
};

// One member's link; relays of whiteboard records go to its board (from the receive thread,
// as the program's dispatcher does), or are only timed when it has none.
class Member {
  public:
    explicit Member(CWhiteBoardWnd* board) : board_(board) {}
    bool Enter(UINT port, int k) {
        return link.Enter(port, "l" + std::to_string(k), kRoomId, "x", kWaitMs);
    }
    bool Send(const Bytes& m) { return link.Send(m); }
    std::vector<double> bareMs;
    std::mutex lock;

  private:
    void Note(const BYTE* data, int length) {
        if (KindOf(data) != 3 || length < 20 + kGraphRecordHeaderBytes) return;
        if (Get32(data + 12) != kGraphRecordCommandWord) return;
        const DWORD sender = Get32(data + 8);
        if (board_) {
            board_->OnGraphData(data + 20, length - 20, sender);
        } else {
            const DWORD seq = Get32(data + 20 + 8);
            if (seq >= static_cast<DWORD>(kRecords)) return;
            std::lock_guard guard(lock);
            bareMs.push_back(static_cast<double>(NowNs() - shared->sent[seq].load()) / 1e6);
        }
    }
    CWhiteBoardWnd* board_;

  public:
    ClassMember link{[this](const BYTE* data, int length) { Note(data, length); }};
};

std::string ServerConfig() {
    std::ostringstream c;
    c << "[Server]\nLoginVersion=4\nMaxUsers=100\n[Classroom9]\nId=9\nName=Board\nCapacity=100\n";
    for (DWORD k = 0; k <= kBareId - kFirstId; ++k)
        c << "[Account" << k << "]\nLogin=l" << k << "\nPassword=x\nId=" << kFirstId + k << "\n";
    return c.str();
}

// A lesson page: strokes, boxes, ellipses, hatched and solid, from another member (id 1).
std::unique_ptr<CGraph> PageObject(int i) {
    const int x = (i * 97) % 1000;
    const int y = (i * 193) % 1500;
    const DWORD type = i % 4 == 0 ? kGraphRect : i % 4 == 1 ? kGraphEllipse : kGraphPencil;
    auto g = CreateGraph(type);
    g->Init(nullptr, 1, static_cast<DWORD>(i), 0, static_cast<COLORREF>(i * 0x10203), 0xFF0000, 0,
            1 + i % 4, i % 3 == 0 ? 17 : (i % 3 == 1 ? 16 : i % 6), DefaultWhiteboardFont(), 0);
    if (type == kGraphPencil) {
        for (int k = 0; k < 30; ++k)
            g->AppendPoint(x + k * 3, y + (k * k) % 40);
    } else {
        g->AppendPoint(x, y);
        g->AppendPoint(x + 40 + i % 120, y + 30 + i % 90);
    }
    return g;
}

Bytes DrawnRecord(int seq) {
    auto g = CreateGraph(kGraphPencil);
    g->Init(nullptr, kSenderId, static_cast<DWORD>(seq), 0, 0x2040C0, 0, 0, 3, 16,
            DefaultWhiteboardFont(), 0);
    const int x = 100 + (seq * 37) % 900;
    const int y = 100 + (seq * 53) % 1400;
    for (int k = 0; k < 20; ++k)
        g->AppendPoint(x + k * 4, y + (k * 7) % 30);
    const Bytes record = BuildObjectRecord(0, *g);
    Bytes m;
    Put32(m, 0x01230000);
    Put32(m, kGraphRecordTarget);
    Put32(m, kSenderId);
    Put32(m, kGraphRecordCommandWord);
    Put32(m, kSenderId);
    m.insert(m.end(), record.begin(), record.end());
    return m;
}

// One receiver: its own program with its own interface thread, as in a class.
[[noreturn]] void RunReceiver(int k, UINT port) {
    int argc = 1;
    char name[] = "receiver";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    {
        WhiteboardSettings settings;
        settings.ownUserId = kFirstId + static_cast<DWORD>(k);
        TimedBoard board(settings, k);
        board.CreateBoard(nullptr, QRect(0, 0, 1220, 1720), true);
        for (int i = 0; i < kPageObjects; ++i)
            board.Model().AddObject(PageObject(i));
        board.Model().RenderPage();
        Member member(&board);
        if (!member.Enter(port, k)) {
            shared->failed.fetch_add(1);
            _exit(1);
        }
        shared->ready.fetch_add(1);
        // Sleeps in the event loop as the program does; a timer looks for the end.
        const auto end = Clock::now() + std::chrono::milliseconds(120000);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &app, [&] {
            if (shared->done.load() || Clock::now() > end) app.quit();
        });
        watch.start(50);
        app.exec();
    }
    _exit(0);
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    void* memory = mmap(nullptr, sizeof(SharedTimes), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return 1;
    shared = new (memory) SharedTimes{};
    Server server;
    if (!StartServerOrSay(&server, ServerConfig())) return 1;
    // The receivers first, while this program has no thread of its own yet.
    std::vector<pid_t> receivers;
    for (int k = 0; k < kReceivers; ++k) {
        const pid_t pid = fork();
        if (pid == 0) RunReceiver(k, server.tcpPort);
        if (pid > 0) receivers.push_back(pid);
    }
    auto reap = [&] {
        shared->done = true;
        for (pid_t pid : receivers) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
        receivers.clear();
    };
    const auto entered = Clock::now() + std::chrono::milliseconds(6 * kWaitMs);
    while (shared->ready.load() + shared->failed.load() < kReceivers && Clock::now() < entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (shared->ready.load() < kReceivers) {
        std::printf("only %d of %d receivers entered\n", shared->ready.load(), kReceivers);
        reap();
        StopServer(&server);
        return 1;
    }
    std::vector<std::unique_ptr<Member>> members;
    for (int k = kReceivers; k <= kReceivers + 1; ++k) {
        auto m = std::make_unique<Member>(nullptr);
        if (!m->Enter(server.tcpPort, k)) {
            std::printf("member %d could not enter\n", k);
            reap();
            StopServer(&server);
            return 1;
        }
        members.push_back(std::move(m));
    }
    // Let the windows settle (first paints) before timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    Member* sender = members[0].get();
    const auto start = Clock::now();
    for (int i = 0; i < kRecords; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(i * kIntervalMs));
        const Bytes m = DrawnRecord(i);
        shared->sent[i] = NowNs();
        sender->Send(m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    reap();

    std::vector<double> painted;
    std::size_t missing = 0;
    for (int k = 0; k < kReceivers; ++k)
        for (int i = 0; i < kRecords; ++i) {
            const long long at = shared->painted[k][i].load();
            if (at == 0) {
                ++missing;
                continue;
            }
            painted.push_back(static_cast<double>(at - shared->sent[i].load()) / 1e6);
        }
    std::vector<double> bare;
    {
        Member* watcher = members[1].get();
        std::lock_guard guard(watcher->lock);
        bare = watcher->bareMs;
    }
    std::sort(painted.begin(), painted.end());
    std::sort(bare.begin(), bare.end());
    std::printf(
        "whiteboard record to %d receiver processes on a %d-object page (%d records, one per %d "
        "ms): send -> painted p50 %.2f ms, p99 %.2f ms, most %.2f ms (%zu samples, %zu not "
        "painted) (reference, same run: send -> arrival at a bare transport client p50 %.2f ms, "
        "p99 %.2f ms (%zu samples)) (target p99 <= 10 ms)\n",
        kReceivers, kPageObjects, kRecords, kIntervalMs, Percentile(painted, 0.5),
        Percentile(painted, 0.99), painted.empty() ? 0.0 : painted.back(), painted.size(), missing,
        Percentile(bare, 0.5), Percentile(bare, 0.99), bare.size());
    std::fflush(stdout);
    members.clear();
    StopServer(&server);
    return 0;
}
