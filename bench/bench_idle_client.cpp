// links:
// An idle client in its classroom: the real program under a private X server (Xvfb), logged
// into a loopback classroom server, left alone. Prints the share of a core the client's
// processes use over the interval and their memory before the courseware page is ever shown,
// beside references from the same run: the X server's own share, and the same client on the
// offscreen platform (no X server, no compositing).
// Usage: bench_idle_client [seconds (30)] — needs Quorvel and qv-testserver beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kLoginWait = 60s;
constexpr auto kSettle = 5s;

struct Child {
    pid_t pid = -1;
    fs::path out;
};

Child Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& out) {
    Child c;
    c.out = out;
    c.pid = fork();
    if (c.pid == 0) {
        setpgid(0, 0);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return c;
}

void Kill(Child& c) {
    if (c.pid <= 0) return;
    kill(-c.pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(c.pid, nullptr, WNOHANG) == c.pid) {
            kill(-c.pid, SIGKILL);  // what the group left behind
            c.pid = -1;
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    kill(-c.pid, SIGKILL);
    waitpid(c.pid, nullptr, 0);
    c.pid = -1;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WaitFor(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ReadAll(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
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

// kB of one field of /proc/pid/smaps_rollup (Rss, Pss).
long long RollupKb(pid_t pid, const std::string& key) {
    std::istringstream in(ReadAll("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::atoll(line.c_str() + key.size() + 1);
    }
    return 0;
}

struct Figures {
    bool ok = false;
    double clientShare = 0;  // of one core
    double xShare = 0;
    long long rssKb = 0;
    long long pssKb = 0;
    int processes = 0;
};

Figures RunClient(const fs::path& bin, const fs::path& work, const std::string& platform,
                  const std::string& display, pid_t xserver, int seconds) {
    Figures f;
    const fs::path home = work / ("home-" + platform);
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    Child server = Spawn({(bin / "qv-testserver").string(), "--port", "0", "--verbose"}, {},
                         work / ("server-" + platform + ".out"));
    if (!WaitFor(server.out, "ready ", 10s)) {
        std::fprintf(stderr, "qv-testserver did not start\n");
        Kill(server);
        return f;
    }
    unsigned port = 0;
    std::sscanf(ReadAll(server.out).substr(ReadAll(server.out).find("ready ")).c_str(), "ready %u",
                &port);
    std::map<std::string, std::string> env = {
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_RUNTIME_DIR", (home / "run").string()},
        {"QT_QPA_PLATFORM", platform},
        {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
        {"ALSA_CONFIG_PATH", (work / "asound.conf").string()},
    };
    if (!display.empty()) env["DISPLAY"] = display;
    Child client = Spawn({(bin / "Quorvel").string(),
                          "127.0.0.1;teacher;teacher-test;1;" + std::to_string(port) + ";"},
                         env, work / ("client-" + platform + ".out"));
    if (!WaitFor(server.out, "enter id", kLoginWait)) {
        std::fprintf(stderr,
                     "the client did not enter its classroom (%s)\nserver: %s\nclient: %s\n",
                     platform.c_str(), ReadAll(server.out).c_str(),
                     ReadAll(client.out).substr(0, 2000).c_str());
        Kill(client);
        Kill(server);
        return f;
    }
    std::this_thread::sleep_for(kSettle);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = TreeCpu(client.pid);
    const double x0 = xserver > 0 ? CpuSeconds(xserver) : 0;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double c1 = TreeCpu(client.pid);
    const double x1 = xserver > 0 ? CpuSeconds(xserver) : 0;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.clientShare = (c1 - c0) / wall;
    f.xShare = (x1 - x0) / wall;
    for (pid_t p : ProcessTree(client.pid)) {
        f.rssKb += RollupKb(p, "Rss");
        f.pssKb += RollupKb(p, "Pss");
        ++f.processes;
    }
    f.ok = waitpid(client.pid, nullptr, WNOHANG) == 0;
    Kill(client);
    Kill(server);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    char pattern[] = "/tmp/qv-idle-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path work = pattern;
    // No sound card: the voice output goes to ALSA's null device.
    std::ofstream(work / "asound.conf") << "pcm.!default { type null }\n";

    // A private X server on the first free display number from 90 (the lock files tell).
    Child x;
    std::string display;
    for (int number = 90; number < 140 && display.empty(); ++number) {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (fs::exists(lock) || fs::exists(socket)) continue;
        x = Spawn({"/usr/bin/Xvfb", ":" + std::to_string(number), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset"},
                  {}, work / "xvfb.out");
        for (int i = 0; i < 100 && display.empty(); ++i) {
            std::this_thread::sleep_for(50ms);
            if (waitpid(x.pid, nullptr, WNOHANG) == x.pid) {
                x.pid = -1;
                break;
            }
            if (fs::exists(socket)) display = ":" + std::to_string(number);
        }
        if (display.empty()) Kill(x);
    }
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    const Figures onX = RunClient(bin, work, "xcb", display, x.pid, seconds);
    Kill(x);
    const Figures offscreen = RunClient(bin, work, "offscreen", "", -1, seconds);

    std::printf("idle client in its classroom, %d s each\n", seconds);
    std::printf("  under Xvfb:      client %.2f %% of a core (target <= 2 %%), X server %.2f %%\n",
                onX.clientShare * 100, onX.xShare * 100);
    std::printf("  offscreen (ref): client %.2f %% of a core\n", offscreen.clientShare * 100);
    std::printf(
        "  memory before the courseware page is shown, %d processes: RSS %.1f MB, PSS %.1f MB "
        "(target <= 200 MB)\n",
        onX.processes, onX.rssKb / 1024.0, onX.pssKb / 1024.0);
    std::printf("  offscreen (ref): %d processes, RSS %.1f MB, PSS %.1f MB\n", offscreen.processes,
                offscreen.rssKb / 1024.0, offscreen.pssKb / 1024.0);
    if (!onX.ok || !offscreen.ok) std::printf("  (a client ended early: figures incomplete)\n");
    std::error_code ec;
    if (!std::getenv("QV_BENCH_KEEP")) fs::remove_all(work, ec);
    return onX.ok && offscreen.ok ? 0 : 1;
}
