// links: BmNet QvScreen
// sources: bench/common/bench_server.cpp tests/common/x_server_fixture.cpp
// A whole class of real programs through qv-testserver (the program beside this one) for a
// while: N real Quorvel programs (offscreen; the teacher grabs a private X server whose
// desktop keeps changing) for M minutes. The teacher draws on the whiteboard, chats, puts a
// quiz to the class and, after the first part of the run, casts his screen; the students
// chat and answer the quiz. Three bare transport members sit in the class as well: they say a
// line to the class every second and time the lines of the others (send -> arrival, the same
// clock), receiving the way the students do (by UDP on the shipped defaults, on their link
// with "tcp"), and they count every chat line, whiteboard record and departure.
//
//     bench_class [N=30] [M=10] [udp|tcp]
//
// udp: the shipped defaults (members send and receive by UDP); tcp: every member sends and
// receives over TCP (the screen too). Figures: whiteboard records on each student's board /
// what the teacher drew; chat lines received by the bare members / sent; quiz answers the
// teacher counted / students; chat latency p50/p99/max before and after casting starts (the
// reference is the "before" of the same run); links lost; CPU and RSS per program; time for
// all programs to close on SIGTERM. Target: nothing lost, no link lost, chat p99 after
// casting <= 2 x before, all closed within 5 s.
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_desktop.h"
#include "bench_server.h"
#include "transport/CConnectSocket.h"
#include "transport/CUDPCastSocket.h"
#include "transport/CUDPSocket.h"
#include "x_server_fixture.h"

namespace {

using benchsrv::Get32;
using benchsrv::Put32;
using benchsrv::PutText;
using Bytes = std::vector<BYTE>;
using Clock = std::chrono::steady_clock;

constexpr DWORD kTeacherId = 1;
constexpr DWORD kFirstStudentId = 100;
constexpr DWORD kFirstProbeId = 900;
constexpr DWORD kTriggerId = 990;
constexpr int kProbes = 3;
constexpr DWORD kWholeClass = 0xFFFFFFFD;
constexpr DWORD kChatInner = 0x01140000;  // peer command 0, class 1
constexpr int kTeacherPeriodMs = 2000;    // a drawing and a line
constexpr int kStudentPeriodMs = 20000;   // a line
constexpr int kProbePeriodMs = 1000;      // a timed line
constexpr int kScreenW = 1280;
constexpr int kScreenH = 800;
constexpr int kStartWaitMs = 240000;
constexpr int kSettleMs = 15000;  // after the run, for the last records to land

long long NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// ---- the private X server and its changing desktop ----

// A desktop of windows with lines of "text"; a text window scrolls and a window moves, about
// a tenth of the screen a step, as on a teacher's screen while he works.
class Desktop {
  public:
    bool Open() {
        if (!painter_.Open()) return false;
        painter_.Rect(0, 0, kScreenW, kScreenH, 0x2A6E8E);
        painter_.Window_(40, 50, 700, 500, 1);
        painter_.Window_(780, 90, 460, 400, 2);
        painter_.Window_(200, 580, 600, 190, 3);
        painter_.Sync();
        return true;
    }
    void Step(int n) {
        painter_.TextLines(40, 200, 700, 160, n + 10);
        const int wx = 820 + (n % 8) * 40;
        painter_.Rect(wx - 40, 520, 440, 170, 0x2A6E8E);
        painter_.Window_(wx, 540, 360, 140, n);
        painter_.Sync();
    }
    void Close() { painter_.Close(); }

