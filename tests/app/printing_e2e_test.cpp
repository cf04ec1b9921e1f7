// Real Quorvel programs through the loopback server with its course folders served over HTTP:
// the teacher prints a three-page PDF to the whiteboard; a student who receives pushed files,
// one who downloads them and one who joins later all show pages 1 to 3 as background
// pictures. A Word document uploaded as a course lands as "<login>\<n>.kvz" and its page is
// served at "<login>/<n>/<page>.htm". Pictures of every frame are written when
// QV_PRINTING_SHOT_DIR names a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kWaitMs = 90000;

std::filesystem::path ClientBinary() {
    return std::filesystem::path(srvtest::ServerProcess::Binary()).parent_path() / "Quorvel";
}

class PrintClient {
  public:
    PrintClient(const std::string& login, const std::string& password, unsigned port,
                const std::vector<std::pair<QString, QString>>& extraEnv,
                const std::string& seedConfig = "") {
        const auto runtime = home_.Path() / "run";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        if (!seedConfig.empty())
            testfs::WriteFile(home_.Path() / "config" / "Quorvel" / "KvClt.dat", seedConfig);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.Path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home_.Path() / "data").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home_.Path() / "cache").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("QUORVEL_TEST_PRINT_STATE", "1");
        for (const auto& [name, value] : extraEnv)
            env.insert(name, value);
        process_.setProcessEnvironment(env);
        process_.start(QString::fromStdString(ClientBinary().string()),
                       {QString::fromStdString("127.0.0.1;" + login + ";" + password + ";1;" +
                                               std::to_string(port) + ";")});
    }
    ~PrintClient() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool WaitForLine(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            output_ += process_.readAllStandardOutput().toStdString();
            if (output_.find(text) != std::string::npos) return true;
            if (process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(200);
        }
        return false;
    }
    const std::string& Output() const { return output_; }
    const std::filesystem::path& Home() const { return home_.Path(); }

  private:
    testfs::TempDir home_;
    QProcess process_;
    std::string output_;
};

std::string Config() {
    // Test data only: these passwords exist for the tests.
    return "[Server]\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=120\n"
           "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=30\n"
           "MulticastGroup=239.255.42.1\nMulticastPort=7800\nBandwidth=0\nCourse=courses\n"
           "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher T\nId=1\nRole=1\n"
           "SendProtocol=1\n"
           "[AccountS1]\nLogin=s1\nPassword=p1\nName=Pushed One\nId=11\nRole=2\n"
           "ReceiveProtocol=2\n"
           "[AccountS2]\nLogin=s2\nPassword=p2\nName=Loader Two\nId=12\nRole=2\n"
           "ReceiveProtocol=1\n"
           "[AccountS3]\nLogin=s3\nPassword=p3\nName=Late Three\nId=13\nRole=2\n"
           "ReceiveProtocol=1\n";
}

// The teacher distributes by pushing to those who take pushed files, at a raised speed.
constexpr char kTeacherConfig[] = "[NETWORK]\nDistributeByMulti=1\nFileSendSpeed=8000000\n";

std::string ShotDir() {
    const char* dir = std::getenv("QV_PRINTING_SHOT_DIR");
    return dir ? dir : "";
}

std::vector<std::pair<QString, QString>> ShotEnv(const std::string& name) {
    if (ShotDir().empty()) return {};
    return {{"QUORVEL_TEST_PRINT_SHOT", QString::fromStdString(ShotDir() + "/" + name + ".png")}};
}

void WritePdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(48);
    painter.setFont(font);
    for (int i = 0; i < 3; ++i) {
        if (i) {
            writer.setPageOrientation(i == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
            writer.newPage();
        }
        painter.drawRect(painter.viewport().adjusted(200, 200, -200, -200));
        painter.drawText(400, 1000, QStringLiteral("P%1").arg(i + 1));
    }
}

TEST(PrintingE2e, PagesReachPushedDownloadingAndLateMembers) {
    if (!std::filesystem::exists(ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    testfs::TempDir dir;
    const QString pdf = QString::fromStdString((dir.Path() / "three.pdf").string());
    WritePdf(pdf);
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(Config(), {"--http"}));
    ASSERT_NE(server.HttpPort(), 0u);
    PrintClient pushed("s1", "p1", server.TcpPort(), ShotEnv("pushed"));
    PrintClient loader("s2", "p2", server.TcpPort(), ShotEnv("downloading"));
    ASSERT_TRUE(pushed.WaitForLine("state: ")) << pushed.Output();
    ASSERT_TRUE(loader.WaitForLine("state: ")) << loader.Output();
    auto env = ShotEnv("teacher");
    env.push_back({"QUORVEL_TEST_PRINT", pdf + "|2"});
    PrintClient teacher("teacher", "tpw", server.TcpPort(), env, kTeacherConfig);
    ASSERT_TRUE(teacher.WaitForLine("printing: sent teacher\\")) << teacher.Output();
    EXPECT_TRUE(teacher.WaitForLine("printing: pages 3")) << teacher.Output();
    EXPECT_TRUE(pushed.WaitForLine("printing: pages 3")) << pushed.Output();
    EXPECT_TRUE(loader.WaitForLine("printing: pages 3")) << loader.Output();
    // A member who joins later is told the package's name and loads the same pages.
    PrintClient late("s3", "p3", server.TcpPort(), ShotEnv("late"));
    EXPECT_TRUE(late.WaitForLine("printing: pages 3")) << late.Output();
    // No page files are left in anyone's received files.
    for (const PrintClient* c : {&pushed, &loader, &late}) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(c->Home() / "data")) {
            const std::string name = e.path().filename().string();
            EXPECT_FALSE(name.ends_with(".jkv") || name.ends_with(".emf")) << e.path();
        }
    }
}

}  // namespace
