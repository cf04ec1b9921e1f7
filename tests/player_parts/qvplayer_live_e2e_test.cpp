// End to end with the real programs: qv-testserver announces its classroom, a real teacher
// program draws on its whiteboard, and QvPlayer searches, picks the announced class and shows
// the teacher's strokes and camera live; its picture is kept (QV_SHOT_DIR) to be looked at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "live_fixture.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kWaitMs = 90000;

std::filesystem::path BinDir() {
    return std::filesystem::path(srvtest::ServerProcess::Binary()).parent_path();
}

using livetest::RandomGroup;
using livetest::RandomPort;

// One program with the given home, headless unless QV_CLIENT_PLATFORM says otherwise.
class Program {
  public:
    Program(const std::filesystem::path& home, const std::filesystem::path& binary,
            const QStringList& args, const std::vector<std::pair<QString, QString>>& extraEnv) {
        const auto runtime = home / "run";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const char* platform = std::getenv("QV_CLIENT_PLATFORM");
        env.insert("QT_QPA_PLATFORM", platform ? platform : "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("QUORVEL_TEST_PRINT_STATE", "1");
        for (const auto& [name, value] : extraEnv)
            env.insert(name, value);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QString::fromStdString(binary.string()), args);
    }
    ~Program() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool WaitForOutput(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            output_ += process_.readAll().toStdString();
            if (output_.find(text) != std::string::npos) return true;
            if (output_.find("script failed") != std::string::npos) return false;
            if (process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(200);
        }
        return false;
    }
    const std::string& Output() {
        process_.waitForReadyRead(200);
        output_ += process_.readAll().toStdString();
        return output_;
    }

  private:
    QProcess process_;
    std::string output_;
};

std::filesystem::path KeptShotDir(const testfs::TempDir& dir) {
    const char* keep = std::getenv("QV_SHOT_DIR");
    std::filesystem::path shots = keep ? std::filesystem::path(keep) : dir.Path() / "shots";
    std::filesystem::create_directories(shots);
    return shots;
}

}  // namespace

TEST(QvPlayerLiveEndToEnd, SearchesPicksTheAnnouncedClassAndShowsTheTeachersDrawingAndVideo) {
    const auto client = BinDir() / "Quorvel";
    const auto player = BinDir() / "QvPlayer";
    if (!std::filesystem::exists(client) || !std::filesystem::exists(player))
        GTEST_SKIP() << "Quorvel or QvPlayer not built";
    const std::string searchGroup = RandomGroup();
    const unsigned searchPort = RandomPort();
    std::string config = srvtest::TestConfig();
    const std::string fixed = "MulticastGroup=239.255.42.1\nMulticastPort=7800\n";
    const auto at = config.find(fixed);
    ASSERT_NE(at, std::string::npos);
    config.replace(at, fixed.size(),
                   "MulticastGroup=" + RandomGroup() +
                       "\nMulticastPort=" + std::to_string(RandomPort()) + "\n");
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(config, {"--announce", searchGroup + ":" + std::to_string(searchPort),
                                      "--announce-ms", "500"}));

    testfs::TempDir dir;
    const auto shot = KeptShotDir(dir) / "qvplayer_live_class.png";
    // The player searches on the server's group, through 127.0.0.1.
    const auto playerHome = dir.Path() / "player";
    testfs::WriteFile(playerHome / "config" / "Quorvel" / "Player.ini",
                      "[NetWork]\nMTPIP=" + searchGroup +
                          "\nMTPPort=" + std::to_string(searchPort) + "\nBindIP=127.0.0.1\n");
    testfs::WriteFile(dir.Path() / "player.txt",
                      "command 32794\n"
                      "pick Room One\n"
                      "receiving\n"
                      "board 3\n"
                      "video 0\n"
                      "sleep 500\n"
                      "shot " +
                          shot.string() +
                          "\n"
                          "quit\n");
    Program qvplayer(
        playerHome, player, {},
        {{"QVPLAYER_TEST_SCRIPT", QString::fromStdString((dir.Path() / "player.txt").string())}});

    // The teacher keeps drawing (an envelope of strokes), so the player sees strokes made after
    // it joined however long its start takes.
    std::string teacherScript = "wait Members: Teacher T\ncommand 32776\n";
    const char* strokes[] = {"100 100 500 100", "500 100 500 350", "500 350 100 350",
                             "100 350 100 100", "100 100 300 230", "300 230 500 100"};
    for (int round = 0; round < 6; ++round)
        for (const char* s : strokes)
            teacherScript += std::string("drag ") + s + "\nsleep 300\n";
    testfs::WriteFile(dir.Path() / "teacher.txt", teacherScript);
    // A student in the class: the teacher casts his (synthetic) camera once someone is in.
    srvtest::Member student;
    ASSERT_TRUE(student.Connect(server.TcpPort()));
    ASSERT_EQ(0, student.Login({"s1", "p1"}));
    ASSERT_TRUE(student.Enter(srvtest::kClassroomId));
    Program teacher(
        dir.Path() / "teacher", client,
        {QString::fromStdString("127.0.0.1;teacher;tpw;1;" + std::to_string(server.TcpPort()) +
                                ";")},
        {{"QUORVEL_TEST_SCRIPT", QString::fromStdString((dir.Path() / "teacher.txt").string())},
         {"QUORVEL_TEST_CAST_VIDEO", "1"},
         {"QV_CAMERA", "pattern"}});

    ASSERT_TRUE(qvplayer.WaitForOutput("script done")) << qvplayer.Output() << "\nteacher:\n"
                                                       << teacher.Output();
    const QImage picture(QString::fromStdString(shot.string()));
    ASSERT_FALSE(picture.isNull());
    int inked = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QRgb c = picture.pixel(x, y);
            if (qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60) ++inked;
        }
    EXPECT_GT(inked, 100) << "the teacher's strokes on the player's board";
}