  private:
    benchdesk::DesktopPainter painter_;
};

// ---- the bare members ----

Bytes LoginMessage(const std::string& login, const std::string& password, BYTE receive,
                   WORD portNet) {
    Bytes b;
    Put32(b, 0x01210000);
    PutText(b, login, 32);
    PutText(b, password, 32);
    b.push_back(2);        // network speed
    b.push_back(receive);  // 0 TCP, 1 UDP
    const DWORD local = htonl(INADDR_LOOPBACK);
    b.insert(b.end(), reinterpret_cast<const BYTE*>(&local),
             reinterpret_cast<const BYTE*>(&local) + 4);
    b.insert(b.end(), reinterpret_cast<const BYTE*>(&portNet),
             reinterpret_cast<const BYTE*>(&portNet) + 2);
    b.push_back(4);
    Put32(b, 0);
    b.push_back(receive);  // sends the way it receives
    return b;
}

Bytes ChatRelay(DWORD sender, const std::string& text) {
    Bytes m;
    Put32(m, 0x01230000);
    Put32(m, kWholeClass);
    Put32(m, sender);
    Put32(m, kChatInner);
    Put32(m, sender);
    m.insert(m.end(), text.begin(), text.end());
    m.push_back(0);
    return m;
}

// Send times of the bare members' lines, by "p<probe>#<n>".
std::mutex g_sentLock;
std::map<std::string, long long> g_sentUs;
std::atomic<long long> g_castUs{0};  // first screen frame at a bare member

struct Arrival {
    long long sentUs;
    long long gotUs;
};

class Probe {
  public:
    Probe(int index, DWORD id) : index_(index), id_(id) {}
    ~Probe() { Close(); }

    // udpCallback: receives by UDP through it (it hands what comes to Take), else on the link.
    bool Join(UINT tcpPort, RECEIVE_CALLBACK udpCallback) {
        WORD portNet = 0;
        const bool udp = udpCallback != nullptr;
        if (udp) {
            udp_ = std::make_unique<CUDPCastSocket>();
            udp_->SetBindIP("127.0.0.1");
            if (!udp_->Create(udpCallback, nullptr, 0, nullptr, CUDPSocket::kModeDirect, "", 0, "",
                              "", 1))
                return false;
            portNet = static_cast<WORD>(udp_->GetLocalPort());
        }
        link_ = std::make_unique<CConnectSocket>();
        link_->SetUserData(this);
        if (!link_->Create(&Probe::OnTcp, htonl(INADDR_LOOPBACK),
                           htons(static_cast<uint16_t>(tcpPort)), 0, 0, 0, "", "", 0))
            return false;
        const std::string login = Login();
        if (!Send(LoginMessage(login, login + "-pw", udp ? 1 : 0, portNet))) return false;
        if (!WaitFor(loggedIn_)) return false;
        Bytes enter;
        Put32(enter, 0x01210300);
        Put32(enter, 1);
        if (!Send(enter)) return false;
        return WaitFor(memberList_);
    }
    std::string Login() const { return id_ == kTriggerId ? "pt" : "p" + std::to_string(index_); }
    bool Say(int n) {
        const std::string key = "p" + std::to_string(index_) + "#" + std::to_string(n);
        {
            std::lock_guard<std::mutex> guard(g_sentLock);
            g_sentUs[key] = NowUs();
        }
        return Send(ChatRelay(id_, key));
    }
    void Close() {
        if (link_) link_->Close();
        if (udp_) udp_->Close();
    }

    // What arrived: every chat line by its text, the bare members' lines timed.
    std::mutex lock;
    std::set<std::string> lines;
    std::vector<Arrival> timed;
    std::map<DWORD, int> left;  // departures by member id
    std::atomic<int> boardRecords{0};
    std::atomic<long long> screenFrames{0};

