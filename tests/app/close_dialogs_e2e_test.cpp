// Real Quorvel programs through the loopback server, ended by the system (SIGTERM) while a
// dialog that asks on closing is open: the student's quiz question and the teacher's running
// quiz. Each program closes without asking, within 5 s, saves its settings and logs out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_fixture.h"
#include "server_fixture.h"

namespace {

// What the README promises for the end by the system.
constexpr int kCloseWithinMs = 5000;

// SIGTERM; whether the program ended by itself, with status 0, within kCloseWithinMs.
bool TerminateWithinLimit(e2e::Program& program) {
    return program.Terminate(kCloseWithinMs) && program.ExitCode() == 0;
}

TEST(CloseWithDialogs, SigtermClosesWithTheQuizOpenAndSavesTheSettings) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    e2e::Program teacher("teacher", "tpw", server.TcpPort(),
                         "wait Student One\n"
                         "command 32824\n"
                         "type CQuizTeacherDlg Which letter comes first?\n"
                         "tab Control\n"
                         "click CQuizTeacherDlg Start\n"
                         "waitnot Student One\n");
    e2e::Program student("s1", "p1", server.TcpPort(), "shown CQuizStudentDlg\n");
    ASSERT_TRUE(student.WaitFor("state: script done")) << student.Output();

    // The question is open and unanswered: its close would ask whether to waive.
    EXPECT_TRUE(TerminateWithinLimit(student)) << student.Output();
    EXPECT_TRUE(std::filesystem::exists(student.ConfigDir() / "KvClt.dat"));
    EXPECT_TRUE(std::filesystem::exists(student.ConfigDir() / "s1.dat"));
    // It logged out: the teacher saw the student leave.
    ASSERT_TRUE(teacher.WaitFor("state: script done")) << teacher.Output();

    // The teacher's quiz still runs: its close would ask whether to stop the test.
    EXPECT_TRUE(TerminateWithinLimit(teacher)) << teacher.Output();
    EXPECT_TRUE(std::filesystem::exists(teacher.ConfigDir() / "KvClt.dat"));
    EXPECT_TRUE(std::filesystem::exists(teacher.ConfigDir() / "teacher.dat"));
}

}  // namespace