// The command line "xxxxx;GROUP;PORT" joins the class at once, without searching.
TEST(QvPlayerLiveEndToEnd, TheCommandLineJoinsTheClassGroupAtOnce) {
    const auto client = BinDir() / "Quorvel";
    const auto player = BinDir() / "QvPlayer";
    if (!std::filesystem::exists(client) || !std::filesystem::exists(player))
        GTEST_SKIP() << "Quorvel or QvPlayer not built";
    const std::string classGroup = RandomGroup();
    const unsigned classPort = RandomPort();
    std::string config = srvtest::TestConfig();
    const std::string fixed = "MulticastGroup=239.255.42.1\nMulticastPort=7800\n";
    const auto at = config.find(fixed);
    ASSERT_NE(at, std::string::npos);
    config.replace(
        at, fixed.size(),
        "MulticastGroup=" + classGroup + "\nMulticastPort=" + std::to_string(classPort) + "\n");
    srvtest::ServerProcess server;
    ASSERT_TRUE(
        server.Start(config, {"--announce", RandomGroup() + ":" + std::to_string(RandomPort())}));
    testfs::TempDir dir;
    const auto playerHome = dir.Path() / "player";
    testfs::WriteFile(playerHome / "config" / "Quorvel" / "Player.ini",
                      "[NetWork]\nBindIP=127.0.0.1\n");
    testfs::WriteFile(dir.Path() / "player.txt", "receiving\nboard 2\nquit\n");
    Program qvplayer(
        playerHome, player,
        {QString::fromStdString("xxxxx;" + classGroup + ";" + std::to_string(classPort))},
        {{"QVPLAYER_TEST_SCRIPT", QString::fromStdString((dir.Path() / "player.txt").string())}});
    std::string teacherScript = "wait Members: Teacher T\ncommand 32776\n";
    for (int i = 0; i < 30; ++i)
        teacherScript += "drag " + std::to_string(50 + 10 * i) + " 60 " +
                         std::to_string(50 + 10 * i) + " 300\nsleep 300\n";
    testfs::WriteFile(dir.Path() / "teacher.txt", teacherScript);
    Program teacher(
        dir.Path() / "teacher", client,
        {QString::fromStdString("127.0.0.1;teacher;tpw;1;" + std::to_string(server.TcpPort()) +
                                ";")},
        {{"QUORVEL_TEST_SCRIPT", QString::fromStdString((dir.Path() / "teacher.txt").string())}});
    ASSERT_TRUE(qvplayer.WaitForOutput("script done")) << qvplayer.Output() << "\nteacher:\n"
                                                       << teacher.Output();
}