  private:
    bool Send(const Bytes& m) {
        return link_->Send(m.data(), static_cast<int>(m.size()), 1, 0, 1) > 0;
    }
    static bool WaitFor(const std::atomic<bool>& flag) {
        const auto end = Clock::now() + std::chrono::milliseconds(20000);
        while (Clock::now() < end && !flag.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return flag.load();
    }
    static void OnTcp(BYTE* data, int length, void* context) {
        auto* socket = static_cast<CConnectSocket*>(context);
        if (socket && data) static_cast<Probe*>(socket->GetUserData())->Take(data, length);
    }

  public:
    void Take(const BYTE* data, int length) {
        if (length < 4) return;
        const long long now = NowUs();
        const DWORD word = Get32(data);
        const DWORD kind = (word >> 16) & 0xF;
        const DWORD command = (word >> 8) & 0xFF;
        if (kind == 1) {
            if (command == 1 && (word & 0xFF) == 0) loggedIn_ = true;
            if (command == 13) memberList_ = true;
            if (command == 5 && length >= 8) {
                std::lock_guard<std::mutex> guard(lock);
                ++left[Get32(data + 4)];
            }
            return;
        }
        if ((kind != 2 && kind != 3) || length < 20) return;
        const DWORD inner = Get32(data + 12);
        const DWORD innerCommand = (inner >> 8) & 0xFF;
        if (((inner >> 16) & 0xF) != 4) return;
        if (innerCommand == 1) boardRecords.fetch_add(1);
        if (innerCommand == 5) {
            if (screenFrames.fetch_add(1) == 0) {
                long long expected = 0;
                g_castUs.compare_exchange_strong(expected, now);
            }
        }
        if (innerCommand != 0) return;
        const char* text = reinterpret_cast<const char*>(data + 20);
        const std::string said(text, strnlen(text, static_cast<std::size_t>(length - 20)));
        // The line's key ("t#3", "s5#2", "p1#40"), whatever the program put around it.
        const auto hash = said.rfind('#');
        if (hash == std::string::npos) return;
        std::size_t from = hash, to = hash + 1;
        while (from > 0 && std::isalnum(static_cast<unsigned char>(said[from - 1])))
            --from;
        while (to < said.size() && std::isdigit(static_cast<unsigned char>(said[to])))
            ++to;
        const std::string line = said.substr(from, to - from);
        long long sent = 0;
        if (!line.empty() && line[0] == 'p') {
            std::lock_guard<std::mutex> guard(g_sentLock);
            auto it = g_sentUs.find(line);
            if (it != g_sentUs.end()) sent = it->second;
        }
        std::lock_guard<std::mutex> guard(lock);
        if (lines.insert(line).second && sent > 0) timed.push_back({sent, now});
    }

  private:
    int index_;
    DWORD id_;
    std::unique_ptr<CConnectSocket> link_;
    std::unique_ptr<CUDPCastSocket> udp_;
    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> memberList_{false};
};

// ---- the programs ----

struct Program {
    std::string login;
    std::string name;
    pid_t pid = -1;
    int out = -1;
    std::string text;
    long long castStartedUs = 0;
    int boardObjects = -1;
    int quizTotal = -1;
    bool answered = false;
    bool scriptFailed = false;
    int lostServer = 0;
    int lostDrawings = 0;
    bool inClass = false;
    std::string partial;
    std::set<std::string> said;  // the chat lines this program said ("t#3", "s5#2")

    // Takes what the program printed, line by line.
    void Feed(const char* data, std::size_t n) {
        partial.append(data, n);
        std::size_t at;
        while ((at = partial.find('\n')) != std::string::npos) {
            const std::string line = partial.substr(0, at);
            partial.erase(0, at + 1);
            Line(line);
        }
    }
    void Line(const std::string& line) {
        if (text.size() < 200000) text += line + "\n";
        const auto chat = line.find("chat said ");
        if (chat != std::string::npos) said.insert(line.substr(chat + 10));
        if (line.find("| Classroom 1") != std::string::npos) inClass = true;
        if (line.rfind("screen: cast started", 0) == 0) castStartedUs = NowUs();
        int count = 0;
        if (std::sscanf(line.c_str(), "whiteboard: %d objects", &count) == 1) boardObjects = count;
        const auto total = line.find("quiz: counts total=");
        if (total != std::string::npos) quizTotal = std::atoi(line.c_str() + total + 19);
        if (line.rfind("quiz: answered", 0) == 0) answered = true;
        if (line.find("script failed") != std::string::npos) scriptFailed = true;
        if (line.find("Can not connect the server!") != std::string::npos) ++lostServer;
        if (line.find("drawings of the class were lost") != std::string::npos) ++lostDrawings;
    }
};

bool Spawn(Program* p, const std::string& binary, const std::vector<std::string>& args,
           const std::vector<std::string>& env) {
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
    p->pid = fork();
    if (p->pid == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    p->out = pipefd[0];
    fcntl(p->out, F_SETFL, O_NONBLOCK);
    return p->pid > 0;
}

// Reads what every program printed, waiting at most ms.
void Pump(std::vector<Program>& programs, int ms) {
    std::vector<pollfd> fds;
    std::vector<Program*> of;
    for (Program& p : programs)
        if (p.out >= 0) {
            fds.push_back({p.out, POLLIN, 0});
            of.push_back(&p);
        }
    if (fds.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    if (::poll(fds.data(), fds.size(), ms) <= 0) return;
    char buf[8192];
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        for (;;) {
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                of[i]->Feed(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) {
                ::close(of[i]->out);
                of[i]->out = -1;
            }
            break;
        }
    }
}

void PumpFor(std::vector<Program>& programs, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end)
        Pump(programs,
             static_cast<int>(std::max<long long>(
                 1, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())
                        .count())));
}

struct Usage {
    double cpuSeconds = 0;
    double rssMb = 0;
    double peakMb = 0;
};

Usage UsageOf(pid_t pid) {
    Usage u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(all.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        u.cpuSeconds =
            static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) u.rssMb = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) u.peakMb = std::atof(line.c_str() + 6) / 1024.0;
    }
    return u;
}

