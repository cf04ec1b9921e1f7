// links: QvShell QvPlatform Qt6::Widgets BmNet
// sources: bench/common/bench_server.cpp bench/common/bench_class.cpp
// sources: tests/common/x_server_fixture.cpp
// An idle class: a teacher and a student, the real programs under one private X server (Xvfb),
// logged into a loopback classroom server, both showing the whiteboard page, then left alone.
// Printed for each: the share of a core its processes use over the interval and their memory,
// beside the same-run reference, a bare Qt window of the frame's size under the same X server
// showing the same animated banner (what the banner's animation alone costs). Target: <= 1 % of a
// core each on a quiet machine, <= 200 MB.
//
// Usage: bench_idle_client [seconds (60)] — needs Quorvel and qv-testserver beside it.
// bench_idle_client --banner <gif> <width> <height> <x> <y> <w> <h> is the reference window.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_class.h"
#include "bench_report.h"
#include "bench_server.h"
#include "platform/AppPaths.h"
#include "shell/CGifPicture.h"
#include "x_server_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kScreenW = 1280;
constexpr int kScreenH = 1024;
// The frame's size under the X server (the shipped skin's) and where its bottom pane shows
// the banner.
constexpr int kFrameW = 1024;
constexpr int kFrameH = 740;
constexpr int kBannerX = 768;
constexpr int kBannerY = kFrameH - 52 + 13;
constexpr int kBannerW = 1008 - 768;
constexpr int kBannerH = 41 - 13;
constexpr int kEnterWaitMs = 60000;
constexpr auto kSettle = 5s;
constexpr DWORD kFirstStudentId = 100;

// ---- the reference: a bare window showing the banner ----

class BannerWindow : public QWidget {
  public:
    BannerWindow(const QString& gif, QRect banner) : banner_(banner) {
        gif_.Load(gif);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void Start() { gif_.StartAnimation(this, banner_); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(34, 123, 158));
        if (gif_.IsAnimating()) gif_.PaintAnimation(&p);
    }

  private:
    CGifPicture gif_;
    QRect banner_;
};

int ReferenceWindow(int argc, char** argv) {
    if (argc < 9) return 2;
    QApplication app(argc, argv);
    BannerWindow w(QString::fromLocal8Bit(argv[2]), QRect(std::atoi(argv[5]), std::atoi(argv[6]),
                                                          std::atoi(argv[7]), std::atoi(argv[8])));
    w.resize(std::atoi(argv[3]), std::atoi(argv[4]));
    w.show();
    w.Start();
    std::printf("reference shown\n");
    std::fflush(stdout);
    return app.exec();
}

// ---- what a process tree uses ----

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every process whose parent chain leads to root, root included.
std::vector<pid_t> ProcessTree(pid_t root) {
    std::map<pid_t, pid_t> parent;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadAll(e.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t ppid;
        rest >> state >> ppid;
        parent[std::stoi(name)] = ppid;
    }
    std::vector<pid_t> tree;
    for (const auto& [pid, pp] : parent) {
        pid_t p = pid;
        for (int depth = 0; depth < 64 && p > 1; ++depth) {
            if (p == root) {
                tree.push_back(pid);
                break;
            }
            auto it = parent.find(p);
            if (it == parent.end()) break;
            p = it->second;
        }
    }
    return tree;
}

