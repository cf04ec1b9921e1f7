// End to end: a teacher client records a lesson (a drawing and a chat line) through the
// loopback server; QvPlayer plays the file and its picture shows both. QvPlayer shows a
// recorded screen annotation over the screen picture, and saves its settings when the system
// ends it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "e2e_fixture.h"
#include "platform/IniFile.h"
#include "player_fixture.h"
#include "recording/CRawFile.h"
#include "recording/CourseFileReader.h"
#include "screen/ScreenPenCommand.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kWaitMs = 60000;

std::filesystem::path BinDir() {
    return std::filesystem::path(srvtest::ServerProcess::Binary()).parent_path();
}

// Where the pictures go: QV_SHOT_DIR when set (to look at them), else the test's folder.
std::filesystem::path ShotDir(const testfs::TempDir& dir) {
    const char* keep = std::getenv("QV_SHOT_DIR");
    std::filesystem::path shots = keep ? std::filesystem::path(keep) : dir.Path() / "shots";
    std::filesystem::create_directories(shots);
    return shots;
}

TEST(PlayerEndToEnd, ATeachersRecordedLessonPlaysWithItsDrawingAndChat) {
    const auto client = BinDir() / "Quorvel";
    const auto player = BinDir() / "QvPlayer";
    if (!std::filesystem::exists(client) || !std::filesystem::exists(player))
        GTEST_SKIP() << "Quorvel or QvPlayer not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    testfs::TempDir dir;
    const auto shots = ShotDir(dir);
    const auto lesson = dir.Path() / "Lessons" / "Lesson One.kvc";
    std::filesystem::create_directories(lesson.parent_path());

    // The teacher records: a red rectangle after about half a second, a chat line a second
    // later, then the recording stops.
    const std::string teacherScript =
        "wait Members: Teacher T\n"
        "answer-file " +
        lesson.string() +
        "\n"
        "command 32790\n"
        "sleep 500\n"
        "draw 120 100 520 340\n"
        "sleep 1000\n"
        "chat Hello class, this is lesson one\n"
        "sleep 1000\n"
        "command 32790\n"
        "sleep 300\n";
    {
        e2e::Program teacher(e2e::Built(
            client, {e2e::LoginLine("teacher", "tpw", server.TcpPort())}, teacherScript));
        ASSERT_TRUE(teacher.WaitForStep("state: script done", kWaitMs))
            << teacher.Output() << " exit " << teacher.WaitForExit(kWaitMs);
    }

    // The file holds the stroke and the line.
    CRawFile file;
    ASSERT_TRUE(file.Open(lesson, CRawFile::kGenericRead));
    const course::FileCheck check = course::CheckCourseFile(file);
    EXPECT_TRUE(check.error.empty()) << check.error;
    EXPECT_TRUE(check.startsWithLength);
    EXPECT_GE(check.recordsByType.count(course::kTagEWBR), 1u);
    EXPECT_GE(check.recordsByType.count(course::kTagTEXT), 1u);
    file.Close();

    // The player plays it: the chat line arrives at its time, with the drawing on the board.
    const auto shot = shots / "player_lesson.png";
    const std::string playerScript =
        "playing\n"
        "pane whiteboard\n"
        "text Hello class, this is lesson one\n"
        "sleep 300\n"
        "shot " +
        shot.string() +
        "\n"
        "quit\n";
    const auto started = std::chrono::steady_clock::now();
    e2e::Program qvplayer(e2e::Built(player, {lesson.string()}, playerScript));
    ASSERT_TRUE(qvplayer.WaitForStep("script done", kWaitMs)) << qvplayer.Output();
    EXPECT_EQ(qvplayer.WaitForExit(kWaitMs), 0) << qvplayer.Output();
    // The line came at its time, not at once (about 1.5 s into the lesson).
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));

    const QImage picture(QString::fromStdString(shot.string()));
    ASSERT_FALSE(picture.isNull());
    int red = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) ++red;
        }
    EXPECT_GT(red, 100) << "the rectangle is not in the picture";
}

}  // namespace

namespace {

int CountPixels(const QImage& picture, const std::function<bool(QRgb)>& match) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (match(picture.pixel(x, y))) ++n;
    return n;
}

