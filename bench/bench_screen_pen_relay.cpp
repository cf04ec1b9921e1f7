// links: BmNet QvWhiteboard QvScreenBase
// sources: bench/common/bench_server.cpp bench/common/bench_class.cpp
// The teacher annotates over a cast screen; qv-testserver (the program beside this one) relays
// each pen command (peer command 28) to a viewer whose link feeds the annotation board of its
// screen page from the receive thread, as the program's dispatcher does. Figure: the teacher's
// release (the command is built and sent) -> the command drawn into the viewer's display layer
// (1920 x 1080), p50 and p99. Reference of the same run, over the same links, interleaved with
// the pen commands: a whiteboard record (peer command 1) from the send to the viewer's
// whiteboard holding it (applied to its page on the interface thread, as the program does).
// Target: the pen command's p99 within 2 ms of the whiteboard record's.

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_class.h"
#include "screen/ScreenMessages.h"
#include "screen/ScreenPenCommand.h"
#include "screen/ScreenPenLayer.h"
#include "transport/CConnectSocket.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphFactory.h"
#include "whiteboard/GraphRecord.h"

namespace {

using namespace benchsrv;

using Clock = std::chrono::steady_clock;

constexpr int kCommands = 400;  // of each kind
constexpr int kIntervalMs = 20;
constexpr int kWaitMs = 10000;
constexpr DWORD kRoomId = 9;
constexpr DWORD kViewerId = 1000;
constexpr DWORD kTeacherId = 1001;
constexpr DWORD kWholeClass = 0xFFFFFFFD;

std::vector<std::atomic<long long>> penSentNs(kCommands);
std::vector<std::atomic<long long>> boardSentNs(kCommands);

// The viewer's annotation board, noting when each command is in its display layer.
class TimedLayer : public ScreenPenLayer {
  public:
    void DrawCommand(std::span<const BYTE> command) override {
        ScreenPenLayer::DrawCommand(command);
        const long long now = NowNs();
        std::lock_guard guard(lock);
        // The first command opens the board; the timed ones follow it in order.
        if (seen_ > 0 && seen_ <= kCommands)
            latenciesMs.push_back(static_cast<double>(now - penSentNs[seen_ - 1].load()) / 1e6);
        ++seen_;
    }
    std::mutex lock;
    std::vector<double> latenciesMs;

  private:
    int seen_ = 0;
};

// One member's link; a viewer's relays go to its annotation board and whiteboard from the
// receive thread.
class Member {
  public:
    Member(TimedLayer* layer, CWhiteBoardWnd* board) : layer_(layer), board_(board) {}
    bool Send(const Bytes& m) { return link.Send(m); }

  private:
    void Note(const BYTE* data, int length) {
        if (KindOf(data) != 3 || length <= 20) return;
        const DWORD inner = Get32(data + 12);
        const DWORD sender = Get32(data + 8);
        if (inner == screen::kAnnotationWord && layer_)
            layer_->DrawCommand({data + 20, static_cast<std::size_t>(length - 20)});
        else if (inner == kGraphRecordCommandWord && board_)
            board_->OnGraphData(data + 20, length - 20, sender);
    }
    TimedLayer* layer_;
    CWhiteBoardWnd* board_;

