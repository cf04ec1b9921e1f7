// A real Quorvel student, headless, watches the teacher's screen through the loopback server:
// pen commands another student sends to the class change nothing on the student's board,
// the teacher's are drawn.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "e2e_fixture.h"
#include "frame_world_fixture.h"
#include "screen/ScreenMessages.h"
#include "screen/ScreenPenCommand.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kPenWaitMs = 20000;
constexpr DWORD kWholeClass = 0xFFFFFFFD;

// The student's program, without a display, its screen page kept as pictures.
e2e::Start Student(unsigned port) {
    e2e::Start start = e2e::Member("s1", "p1", port, e2e::Settings({{"screen-shot", "{shots}"}}));
    start.unset = {"DISPLAY"};
    start.mergeErrors = true;
    return start;
}

// A 2 x 2 frame of one colour in a 4 x 4 area.
srvtest::Bytes Pen(DWORD sender, const std::vector<BYTE>& command) {
    return srvtest::Relay(3, kWholeClass, sender, screen::kAnnotationWord, sender,
                          srvtest::Bytes(command.begin(), command.end()));
}

TEST(ScreenPenForged, AnotherStudentsPenCommandsAreDroppedTheTeachersDrawn) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    srvtest::Member teacher;
    ASSERT_TRUE(teacher.Connect(server.TcpPort()));
    ASSERT_EQ(0, teacher.Login(srvtest::LoginFields("teacher", "tpw")));
    ASSERT_TRUE(teacher.Enter(srvtest::kClassroomId));
    srvtest::Member other;
    ASSERT_TRUE(other.Connect(server.TcpPort()));
    ASSERT_EQ(0, other.Login(srvtest::LoginFields("s2", "p2")));
    ASSERT_TRUE(other.Enter(srvtest::kClassroomId));

    e2e::Program s1(Student(server.TcpPort()));
    ASSERT_TRUE(
        s1.WaitForMatch("Classroom 1 \\| Members: .*Teacher T.*Student Two", nullptr, kPenWaitMs))
        << s1.Output();
    // The teacher's screen: the student's page shows it.
    ASSERT_TRUE(teacher.Send(srvtest::Relay(3, kWholeClass, srvtest::kTeacherId, screen::kFrameWord,
                                            srvtest::kTeacherId, frametest::SmallFrame(0xC0))));
    ASSERT_TRUE(s1.WaitForMatch("screen: page=[0-9]+ size=4x4 frames=1", nullptr, kPenWaitMs))
        << s1.Output();

    // The other student opens a board, blackens it, draws and closes it.
    screenpen::PenSettings s;
    s.tool = screenpen::kToolFilledRect;
    s.pen = 0xFF0000;  // blue
    s.width = 1;
    // The box from (2, 2) to (4, 4): its right and bottom edge left out, pixels 2 and 3.
    const std::vector<BYTE> square = screenpen::EncodeShape(s, {2, 2}, {4, 4});
    const std::vector<std::vector<BYTE>> forged = {
        screenpen::EncodeBoardOp(screenpen::kOpOpened),
        screenpen::EncodeBoardOp(screenpen::kOpBlackBoard), square,
        screenpen::EncodeBoardOp(screenpen::kOpClosed)};
    for (const auto& c : forged)
        ASSERT_TRUE(other.Send(Pen(srvtest::kStudent2Id, c)));
    // Relayed to the class (the teacher got them too, so the student's link has them queued).
    for (std::size_t i = 0; i < forged.size(); ++i)
        ASSERT_TRUE(teacher.inbox().Take(
            [](const srvtest::Bytes& m) {
                return m.size() > 20 && srvtest::Get32(m, 12) == screen::kAnnotationWord &&
                       srvtest::Get32(m, 8) == srvtest::kStudent2Id;
            },
            nullptr, kPenWaitMs));

    // The teacher's board and square come after them: exactly two commands are drawn.
    ASSERT_TRUE(
        teacher.Send(Pen(srvtest::kTeacherId, screenpen::EncodeBoardOp(screenpen::kOpOpened))));
    ASSERT_TRUE(teacher.Send(Pen(srvtest::kTeacherId, square)));
    ASSERT_TRUE(s1.WaitFor("screen: board=2 shown=1", kPenWaitMs)) << s1.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(std::regex_search(s1.Output(), std::regex("screen: board=([3-9]|[1-9][0-9])")))
        << s1.Output();
    const QImage board((s1.ShotDir() / "board.png").c_str());
    ASSERT_EQ(board.size(), QSize(4, 4));
    EXPECT_EQ(board.pixel(3, 3), qRgb(0, 0, 0xFF)) << "the teacher's square";
    EXPECT_EQ(board.pixel(1, 1), qRgb(0xC0, 0, 0)) << "the picture, not a black board";
}

}  // namespace