// CPU seconds (user + system) of one process.
double CpuSeconds(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double TreeCpu(pid_t root) {
    double sum = 0;
    for (pid_t p : ProcessTree(root))
        sum += CpuSeconds(p);
    return sum;
}

// kB of Rss in /proc/pid/smaps_rollup.
long long RssKb(pid_t pid) {
    std::istringstream in(ReadAll("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Rss:", 0) == 0) return std::atoll(line.c_str() + 4);
    return 0;
}

struct Usage {
    double share = 0;  // of one core
    double rssMb = 0;
    int processes = 0;
};

std::string Config() {
    // Test data only: these passwords exist for this bench.
    const DWORD group = (239u << 24) | (254u << 16) | (static_cast<DWORD>(getpid()) & 0xFFFF);
    char groupText[32];
    std::snprintf(groupText, sizeof groupText, "%u.%u.%u.%u", group >> 24, (group >> 16) & 0xFF,
                  (group >> 8) & 0xFF, group & 0xFF);
    return "[Server]\nLoginVersion=4\nMaxUsers=10\n"
           "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=10\nMulticastGroup=" +
           std::string(groupText) + "\nMulticastPort=" + std::to_string(20000 + getpid() % 20000) +
           "\nBandwidth=0\n"
           "[AccountT]\nLogin=teacher\nPassword=teacher-pw\nName=Teacher T\nId=1\nRole=1\n"
           "[AccountS1]\nLogin=s1\nPassword=s1-pw\nName=Student 1\nId=" +
           std::to_string(kFirstStudentId + 1) + "\nRole=2\n";
}

// A program of the class: in its classroom, then on the whiteboard page.
bool StartMember(benchsrv::Child* c, const fs::path& work, const std::string& login, UINT port,
                 const std::string& display) {
    const fs::path home = work / login;
    fs::create_directories(home);
    // The script only brings the program to the whiteboard page; nothing is watched after it.
    std::vector<std::string> env =
        benchsrv::ProgramEnv(home.string(), "wait | Classroom 1\ncommand 32776\n");
    for (std::string& e : env)
        if (e.rfind("QT_QPA_PLATFORM=", 0) == 0) e = "QT_QPA_PLATFORM=xcb";
    env.push_back("DISPLAY=" + display);
    const std::string arg =
        "127.0.0.1;" + login + ";" + login + "-pw;1;" + std::to_string(port) + ";";
    return benchsrv::Spawn(c, {benchsrv::Beside("Quorvel").string(), arg}, env);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--banner") return ReferenceWindow(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // The banner of the shipped skin, where the client finds it.
    const fs::path gif = AppPaths::ProgramDataDir() / "Skin" / "Normal" / "Skin" / "banner.gif";
    if (!fs::exists(benchsrv::Beside("Quorvel")) || !fs::exists(gif)) {
        std::printf("idle class: Quorvel and its skin are not built beside this program\n");
        return 1;
    }
    const xtest::PrivateXServer x(kScreenW, kScreenH);
    const std::string display = x.Name();
    if (!x.Running()) {
        std::printf("idle class: Xvfb cannot be started\n");
        return 1;
    }
    benchsrv::Server server;
    benchsrv::StartOptions options;
    options.dirPattern = "/tmp/qv-bench-idle-XXXXXX";
    if (!benchsrv::StartServer(&server, Config(), options)) {
        std::printf("idle class: qv-testserver did not start\n");
        benchsrv::StopServer(&server);
        return 1;
    }
    const fs::path work = server.dir;
    benchsrv::Child teacher, student, reference;
    bool ok = StartMember(&teacher, work, "teacher", server.tcpPort, display) &&
              StartMember(&student, work, "s1", server.tcpPort, display) &&
              benchsrv::Spawn(
                  &reference,
                  {benchsrv::Beside("bench_idle_client").string(), "--banner", gif.string(),
                   std::to_string(kFrameW), std::to_string(kFrameH), std::to_string(kBannerX),
                   std::to_string(kBannerY), std::to_string(kBannerW), std::to_string(kBannerH)},
                  {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
    ok = ok && teacher.WaitText("script done", kEnterWaitMs) &&
         student.WaitText("script done", kEnterWaitMs) &&
         reference.WaitText("reference shown", kEnterWaitMs);
    if (!ok) {
        std::printf(
            "idle class: the programs did not reach the whiteboard page\n  teacher: %s\n"
            "  student: %s\n",
            benchsrv::LastState(teacher.text).c_str(), benchsrv::LastState(student.text).c_str());
    } else {
        std::this_thread::sleep_for(kSettle);
        benchsrv::Child* programs[] = {&teacher, &student, &reference};
        double before[3], after[3];
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            before[i] = TreeCpu(programs[i]->pid);
        const double x0 = CpuSeconds(x.Pid());
        // Their output is read as it comes (a full pipe would stop them), rarely.
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(seconds)) {
            std::this_thread::sleep_for(1s);
            for (benchsrv::Child* c : programs)
                c->Read(0);
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (int i = 0; i < 3; ++i)
            after[i] = TreeCpu(programs[i]->pid);
        const double xShare = (CpuSeconds(x.Pid()) - x0) / wall;
        Usage use[3];
        for (int i = 0; i < 3; ++i) {
            use[i].share = (after[i] - before[i]) / wall;
            for (pid_t p : ProcessTree(programs[i]->pid)) {
                use[i].rssMb += RssKb(p) / 1024.0;
                ++use[i].processes;
            }
        }
        std::printf(
            "idle class under Xvfb, whiteboard page shown, %d s (X server %.2f %% of a "
            "core for all three)\n",
            seconds, xShare * 100);
        const std::string refCpu =
            benchrep::Text("a bare Qt window of %dx%d showing the same banner, %.2f %%", kFrameW,
                           kFrameH, use[2].share * 100);
        const std::string refMem = benchrep::Text("the bare window, RSS %.1f MB", use[2].rssMb);
        const char* names[] = {"teacher", "student"};
        for (int i = 0; i < 2; ++i) {
            benchrep::Figure(benchrep::Text("  idle %s, CPU", names[i]),
                             benchrep::Text("%.2f %% of a core", use[i].share * 100), refCpu,
                             "<= 1 %");
            benchrep::Figure(benchrep::Text("  idle %s, memory", names[i]),
                             benchrep::Text("RSS %.1f MB in %d process%s", use[i].rssMb,
                                            use[i].processes, use[i].processes == 1 ? "" : "es"),
                             refMem, "<= 200 MB");
        }
        ok = waitpid(teacher.pid, nullptr, WNOHANG) == 0 &&
             waitpid(student.pid, nullptr, WNOHANG) == 0;
        if (!ok) std::printf("  (a program ended early: figures incomplete)\n");
    }
    reference.Stop();
    student.Stop();
    teacher.Stop();
    benchsrv::StopServer(&server);
    return ok ? 0 : 1;
}