  public:
    ClassMember link{[this](const BYTE* data, int length) { Note(data, length); }};
};

std::string ServerConfig() {
    std::ostringstream c;
    c << "[Server]\nLoginVersion=4\nMaxUsers=10\n[Classroom9]\nId=9\nName=Pen\nCapacity=10\n";
    for (DWORD k = 0; k <= kTeacherId - kViewerId; ++k)
        c << "[Account" << k << "]\nLogin=l" << k << "\nPassword=x\nId=" << kViewerId + k << "\n";
    return c.str();
}

Bytes Relay(DWORD inner, const Bytes& body) {
    Bytes m;
    Put32(m, 0x01230000);
    Put32(m, kWholeClass);
    Put32(m, kTeacherId);
    Put32(m, inner);
    Put32(m, kTeacherId);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// What the teacher's release sends: the tail of a stroke, a rectangle or an arrow.
Bytes PenCommand(int i) {
    screenpen::PenSettings s;
    s.width = 2;
    s.pen = static_cast<DWORD>(0x102030 * (i % 7 + 1));
    const int x = 100 + (i * 37) % 1500;
    const int y = 100 + (i * 53) % 800;
    if (i % 3 == 0) {
        std::vector<screenpen::PenPoint> points;
        for (int k = 0; k < 22; ++k)
            points.push_back({x + k * 4, y + (k * 7) % 30});
        return screenpen::EncodeFreehand(s, points);
    }
    s.tool = i % 3 == 1 ? screenpen::kToolRect : screenpen::kToolArrow;
    return screenpen::EncodeShape(s, {x, y}, {x + 120, y + 80});
}

Bytes BoardRecord(int seq) {
    auto g = CreateGraph(kGraphPencil);
    g->Init(nullptr, kTeacherId, static_cast<DWORD>(seq), 0, 0x2040C0, 0, 0, 2, 16,
            DefaultWhiteboardFont(), 0);
    const int x = 100 + (seq * 37) % 900;
    const int y = 100 + (seq * 53) % 1400;
    for (int k = 0; k < 22; ++k)
        g->AppendPoint(x + k * 4, y + (k * 7) % 30);
    return BuildObjectRecord(0, *g);
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Server server;
    if (!StartServerOrSay(&server, ServerConfig())) return 1;
    // The viewer: the last screen picture under its board, and a whiteboard page.
    auto layer = std::make_unique<TimedLayer>();
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(0xFF808080u);
    layer->SetBackground(picture, picture.size());
    WhiteboardSettings settings;
    settings.ownUserId = kViewerId;
    auto board = std::make_unique<CWhiteBoardWnd>(settings);
    board->CreateBoard(nullptr, QRect(0, 0, 1220, 1720), true);
    board->Model().RenderPage();

    auto viewer = std::make_unique<Member>(layer.get(), board.get());
    auto teacher = std::make_unique<Member>(nullptr, nullptr);
    int k = 0;
    for (Member* m : {viewer.get(), teacher.get()}) {
        if (!m->link.Enter(server.tcpPort, "l" + std::to_string(k), kRoomId, "x", kWaitMs)) {
            std::printf("member %d could not enter\n", k);
            StopServer(&server);
            return 1;
        }
        ++k;
    }
    // The teacher's overlay opened; both members settle before timing.
    teacher->Send(Relay(screen::kAnnotationWord, {screenpen::kOpOpened}));
    const auto settle = Clock::now() + std::chrono::milliseconds(1000);
    while (Clock::now() < settle)
        app.processEvents(QEventLoop::AllEvents, 50);

    std::atomic<bool> done{false};
    std::thread drawing([&] {
        const auto start = Clock::now();
        for (int i = 0; i < kCommands; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i * kIntervalMs));
            penSentNs[i] = NowNs();
            teacher->Send(Relay(screen::kAnnotationWord, PenCommand(i)));
            std::this_thread::sleep_until(
                start + std::chrono::milliseconds(i * kIntervalMs + kIntervalMs / 2));
            boardSentNs[i] = NowNs();
            teacher->Send(Relay(kGraphRecordCommandWord, BoardRecord(i)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        done = true;
    });
    // The whiteboard applies records on this thread: each wake-up checks what its page holds.
    QTimer wake;
    wake.start(50);
    std::vector<double> boardMs;
    int next = 0;
    while (!done) {
        app.processEvents(QEventLoop::WaitForMoreEvents);
        const long long now = NowNs();
        std::lock_guard guard(board->Model().Lock());
        while (next < kCommands && boardSentNs[next].load() != 0 &&
               board->Model().FindById(kTeacherId, static_cast<DWORD>(next))) {
            boardMs.push_back(static_cast<double>(now - boardSentNs[next].load()) / 1e6);
            ++next;
        }
    }
    drawing.join();
    wake.stop();

    std::vector<double> penMs;
    {
        std::lock_guard guard(layer->lock);
        penMs = layer->latenciesMs;
    }
    std::sort(penMs.begin(), penMs.end());
    std::sort(boardMs.begin(), boardMs.end());
    const double penP99 = Percentile(penMs, 0.99);
    const double boardP99 = Percentile(boardMs, 0.99);
    std::printf(
        "pen command (%d: stroke tails, rectangles, arrows, one per %d ms) release -> viewer's "
        "display layer (1920 x 1080) through qv-testserver: p50 %.2f ms, p99 %.2f ms, most %.2f "
        "ms (%zu drawn) (reference, same run and links: whiteboard record send -> on the viewer's "
        "page p50 %.2f ms, p99 %.2f ms (%zu applied)) (target pen p99 - whiteboard p99 <= 2 ms: "
        "%.2f ms, %s)\n",
        kCommands, kIntervalMs, Percentile(penMs, 0.5), penP99, penMs.empty() ? 0.0 : penMs.back(),
        penMs.size(), Percentile(boardMs, 0.5), boardP99, boardMs.size(), penP99 - boardP99,
        penP99 - boardP99 <= 2.0 && penMs.size() == static_cast<size_t>(kCommands) ? "met"
                                                                                   : "NOT met");
    std::fflush(stdout);
    viewer.reset();
    teacher.reset();
    board.reset();
    layer.reset();
    StopServer(&server);
    return 0;
}