double Pct(std::vector<double> v, double p) {
    return benchsrv::Percentile(std::move(v), p, -1);
}

std::string Config(int students, bool tcp, DWORD group, int port) {
    // Test data only: these passwords exist for this bench.
    const std::string protocols = tcp ? "ReceiveProtocol=0\nSendProtocol=0\n" : "";
    char groupText[32];
    std::snprintf(groupText, sizeof groupText, "%u.%u.%u.%u", group >> 24, (group >> 16) & 0xFF,
                  (group >> 8) & 0xFF, group & 0xFF);
    std::string c =
        "[Server]\nLoginVersion=4\nMaxUsers=200\nKickoutSeconds=120\n"
        "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=200\n"
        "MulticastGroup=" +
        std::string(groupText) + "\nMulticastPort=" + std::to_string(port) +
        "\nBandwidth=0\n"
        "[AccountT]\nLogin=teacher\nPassword=teacher-pw\nName=Teacher T\nId=1\n"
        "Role=1\n" +
        protocols;
    for (int i = 1; i <= students; ++i)
        c += "[AccountS" + std::to_string(i) + "]\nLogin=s" + std::to_string(i) + "\nPassword=s" +
             std::to_string(i) + "-pw\nName=Student " + std::to_string(i) +
             "\nId=" + std::to_string(kFirstStudentId + static_cast<DWORD>(i)) + "\nRole=2\n" +
             protocols;
    for (int i = 1; i <= kProbes; ++i)
        c += "[AccountP" + std::to_string(i) + "]\nLogin=p" + std::to_string(i) + "\nPassword=p" +
             std::to_string(i) + "-pw\nName=Probe " + std::to_string(i) +
             "\nId=" + std::to_string(kFirstProbeId + static_cast<DWORD>(i)) + "\nRole=2\n";
    c += "[AccountPT]\nLogin=pt\nPassword=pt-pw\nName=Probe T\nId=" + std::to_string(kTriggerId) +
         "\nRole=2\n";
    return c;
}

// Every script starts once the whole class is in (the go file exists).
std::string Script(bool teacher, int index, int runMs, const std::string& go) {
    std::string s = "wait | Classroom 1\nfile " + go + "\n";
    if (teacher) {
        for (int k = 0; k * kTeacherPeriodMs < runMs; ++k) {
            const int x = 40 + (k * 37) % 1000, y = 60 + (k * 53) % 1500;
            s += "draw " + std::to_string(x) + " " + std::to_string(y) + " " +
                 std::to_string(x + 60) + " " + std::to_string(y + 40) + "\n";
            s += "chat t#" + std::to_string(k) + "\n";
            s += "sleep " + std::to_string(kTeacherPeriodMs) + "\n";
        }
        return s;
    }
    // Students' lines spread over the period; a sleep step stays below the step time-out.
    const auto sleep = [&s](int ms) {
        for (; ms > 0; ms -= 10000)
            s += "sleep " + std::to_string(std::min(ms, 10000)) + "\n";
    };
    sleep((index * 997) % kStudentPeriodMs);
    for (int k = 0; k * kStudentPeriodMs < runMs; ++k) {
        s += "chat s" + std::to_string(index) + "#" + std::to_string(k) + "\n";
        sleep(kStudentPeriodMs);
    }
    return s;
}

