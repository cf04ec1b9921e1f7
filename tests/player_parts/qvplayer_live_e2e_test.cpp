// End to end with the real programs: qv-testserver announces its classroom, a real teacher
// program draws on its whiteboard, and QvPlayer searches, picks the announced class and shows
// the teacher's strokes and camera live; its picture is kept (QV_SHOT_DIR) to be looked at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "e2e_fixture.h"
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
    const std::string config = livetest::ConfigOnGroup(RandomGroup(), RandomPort());
    ASSERT_FALSE(config.empty());
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(config, {"--announce", searchGroup + ":" + std::to_string(searchPort),
                                      "--announce-ms", "500"}));

    testfs::TempDir dir;
    const auto shot = KeptShotDir(dir) / "qvplayer_live_class.png";
    // The player searches on the server's group, through 127.0.0.1.
    e2e::Start playerStart = e2e::Built(player, {},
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
    playerStart.homeFiles = {
        {"config/Quorvel/Player.ini", "[NetWork]\nMTPIP=" + searchGroup + "\nMTPPort=" +
                                          std::to_string(searchPort) + "\nBindIP=127.0.0.1\n"}};
    e2e::Program qvplayer(playerStart);

    // The teacher keeps drawing (an envelope of strokes), so the player sees strokes made after
    // it joined however long its start takes.
    std::string teacherScript = "wait Members: Teacher T\ncommand 32776\n";
    const char* strokes[] = {"100 100 500 100", "500 100 500 350", "500 350 100 350",
                             "100 350 100 100", "100 100 300 230", "300 230 500 100"};
    for (int round = 0; round < 6; ++round)
        for (const char* s : strokes)
            teacherScript += std::string("drag ") + s + "\nsleep 300\n";
    // A student in the class: the teacher casts his (synthetic) camera once someone is in.
    srvtest::Member student;
    ASSERT_TRUE(student.Connect(server.TcpPort()));
    ASSERT_EQ(0, student.Login({"s1", "p1"}));
    ASSERT_TRUE(student.Enter(srvtest::kClassroomId));
    e2e::Start teacherStart =
        e2e::Built(client, {e2e::LoginLine("teacher", "tpw", server.TcpPort())},
                   e2e::Settings({{"cast-video", "1"}}) + teacherScript);
    teacherStart.env.emplace_back("QV_CAMERA", "pattern");
    e2e::Program teacher(teacherStart);

    ASSERT_TRUE(qvplayer.WaitForStep("script done", kWaitMs)) << qvplayer.Output() << "\nteacher:\n"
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
    const std::string config = livetest::ConfigOnGroup(classGroup, classPort);
    ASSERT_FALSE(config.empty());
    srvtest::ServerProcess server;
    ASSERT_TRUE(
        server.Start(config, {"--announce", RandomGroup() + ":" + std::to_string(RandomPort())}));
    testfs::TempDir dir;
    e2e::Start playerStart =
        e2e::Built(player, {"xxxxx;" + classGroup + ";" + std::to_string(classPort)},
                   "receiving\nboard 2\nquit\n");
    playerStart.homeFiles = {{"config/Quorvel/Player.ini", "[NetWork]\nBindIP=127.0.0.1\n"}};
    e2e::Program qvplayer(playerStart);
    std::string teacherScript = "wait Members: Teacher T\ncommand 32776\n";
    for (int i = 0; i < 30; ++i)
        teacherScript += "drag " + std::to_string(50 + 10 * i) + " 60 " +
                         std::to_string(50 + 10 * i) + " 300\nsleep 300\n";
    e2e::Program teacher(
        e2e::Built(client, {e2e::LoginLine("teacher", "tpw", server.TcpPort())}, teacherScript));
    ASSERT_TRUE(qvplayer.WaitForStep("script done", kWaitMs)) << qvplayer.Output() << "\nteacher:\n"
                                                              << teacher.Output();
}
