// links: QvPlatform BmNet
// sources: tests/common/server_fixture.cpp tests/common/temp_dir_fixture.cpp
// Printed pages to the class through qv-testserver (beside this program) with real Quorvel
// programs: the teacher prints the 20-page PDF of bench_printed_pages (made at run time) to two
// members, one who takes pushed files and one who downloads them from the course folder over
// HTTP. The time from the print's start until both show every page, per page:
//   with the send speed raised (64 Mbit/s): target <= 150 ms per page;
//   at the default send speed: target within 1.1 x the upload's own pace, package bytes ÷
//   FileSendSpeed, both of the same run.
// Usage: bench_printed_pages_class [pages (20)]
#include <sys/stat.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_pdf.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRaisedSpeedBps = 64000000;
constexpr int kDefaultSpeedBps = 512000;
constexpr double kRaisedTargetMs = 150.0;
constexpr double kPaceFactor = 1.1;
constexpr int kRunLimitS = 600;

fs::path ClientBinary() {
    return fs::path(srvtest::ServerProcess::Binary()).parent_path() / "Quorvel";
}

std::string Config() {
    return "[Server]\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=600\n"
           "[Classroom1]\nId=1\nName=Print\nTeacher=teacher\nCapacity=30\n"
           "MulticastGroup=239.255.42.1\nMulticastPort=7800\nBandwidth=0\nCourse=courses\n"
           "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher\nId=1\nRole=1\n"
           "SendProtocol=1\n"
           "[AccountS1]\nLogin=s1\nPassword=p1\nName=Pushed\nId=11\nRole=2\nReceiveProtocol=2\n"
           "[AccountS2]\nLogin=s2\nPassword=p2\nName=Loader\nId=12\nRole=2\nReceiveProtocol=1\n";
}

class Program {
  public:
    // script: the test driver's settings and steps.
    Program(const std::string& login, const std::string& password, unsigned port,
            const std::string& script, const std::string& seed) {
        const fs::path runtime = home_.Path() / "run";
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        if (!seed.empty())
            testfs::WriteFile(home_.Path() / "config" / "Quorvel" / "KvClt.dat", seed);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.Path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home_.Path() / "data").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home_.Path() / "cache").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        testfs::WriteFile(home_.Path() / "script.txt", script);
        env.insert("QUORVEL_TEST_SCRIPT",
                   QString::fromStdString((home_.Path() / "script.txt").string()));
        process_.setProcessEnvironment(env);
        process_.start(QString::fromStdString(ClientBinary().string()),
                       {QString::fromStdString("127.0.0.1;" + login + ";" + password + ";1;" +
                                               std::to_string(port) + ";")});
    }
    ~Program() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Reads what is there; the moment a text was first seen.
    void Poll() {
        process_.waitForReadyRead(5);
        output_ += process_.readAllStandardOutput().toStdString();
    }
    bool Seen(const std::string& text, Clock::time_point* when) {
        if (auto it = seen_.find(text); it != seen_.end()) {
            if (when) *when = it->second;
            return true;
        }
        if (output_.find(text) == std::string::npos) return false;
        seen_[text] = Clock::now();
        if (when) *when = seen_[text];
        return true;
    }
    const std::string& Output() const { return output_; }

  private:
    testfs::TempDir home_;
    QProcess process_;
    std::string output_;
    std::map<std::string, Clock::time_point> seen_;
};

struct Result {
    bool ok = false;
    double packedMs = 0;   // from the start until the package is on the server
    double teacherMs = 0;  // ... until the teacher shows the pages
    double totalMs = 0;
    double packageBytes = 0;
};

Result Run(const QString& pdf, int pages, int speedBps) {
    Result r;
    srvtest::ServerProcess server;
    if (!server.Start(Config(), {"--http"})) return r;
    Program pushed("s1", "p1", server.TcpPort(), {}, "");
    Program loader("s2", "p2", server.TcpPort(), {}, "");
    const auto deadline = Clock::now() + std::chrono::seconds(kRunLimitS);
    while (Clock::now() < deadline &&
           !(pushed.Seen("state: ", nullptr) && loader.Seen("state: ", nullptr))) {
        pushed.Poll();
        loader.Poll();
    }
    Program teacher(
        "teacher", "tpw", server.TcpPort(), "set print " + pdf.toStdString() + "|2\n",
        "[NETWORK]\nDistributeByMulti=1\nFileSendSpeed=" + std::to_string(speedBps) + "\n");
    const std::string done = "printing: pages " + std::to_string(pages);
    Clock::time_point start{}, a{}, b{}, sent{}, shown{};
    while (Clock::now() < deadline) {
        teacher.Poll();
        pushed.Poll();
        loader.Poll();
        teacher.Seen("printing: start", &start);
        teacher.Seen("printing: sent", &sent);
        teacher.Seen(done, &shown);
        if (teacher.Seen("printing: start", nullptr) && pushed.Seen(done, &a) &&
            loader.Seen(done, &b))
            break;
    }
    if (!pushed.Seen(done, &a) || !loader.Seen(done, &b) ||
        !teacher.Seen("printing: start", &start)) {
        std::fprintf(stderr, "run at %d bit/s did not finish\n%s\n%s\n%s\n", speedBps,
                     teacher.Output().c_str(), pushed.Output().c_str(), loader.Output().c_str());
        return r;
    }
    const std::string& out = teacher.Output();
    const std::size_t at = out.find("printing: package ");
    if (at != std::string::npos) r.packageBytes = std::atof(out.c_str() + at + 18);
    r.totalMs = std::chrono::duration<double, std::milli>(std::max(a, b) - start).count();
    r.packedMs = std::chrono::duration<double, std::milli>(sent - start).count();
    r.teacherMs = std::chrono::duration<double, std::milli>(shown - start).count();
    r.ok = true;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 20;
    if (!fs::exists(ClientBinary())) {
        std::fprintf(stderr, "Quorvel not built beside this program\n");
        return 1;
    }
    testfs::TempDir dir;
    const QString pdf = QString::fromStdString((dir.Path() / "doc.pdf").string());
    benchrep::WritePdf(pdf, pages);

    const Result raised = Run(pdf, pages, kRaisedSpeedBps);
    const Result plain = Run(pdf, pages, kDefaultSpeedBps);
    if (!raised.ok || !plain.ok) return 1;
    std::printf(
        "printed pages to 2 members (pushed and downloading), %d pages, package %.0f bytes\n",
        pages, raised.packageBytes);
    const double raisedPerPage = raised.totalMs / pages;
    std::printf(
        "  send speed %d bit/s: %.0f ms until both show every page, %.1f ms per page "
        "(target <= %.0f)  %s\n",
        kRaisedSpeedBps, raised.totalMs, raisedPerPage, kRaisedTargetMs,
        raisedPerPage <= kRaisedTargetMs ? "ok" : "OVER");
    const double paceMs = plain.packageBytes * 8.0 * 1000.0 / kDefaultSpeedBps;
    std::printf(
        "  send speed %d bit/s: %.0f ms (%.1f ms per page); the upload's own pace "
        "%.0f ms; ratio %.2f (target <= %.2f)  %s\n",
        kDefaultSpeedBps, plain.totalMs, plain.totalMs / pages, paceMs, plain.totalMs / paceMs,
        kPaceFactor, plain.totalMs <= kPaceFactor * paceMs ? "ok" : "OVER");
    for (const Result* r : {&raised, &plain})
        std::printf("  (start to package on the server %.0f ms, to the teacher's pages %.0f ms)\n",
                    r->packedMs, r->teacherMs);
    return 0;
}