// The UDP probes' callbacks: one per probe, the probe found by index.
Probe* g_probes[kProbes + 2] = {};
template <int I>
void UdpTake(BYTE* data, int length, void*) {
    if (g_probes[I] && data) g_probes[I]->Take(data, length);
}
constexpr RECEIVE_CALLBACK kUdpCallbacks[kProbes + 2] = {&UdpTake<0>, &UdpTake<1>, &UdpTake<2>,
                                                         &UdpTake<3>, &UdpTake<4>};

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;
    const double minutes = argc > 2 ? std::max(0.2, std::atof(argv[2])) : 10.0;
    const bool tcp = argc > 3 && std::string(argv[3]) == "tcp";
    const int students = n - 1;
    const int runMs = static_cast<int>(minutes * 60000);
    const int castAtMs = runMs * 2 / 5;
    std::signal(SIGPIPE, SIG_IGN);

    std::error_code ec;
    const std::filesystem::path here =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    const std::string client = (here / "Quorvel").string();
    if (!std::filesystem::exists(client)) {
        std::printf("class: Quorvel not built beside this program\n");
        return 1;
    }
    const xtest::PrivateXServer x(kScreenW, kScreenH);
    if (!x.Running()) {
        std::printf("class: Xvfb cannot be started\n");
        return 1;
    }
    Desktop desktop;
    if (!desktop.Open()) {
        std::printf("class: the X server cannot be opened\n");
        return 1;
    }

    // A multicast group and port of this run's own.
    const DWORD group = (239u << 24) | (255u << 16) | (static_cast<DWORD>(getpid()) & 0xFFFF);
    const int mport = 20000 + static_cast<int>(getpid() % 20000);
    benchsrv::Server server;
    benchsrv::StartOptions options;
    options.dirPattern = "/tmp/qv-bench-class-XXXXXX";
    if (!benchsrv::StartServer(&server, Config(students, tcp, group, mport), options)) {
        std::printf("class: qv-testserver did not start\n");
        benchsrv::StopServer(&server);
        return 1;
    }
    std::printf("class: %d programs (1 teacher, %d students) + %d bare members, %.1f min, %s\n", n,
                students, kProbes, minutes,
                tcp ? "every member over TCP (screen too)" : "shipped defaults (UDP)");
    std::fflush(stdout);

    // The programs; the teacher casts once the last bare member comes in (castAtMs).
    const std::filesystem::path work = server.dir;
    std::vector<Program> programs(static_cast<std::size_t>(n));
    const int others = students + kProbes + 1;
    for (int i = 0; i < n; ++i) {
        Program& p = programs[static_cast<std::size_t>(i)];
        const bool teacher = i == 0;
        p.login = teacher ? "teacher" : "s" + std::to_string(i);
        const std::filesystem::path home = work / p.login;
        std::filesystem::create_directories(home / "run");
        ::chmod((home / "run").c_str(), 0700);
        const std::filesystem::path script = home / "script.txt";
        // The driver's settings: the boards' digests printed; the teacher casts his screen and
        // puts a quiz to the class, the students answer it.
        const std::string settings =
            std::string("set board-digest\n") +
            (teacher ? "set screen-cast screen:" + std::to_string(others) +
                           "\nset quiz teacher:" + std::to_string(students) + "\n"
                     : std::string("set quiz answer:A\n"));
        std::ofstream(script) << settings << Script(teacher, i, runMs, (work / "go").string());
        const std::vector<std::string> env{
            "QT_QPA_PLATFORM=offscreen",
            "HOME=" + home.string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_RUNTIME_DIR=" + (home / "run").string(),
            "QUORVEL_TEST_SCRIPT=" + script.string(),
            "QV_CAMERA=pattern",
        };
        const std::string password = p.login + "-pw";
        const std::string login =
            "127.0.0.1;" + p.login + ";" + password + ";1;" + std::to_string(server.tcpPort) + ";";
        if (!Spawn(&p, client, {login}, env)) {
            std::printf("class: program %s did not start\n", p.login.c_str());
            return 1;
        }
    }
    // All in the class.
    const auto startEnd = Clock::now() + std::chrono::milliseconds(kStartWaitMs);
    while (Clock::now() < startEnd && !std::all_of(programs.begin(), programs.end(),
                                                   [](const Program& p) { return p.inClass; }))
        Pump(programs, 100);
    const int inClass = static_cast<int>(std::count_if(programs.begin(), programs.end(),
                                                       [](const Program& p) { return p.inClass; }));
    // The quiz goes to the programs alone (the bare members never answer): they come in once
    // it is out.
    const auto quizEnd = Clock::now() + std::chrono::milliseconds(kStartWaitMs);
    while (Clock::now() < quizEnd && programs[0].text.find("quiz: started") == std::string::npos)
        Pump(programs, 100);
    CUDPSocket::Init(kFirstProbeId);
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 1; i <= kProbes; ++i) {
        probes.push_back(std::make_unique<Probe>(i, kFirstProbeId + static_cast<DWORD>(i)));
        g_probes[i] = probes.back().get();
        if (!probes.back()->Join(server.tcpPort, tcp ? nullptr : kUdpCallbacks[i])) {
            std::printf("class: bare member %d could not join\n", i);
            for (const Program& p : programs) {
                kill(p.pid, SIGKILL);
                waitpid(p.pid, nullptr, 0);
            }
            benchsrv::StopServer(&server);
            return 1;
        }
    }

    std::ofstream(work / "go") << "go\n";
    std::printf("class: %d of %d programs in the classroom, the quiz %s\n", inClass, n,
                programs[0].text.find("quiz: started") != std::string::npos ? "out" : "NOT OUT");
    std::fflush(stdout);

    // The run: the bare members speak every second; the desktop changes; casting starts at
    // castAtMs.
    const auto t0 = Clock::now();
    const long long t0Us = NowUs();
    std::atomic<bool> stop{false};
    std::thread speakers([&] {
        int k = 0;
        auto next = Clock::now();
        while (!stop.load()) {
            for (auto& probe : probes)
                probe->Say(k);
            ++k;
            next += std::chrono::milliseconds(kProbePeriodMs);
            std::this_thread::sleep_until(next);
        }
    });
    std::unique_ptr<Probe> trigger;
    int step = 0;
    auto nextDesk = Clock::now();
    while (Clock::now() - t0 < std::chrono::milliseconds(runMs)) {
        Pump(programs, 50);
        if (Clock::now() >= nextDesk) {
            desktop.Step(step++);
            nextDesk += std::chrono::milliseconds(500);
        }
        if (!trigger && Clock::now() - t0 >= std::chrono::milliseconds(castAtMs)) {
            trigger = std::make_unique<Probe>(kProbes + 1, kTriggerId);
            if (!trigger->Join(server.tcpPort, nullptr))
                std::printf("class: trigger did not join\n");
        }
    }
    stop.store(true);
    speakers.join();
    PumpFor(programs, kSettleMs);

    // ---- figures ----
    const Program& teacher = programs[0];
    const long long castUs = teacher.castStartedUs > 0 ? teacher.castStartedUs : g_castUs.load();
    // Whiteboard: each student's board against the teacher's.
    const int drawn = teacher.boardObjects;
    long long boardHave = 0;
    int boardsWhole = 0;
    for (int i = 1; i < n; ++i) {
        const int have = std::max(0, programs[static_cast<std::size_t>(i)].boardObjects);
        boardHave += std::min(have, std::max(0, drawn));
        if (have == drawn) ++boardsWhole;
    }
    std::printf(
        "whiteboard: %lld/%lld records on the students' boards (%d of %d boards whole, "
        "%d drawn by the teacher; bare members got %d/%d/%d); target: all\n",
        boardHave, static_cast<long long>(std::max(0, drawn)) * students, boardsWhole, students,
        drawn, probes[0]->boardRecords.load(), probes[1]->boardRecords.load(),
        probes[2]->boardRecords.load());

    // Chat: every line said, as the bare members heard it. Expected per sender: every line a
    // program reported saying, and every line a bare member sent (a sender's lines are numbered
    // from 0 in the order said).
    std::map<std::string, int> said;  // sender -> lines said
    {
        std::lock_guard<std::mutex> guard(g_sentLock);
        for (const auto& [key, us] : g_sentUs)
            ++said[key.substr(0, key.find('#'))];
    }
    for (const Program& p : programs)
        for (const std::string& key : p.said)
            ++said[key.substr(0, key.find('#'))];
    long long expected = 0, delivered = 0;
    std::map<std::string, std::pair<int, int>> bySender;  // delivered, expected
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const std::string self = "p" + std::to_string(i + 1);
        std::lock_guard<std::mutex> guard(probes[i]->lock);
        for (const auto& [who, count] : said) {
            if (who == self) continue;
            expected += count;
            bySender[who].second += count;
            for (int k = 0; k < count; ++k) {
                const int got =
                    static_cast<int>(probes[i]->lines.count(who + "#" + std::to_string(k)));
                delivered += got;
                bySender[who].first += got;
            }
        }
    }
    std::string shortOf;
    for (const auto& [who, counts] : bySender)
        if (counts.first < counts.second)
            shortOf += " " + who + " " + std::to_string(counts.first) + "/" +
                       std::to_string(counts.second);
    std::printf(
        "chat: %lld/%lld lines received by the bare members (from the teacher, %d "
        "students and each other)%s%s; target: all\n",
        delivered, expected, students, shortOf.empty() ? "" : "; short:", shortOf.c_str());

    // Quiz.
    int answered = 0;
    for (int i = 1; i < n; ++i)
        answered += programs[static_cast<std::size_t>(i)].answered ? 1 : 0;
    std::printf("quiz: %d/%d answers counted by the teacher (%d students answered); target: all\n",
                std::max(0, teacher.quizTotal), students, answered);

    // Chat latency before and after casting starts.
    std::vector<double> before, after;
    for (auto& probe : probes) {
        std::lock_guard<std::mutex> guard(probe->lock);
        for (const Arrival& a : probe->timed) {
            const double ms = static_cast<double>(a.gotUs - a.sentUs) / 1000.0;
            (castUs > 0 && a.sentUs >= castUs ? after : before).push_back(ms);
        }
    }
    const double p99Before = Pct(before, 0.99);
    const double p99After = Pct(after, 0.99);
    std::printf("chat latency before casting: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu lines)\n",
                Pct(before, 0.5), p99Before, Pct(before, 1.0), before.size());
    std::printf(
        "chat latency after casting starts (%s, %.0f s into the run, %lld frames at a bare "
        "member): p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu lines); p99 after/before "
        "%.2f, target <= 2\n",
        castUs > 0 ? "cast" : "NO CAST", castUs > 0 ? (castUs - t0Us) / 1e6 : 0.0,
        probes[0]->screenFrames.load(), Pct(after, 0.5), p99After, Pct(after, 1.0), after.size(),
        p99Before > 0 ? p99After / p99Before : -1.0);

    // Links lost: departures of programs the bare members saw, and programs that lost the
    // server.
    int departures = 0, lostServer = 0, failedScripts = 0, lostDrawings = 0;
    {
        std::lock_guard<std::mutex> guard(probes[0]->lock);
        for (const auto& [id, count] : probes[0]->left)
            if (id == kTeacherId || (id > kFirstStudentId && id <= kFirstStudentId + students))
                departures += count;
    }
    for (const Program& p : programs) {
        lostServer += p.lostServer;
        failedScripts += p.scriptFailed ? 1 : 0;
        lostDrawings += p.lostDrawings;
    }
    std::printf(
        "links lost: %d (programs that left the class %d, lost the server %d; scripts "
        "failed %d, lost-drawing notices %d); target: 0\n",
        departures + lostServer, departures, lostServer, failedScripts, lostDrawings);

    // CPU and memory.
    const double runS = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> cpu, rss;
    Usage teacherUse = UsageOf(teacher.pid);
    for (int i = 1; i < n; ++i) {
        const Usage u = UsageOf(programs[static_cast<std::size_t>(i)].pid);
        cpu.push_back(u.cpuSeconds);
        rss.push_back(u.rssMb);
    }
    std::printf(
        "cpu per program over %.0f s: teacher %.1f s (%.1f %%), students p50 %.1f s max "
        "%.1f s (%.1f %% at most)\n",
        runS, teacherUse.cpuSeconds, 100.0 * teacherUse.cpuSeconds / runS, Pct(cpu, 0.5),
        Pct(cpu, 1.0), 100.0 * Pct(cpu, 1.0) / runS);
    std::printf(
        "rss per program: teacher %.0f MB (peak %.0f MB), students p50 %.0f MB max %.0f "
        "MB\n",
        teacherUse.rssMb, teacherUse.peakMb, Pct(rss, 0.5), Pct(rss, 1.0));

    // SIGTERM to every program at once. What each program spends on closing: its CPU time at
    // the end (wait4) less its CPU time just before the signal.
    std::vector<double> cpuBeforeTerm;
    for (const Program& p : programs)
        cpuBeforeTerm.push_back(p.pid > 0 ? UsageOf(p.pid).cpuSeconds : 0.0);
    std::vector<double> closeCpuMs(programs.size(), -1);
    const auto termAt = Clock::now();
    for (const Program& p : programs)
        if (p.pid > 0) kill(p.pid, SIGTERM);
    std::vector<double> closeMs(programs.size(), -1);
    std::size_t open = programs.size();
    while (open > 0 && Clock::now() - termAt < std::chrono::seconds(30)) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            if (closeMs[i] >= 0 || programs[i].pid <= 0) continue;
            int status = 0;
            rusage used{};
            if (wait4(programs[i].pid, &status, WNOHANG, &used) == programs[i].pid) {
                closeMs[i] =
                    std::chrono::duration<double, std::milli>(Clock::now() - termAt).count();
                const double cpuS =
                    static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                    static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
                closeCpuMs[i] = std::max(0.0, (cpuS - cpuBeforeTerm[i]) * 1000.0);
                --open;
            }
        }
        Pump(programs, 5);
    }
    int within = 0;
    double slowest = 0;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        if (closeMs[i] >= 0 && closeMs[i] <= 5000) ++within;
        slowest = std::max(slowest, closeMs[i] < 0 ? 30000.0 : closeMs[i]);
        if (closeMs[i] < 0) {
            kill(programs[i].pid, SIGKILL);
            waitpid(programs[i].pid, nullptr, 0);
        }
    }
    std::vector<double> closed, closeCpu;
    for (std::size_t i = 0; i < programs.size(); ++i)
        if (closeMs[i] >= 0) {
            closed.push_back(closeMs[i]);
            closeCpu.push_back(closeCpuMs[i]);
        }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "close on SIGTERM: %d/%d programs closed within 5 s, p50 %.0f ms, the last after %.0f "
        "ms%s; CPU spent closing p50 %.0f ms max %.0f ms (load %.1f); target: all within "
        "5000 ms\n",
        within, n, Pct(closed, 0.5), slowest,
        open > 0 ? " (some still ran after 30 s and were killed)" : "", Pct(closeCpu, 0.5),
        Pct(closeCpu, 1.0), load[0]);
    std::fflush(stdout);

    if (const char* keep = std::getenv("QV_BENCH_CLASS_LOG")) {
        std::ofstream log(keep);
        for (const Program& p : programs)
            log << "==== " << p.login << "\n" << p.text;
    }
    trigger.reset();
    probes.clear();
    desktop.Close();
    benchsrv::StopServer(&server);
    return 0;
}
