// links: BmNet QvScreen
// sources: bench/common/bench_server.cpp bench/common/bench_class.cpp
// sources: tests/common/x_server_fixture.cpp
// Remote tutoring's input path through qv-testserver on loopback, on a private X server. The
// viewer (the tutor) sends a click as REMOTE_INPUT (peer command 21) relayed to the caster
// (the tutored member), whose receive thread applies it through XTest, as the cast panel does;
// a window on the caster's screen changes colour when clicked; the caster's screen goes back
// to the viewer (relayed to him alone, one capture every kCaptureMs) and is decoded into the
// viewer's screen window there. Figures, p50 and p99: viewer's click sent -> the press seen by
// the window at the caster; viewer's click sent -> the changed colour in the viewer's picture.
// Reference of the same run, same links, interleaved: a bare relayed peer command from the
// viewer to the caster's receive thread.
// Targets: press p99 <= 2 x the reference's p99 + 5 ms; picture p99 <= kCaptureMs + the
// reference's p99 + 50 ms.

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_class.h"
#include "screen/CScreenCaster.h"
#include "screen/CScreenWnd.h"
#include "screen/RemoteInput.h"
#include "screen/ScreenMessages.h"
#include "screen/X11Desktop.h"
#include "transport/CConnectSocket.h"
#include "x_server_fixture.h"

namespace {

using namespace benchsrv;

using Clock = std::chrono::steady_clock;

constexpr int kClicks = 60;
constexpr int kClickEveryMs = 500;
constexpr int kCaptureMs = 100;
constexpr int kWaitMs = 10000;
constexpr DWORD kRoomId = 9;
constexpr DWORD kViewerId = 1000;
constexpr DWORD kCasterId = 1001;
constexpr DWORD kReferenceWord = 0x01340000;  // peer command 0 (chat), class 3
const QRect kTarget(100, 100, 200, 160);

Bytes RelayToUser(DWORD from, DWORD to, DWORD inner, const Bytes& body) {
    Bytes m;
    Put32(m, 0x01220000);
    Put32(m, to);
    Put32(m, from);
    Put32(m, inner);
    Put32(m, from);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

double Ms(long long ns) {
    return static_cast<double>(ns) / 1e6;
}

// What both ends note, set by the sender and read where it arrives.
struct Timing {
    std::atomic<long long> clickSent{0};
    std::atomic<int> clickIndex{-1};
    std::atomic<long long> referenceSent{0};
    std::mutex lock;
    std::vector<double> pressMs, pictureMs, referenceMs;
    std::atomic<QRgb> expected{0};
    std::atomic<int> pictureFor{-1};  // the click whose colour the viewer waits for
};
Timing timing;

QRgb ColourOf(int click) {
    return click % 2 ? qRgb(200, 30, 40) : qRgb(30, 60, 210);
}

// The window on the caster's screen: a click paints it the next colour.
class Target : public QWidget {
  public:
    Target() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {}
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(colour_)); }
    void mousePressEvent(QMouseEvent*) override {
        const long long now = NowNs();
        const int click = timing.clickIndex.load();
        if (click >= 0 && timing.clickSent.load() != 0) {
            std::lock_guard guard(timing.lock);
            timing.pressMs.push_back(Ms(now - timing.clickSent.load()));
        }
        colour_ = ColourOf(click + 1);
        timing.expected = colour_;
        timing.pictureFor = click;
        repaint();
    }

  private:
    QRgb colour_ = ColourOf(0);
};

// One member's main link: relays to it (to one, to a group) go to the handler with their
// inner word and body.
class Member {
  public:
    using Handler = std::function<void(DWORD inner, const BYTE* body, int length)>;
    explicit Member(Handler handler) : handler_(std::move(handler)) {}
    bool Send(const BYTE* data, std::size_t size) { return link.Send({data, size}) > 0; }
    bool Send(const Bytes& m) { return link.Send(m) > 0; }

  private:
    Handler handler_;

  public:
    ClassMember link{[this](const BYTE* data, int length) {
        const DWORD kind = KindOf(data);
        if ((kind != 2 && kind != 3) || length < 20) return;
        if (handler_) handler_(Get32(data + 12), data + 20, length - 20);
    }};
};

