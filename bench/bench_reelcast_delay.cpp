// links: QvReelcast BmNet Qt6::Widgets
// sources: tests/reelcast/media_fixture.cpp tests/common/server_fixture.cpp
// A teacher's media broadcast reaches a student through
// qv-testserver (real Quorvel programs on loopback, the programs beside this one): each picture's
// stream time and the moment it is shown are printed by both programs, and the same picture's two
// moments give the delay (target: p95 at most 1.5 s), printed beside the play time of one
// 153600-byte chunk of this file measured in the same run (the pace the sender feeds at). Also the
// student's CPU for the 1.5 Mbit/s MPEG-1 stream beside the teacher's, who decodes the same stream
// and sends it.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media_fixture.h"
#include "server_fixture.h"

namespace {

// A private folder for the run, removed at the end.
class Scratch {
  public:
    Scratch() {
        char pattern[] = "/tmp/qv-reelcast-delay-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

constexpr double kFilmSeconds = 70;
constexpr double kMeasureSeconds = 45;

class Program {
  public:
    // settings: the test driver's, beside the picture times every program prints.
    Program(const std::string& login, const std::string& password, unsigned port,
            const std::string& settings) {
        const auto runtime = home_.Path() / "run";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        std::ofstream(home_.Path() / ".asoundrc") << "pcm.!default { type null }\n";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", QString::fromStdString(home_.Path().string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.Path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home_.Path() / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        std::ofstream(home_.Path() / "script.txt") << "set reelcast-times\n" << settings;
        env.insert("QUORVEL_TEST_SCRIPT",
                   QString::fromStdString((home_.Path() / "script.txt").string()));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        const auto binary =
            std::filesystem::path(srvtest::ServerProcess::Binary()).parent_path() / "Quorvel";
        process_.start(QString::fromStdString(binary.string()),
                       {QString::fromStdString("127.0.0.1;" + login + ";" + password + ";1;" +
                                               std::to_string(port) + ";")});
    }
    ~Program() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    void Read() {
        process_.waitForReadyRead(20);
        output_ += process_.readAll().toStdString();
    }
    bool Has(const std::string& text) {
        Read();
        return output_.find(text) != std::string::npos;
    }
    // The pictures shown: stream time (ms) -> steady-clock nanoseconds, the first showing.
    std::map<long, long long> Pictures() {
        Read();
        std::map<long, long long> out;
        std::istringstream in(output_);
        std::string line;
        const std::regex re("reelcast: picture ([-0-9.]+) at (\\d+)");
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, re))
                out.emplace(std::lround(std::stod(m[1]) * 1000), std::stoll(m[2]));
        return out;
    }
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(process_.processId()) + "/stat");
        std::string s((std::istreambuf_iterator<char>(stat)), {});
        const auto close = s.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream rest(s.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoll(field);
            if (i == 15) stime = std::stoll(field);
        }
        return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
    }

  private:
    Scratch home_;
    QProcess process_;
    std::string output_;
};

bool WaitUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Scratch scratch;
    const auto film = scratch.Path() / "film.mpg";
    if (!mediatest::WriteMpeg(film, kFilmSeconds, 1'370'000)) return 1;
    const double bitsPerSecond = std::filesystem::file_size(film) * 8.0 / kFilmSeconds;
    srvtest::ServerProcess server;
    if (!server.Start(srvtest::TestConfig())) {
        std::printf("qv-testserver did not start\n");
        return 1;
    }
    Program student("s1", "p1", server.TcpPort(), "");
    if (!WaitUntil([&] { return student.Has("Student One"); }, 30000)) {
        std::printf("the student did not log in\n");
        return 1;
    }
    Program teacher("teacher", "tpw", server.TcpPort(),
                    "set reelcast-file " + film.string() + ":1\n");
    if (!WaitUntil([&] { return student.Pictures().size() > 10; }, 40000)) {
        std::printf("the student shows nothing\n");
        return 1;
    }
    // A second student comes in while the film plays: he starts at a head repeat.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    Program late("s2", "p2", server.TcpPort(), {});
    if (!WaitUntil([&] { return late.Pictures().size() > 10; }, 40000)) {
        std::printf("the late student shows nothing\n");
        return 1;
    }
    const double studentCpu0 = student.CpuSeconds(), teacherCpu0 = teacher.CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(kMeasureSeconds)) {
        student.Read();
        late.Read();
        teacher.Read();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double studentCpu = (student.CpuSeconds() - studentCpu0) / wall * 100;
    const double teacherCpu = (teacher.CpuSeconds() - teacherCpu0) / wall * 100;
    const auto sent = teacher.Pictures();
    std::printf("stream: %.2f Mbit/s MPEG-1\n", bitsPerSecond / 1e6);
    const double chunkSeconds = 153600 * 8.0 / bitsPerSecond;
    for (auto [name, who] : {std::pair{"from the start", &student}, std::pair{"late", &late}}) {
        std::vector<double> delays;
        for (const auto& [pts, at] : who->Pictures()) {
            const auto it = sent.find(pts);
            if (it != sent.end()) delays.push_back((at - it->second) / 1e9);
        }
        std::printf(
            "teacher picture -> student picture (%s, %zu pictures): p50 %.3f s, p95 "
            "%.3f s, max %.3f s (reference, the play time of one 153600-byte chunk of this file: "
            "%.3f s) (target p95 <= 1.5 s)\n",
            name, delays.size(), Percentile(delays, 0.5), Percentile(delays, 0.95),
            Percentile(delays, 1.0), chunkSeconds);
    }
    std::printf(
        "student CPU for the stream: %.1f %% of one core (reference, the teacher's, who decodes "
        "and sends the same stream: %.1f %%) (no target)\n",
        studentCpu, teacherCpu);
    return 0;
}