TEST(PlayerEndToEnd, ARecordedScreenAnnotationIsShownOverTheScreen) {
    const auto player = BinDir() / "QvPlayer";
    if (!std::filesystem::exists(player)) GTEST_SKIP() << "QvPlayer not built";
    testfs::TempDir dir;
    const auto shots = ShotDir(dir);
    // A green screen picture, then the teacher's pen: the board opens and a blue filled
    // rectangle is drawn over the picture; a chat line later keeps the lesson playing.
    screenpen::PenSettings pen;
    pen.tool = screenpen::kToolFilledRect;
    pen.pen = 0xFF0000;  // blue (0x00BBGGRR)
    const pltest::Bytes opened = screenpen::EncodeBoardOp(screenpen::kOpOpened);
    const pltest::Bytes square = screenpen::EncodeShape(pen, {60, 40}, {260, 200});
    const auto lesson = dir.Path() / "Annotated lesson.kvc";
    pltest::WriteBytes(
        lesson,
        pltest::BuildCourse(
            20000, {{0, course::kTagSCRN, pltest::ScreenFrame(320, 240, 0, 0, 320, 240, 0, 160, 0)},
                    {300, course::kTagSEWB, opened},
                    {400, course::kTagSEWB, square},
                    {19000, course::kTagTEXT, pltest::Payload(course::kTagTEXT, 1)}}));

    const auto shot = shots / "player_annotation.png";
    e2e::Program qvplayer(e2e::Built(
        player, {lesson.string()},
        "playing\npane screen\nannotation 2\nsleep 300\nshot " + shot.string() + "\nquit\n"));
    ASSERT_TRUE(qvplayer.WaitForStep("script done", kWaitMs)) << qvplayer.Output();
    EXPECT_EQ(qvplayer.WaitForExit(kWaitMs), 0) << qvplayer.Output();

    const QImage picture(QString::fromStdString(shot.string()));
    ASSERT_FALSE(picture.isNull());
    const int blue = CountPixels(
        picture, [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; });
    const int green = CountPixels(picture, [](QRgb p) {
        return qGreen(p) > 130 && qGreen(p) < 190 && qRed(p) < 40 && qBlue(p) < 40;
    });
    // The rectangle (200 x 160) over the picture (320 x 240), shown 1:1.
    EXPECT_GT(blue, 200 * 160 * 9 / 10) << "the annotation is not shown";
    EXPECT_GT(green, (320 * 240 - 200 * 160) * 8 / 10) << "the screen picture is not shown";
}

TEST(PlayerEndToEnd, EndedByTheSystemItSavesItsSettingsAsOnExit) {
    const auto player = BinDir() / "QvPlayer";
    if (!std::filesystem::exists(player)) GTEST_SKIP() << "QvPlayer not built";
    testfs::TempDir dir;
    e2e::Program qvplayer(e2e::Built(player, {}, "sleep 200\n"));
    ASSERT_TRUE(qvplayer.WaitForStep("script done", kWaitMs)) << qvplayer.Output();
    auto findIni = [&] {
        std::filesystem::path found;
        if (!std::filesystem::exists((qvplayer.Home() / "config"))) return found;
        for (const auto& e :
             std::filesystem::recursive_directory_iterator((qvplayer.Home() / "config")))
            if (e.path().filename() == "Player.ini") found = e.path();
        return found;
    };
    EXPECT_TRUE(findIni().empty()) << "Player.ini is written only as the player ends";

    EXPECT_TRUE(qvplayer.Terminate(kWaitMs)) << qvplayer.Output();
    EXPECT_EQ(qvplayer.ExitCode(), 0) << qvplayer.Output();
    const std::filesystem::path ini = findIni();
    ASSERT_FALSE(ini.empty()) << "no Player.ini after SIGTERM";
    IniFile file(ini);
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.GetString("NetWork", "MTPIP"), "238.221.204.8");
    EXPECT_EQ(file.GetString("NetWork", "MTPPort"), "13112");
    EXPECT_EQ(file.GetString("Format", "SeekTemp"), "5");
    // The bar layout is kept beside it, as the window's close keeps it.
    EXPECT_TRUE(std::filesystem::exists(ini.parent_path() / "PlayerDefault.knc"));
}

}  // namespace