// The caster's way out: the screen over its main link, relayed to the viewer by the server.
class LinkTransport : public ScreenTransport {
  public:
    explicit LinkTransport(Member& link) : link_(link) {}
    DWORD MyId() const override { return kCasterId; }
    bool MediaByUdp() const override { return false; }
    int SendUdp(DWORD, UINT, std::span<const BYTE>, int) override { return 0; }
    bool LinkConnected(int link) const override { return link == 1; }
    bool ConnectLink(int, DWORD, UINT) override { return true; }
    int SendOnLink(int, std::span<const BYTE> message, int) override {
        return link_.Send(message.data(), message.size()) ? static_cast<int>(message.size()) : 0;
    }
    void CloseLinks() override {}
    bool RelayToMulticast() const override { return false; }
    void SendMulticast(std::span<const BYTE>) override {}
    void Record(DWORD, std::span<const BYTE>) override {}

  private:
    Member& link_;
};

std::string ServerConfig() {
    std::ostringstream c;
    c << "[Server]\nLoginVersion=4\nMaxUsers=10\n[Classroom9]\nId=9\nName=Input\nCapacity=10\n";
    for (DWORD k = 0; k <= kCasterId - kViewerId; ++k)
        c << "[Account" << k << "]\nLogin=l" << k << "\nPassword=x\nId=" << kViewerId + k
          << "\nRole=" << (k == 0 ? 1 : 2) << "\n";
    return c.str();
}

Bytes Click(DWORD message) {
    screen::WireMsg m;
    m.message = message;
    m.lParam = screen::MakeLParam(kTarget.center().x(), kTarget.center().y());
    return screen::BuildInputBody(screen::kInputMouse, m);
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    xtest::PrivateXServer xserver;
    Server server;
    if (!xserver.Running()) {
        std::printf("Xvfb did not start\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        if (!StartServer(&server, ServerConfig(), {{}, "/tmp/qv-bench-XXXXXX", kWaitMs})) {
            std::printf("the server did not start\n");
            StopServer(&server);
            return 1;
        }
        Target target;
        target.setGeometry(kTarget);
        target.show();
        auto desktop = X11Desktop::Open();
        std::unique_ptr<InputInjector> injector = OpenXTestInjector();
        if (!desktop || !injector) {
            std::printf("no X display or no XTest\n");
            StopServer(&server);
            return 1;
        }
        RemoteInputApplier applier(*injector);
        std::mutex applyLock;

        // The viewer's screen window, fed on its receive thread.
        CScreenWnd view(nullptr, QSize(1024, 768));
        Member viewer([&](DWORD inner, const BYTE* body, int length) {
            if (inner == screen::kCursorWord)
                view.OnCursorData({body, static_cast<size_t>(length)});
            if (inner != screen::kFrameWord) return;
            view.OnScreenData({body, static_cast<size_t>(length)});
            // Decoded on the window's own thread: the picture shows once it is done.
            view.WaitForFrames(1000);
            const int click = timing.pictureFor.load();
            if (click < 0) return;
            const QImage picture = view.Picture();
            if (picture.isNull() || !picture.rect().contains(kTarget.center())) return;
            if ((picture.pixel(kTarget.center()) & 0xFFFFFF) != (timing.expected.load() & 0xFFFFFF))
                return;
            const long long now = NowNs();
            int waiting = click;
            if (timing.pictureFor.compare_exchange_strong(waiting, -1)) {
                std::lock_guard guard(timing.lock);
                timing.pictureMs.push_back(Ms(now - timing.clickSent.load()));
            }
        });
        // The caster applies the controller's input on its receive thread.
        Member caster([&](DWORD inner, const BYTE* body, int length) {
            if (inner == kReferenceWord) {
                const long long now = NowNs();
                std::lock_guard guard(timing.lock);
                timing.referenceMs.push_back(Ms(now - timing.referenceSent.load()));
                return;
            }
            if (inner != screen::kRemoteInputWord) return;
            RemoteInputApplier::Context context;
            context.singleViewer = true;
            std::lock_guard guard(applyLock);
            applier.Apply({body, static_cast<size_t>(length)}, context);
        });
        int k = 0;
        for (Member* m : {&viewer, &caster}) {
            if (!m->link.Enter(server.tcpPort, "l" + std::to_string(k), kRoomId, "x", kWaitMs)) {
                std::printf("member %d could not enter\n", k);
                StopServer(&server);
                return 1;
            }
            ++k;
        }
        LinkTransport transport(caster);
        DesktopScreenSource source(*desktop);
        CScreenCaster screenCaster(source, transport);
        CScreenCaster::StartParams params;
        params.mode = CScreenCaster::kModeToMember;
        params.target = kViewerId;
        params.style = 0;
        params.quality = 50;
        params.intervalMs = kCaptureMs;
        screenCaster.Start(params);

        std::atomic<bool> done{false};
        std::thread clicking([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const auto start = Clock::now();
            for (int i = 0; i < kClicks; ++i) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(i * kClickEveryMs));
                timing.clickIndex = i;
                timing.clickSent = NowNs();
                viewer.Send(RelayToUser(kViewerId, kCasterId, screen::kRemoteInputWord,
                                        Click(screen::kWmLButtonDown)));
                viewer.Send(RelayToUser(kViewerId, kCasterId, screen::kRemoteInputWord,
                                        Click(screen::kWmLButtonUp)));
                std::this_thread::sleep_until(
                    start + std::chrono::milliseconds(i * kClickEveryMs + kClickEveryMs / 2));
                timing.referenceSent = NowNs();
                viewer.Send(RelayToUser(kViewerId, kCasterId, kReferenceWord, {'h', 'i', 0}));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            done = true;
        });
        // The caster's interface thread sleeps in its event loop, as in the program; a timer
        // lets it notice the end.
        QTimer wake;
        wake.start(50);
        while (!done)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        wake.stop();
        clicking.join();
        screenCaster.Stop();
        {
            std::lock_guard guard(applyLock);
            applier.ReleaseAll();
        }

        std::vector<double> press, picture, reference;
        {
            std::lock_guard guard(timing.lock);
            press = timing.pressMs;
            picture = timing.pictureMs;
            reference = timing.referenceMs;
        }
        const double refP99 = Percentile(reference, 0.99);
        const double pressP99 = Percentile(press, 0.99);
        const double pictureP99 = Percentile(picture, 0.99);
        const double pressTarget = 2 * refP99 + 5;
        const double pictureTarget = kCaptureMs + refP99 + 50;
        char reference_[160];
        std::snprintf(reference_, sizeof reference_,
                      "reference, same run and links: bare relayed peer command viewer -> caster: "
                      "p50 %.2f ms, p99 %.2f ms (%zu)",
                      Percentile(reference, 0.5), refP99, reference.size());
        std::printf(
            "remote click (%d, one per %d ms) viewer send -> press seen by the window at the "
            "caster (XTest, through qv-testserver): p50 %.2f ms, p99 %.2f ms (%zu seen) (%s) "
            "(target p99 <= 2 x %.2f + 5 = %.2f ms: %s)\n",
            kClicks, kClickEveryMs, Percentile(press, 0.5), pressP99, press.size(), reference_,
            refP99, pressTarget,
            pressP99 <= pressTarget && press.size() == kClicks ? "met" : "NOT met");
        std::printf(
            "remote click viewer send -> changed colour in the viewer's picture (capture every %d "
            "ms, 1024 x 768): p50 %.2f ms, p99 %.2f ms (%zu seen) (%s) (target p99 <= %d + %.2f + "
            "50 = %.2f ms: %s)\n",
            kCaptureMs, Percentile(picture, 0.5), pictureP99, picture.size(), reference_,
            kCaptureMs, refP99, pictureTarget,
            pictureP99 <= pictureTarget && picture.size() == kClicks ? "met" : "NOT met");
        std::fflush(stdout);
        target.hide();
    }
    StopServer(&server);
    return result;
}
