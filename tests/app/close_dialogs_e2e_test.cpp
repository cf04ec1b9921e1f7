// Real Quorvel programs through the loopback server, ended by the system (SIGTERM) while a
// dialog that asks on closing is open: the student's quiz question and the teacher's running
// quiz. Each program closes without asking, within 5 s, saves its settings and logs out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kCloseStateWaitMs = 30000;
// What the README promises for the end by the system.
constexpr int kCloseWithinMs = 5000;

// One program driven by a script (the test driver's steps).
class ScriptedCloseClient {
  public:
    ScriptedCloseClient(const std::string& login, const std::string& password, unsigned port,
                        const std::string& script) {
        const auto runtime = home_.Path() / "run";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        const auto scriptPath = home_.Path() / "script.txt";
        std::ofstream(scriptPath) << script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.Path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home_.Path() / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("QUORVEL_TEST_PRINT_STATE", "1");
        env.insert("QUORVEL_TEST_SCRIPT", QString::fromStdString(scriptPath.string()));
        process_.setProcessEnvironment(env);
        process_.start(QString::fromStdString(srvtest::ClientBinary().string()),
                       {QString::fromStdString("127.0.0.1;" + login + ";" + password + ";1;" +
                                               std::to_string(port) + ";")});
    }
    ~ScriptedCloseClient() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool WaitForState(const std::string& text) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseStateWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            output_ += process_.readAllStandardOutput().toStdString();
            if (output_.find(text) != std::string::npos) return true;
            if (process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(200);
        }
        return false;
    }
    // SIGTERM; whether the program ended by itself, with status 0, within kCloseWithinMs.
    bool TerminateWithinLimit() {
        process_.terminate();
        const bool ended = process_.waitForFinished(kCloseWithinMs);
        output_ += process_.readAllStandardOutput().toStdString();
        return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    std::filesystem::path ConfigDir() const { return home_.Path() / "config" / "Quorvel"; }
    const std::string& Output() const { return output_; }

  private:
    testfs::TempDir home_;
    QProcess process_;
    std::string output_;
};

TEST(CloseWithDialogs, SigtermClosesWithTheQuizOpenAndSavesTheSettings) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    ScriptedCloseClient teacher("teacher", "tpw", server.TcpPort(),
                                "wait Student One\n"
                                "command 32824\n"
                                "type CQuizTeacherDlg Which letter comes first?\n"
                                "tab Control\n"
                                "click CQuizTeacherDlg Start\n"
                                "waitnot Student One\n");
    ScriptedCloseClient student("s1", "p1", server.TcpPort(), "shown CQuizStudentDlg\n");
    ASSERT_TRUE(student.WaitForState("state: script done")) << student.Output();

    // The question is open and unanswered: its close would ask whether to waive.
    EXPECT_TRUE(student.TerminateWithinLimit()) << student.Output();
    EXPECT_TRUE(std::filesystem::exists(student.ConfigDir() / "KvClt.dat"));
    EXPECT_TRUE(std::filesystem::exists(student.ConfigDir() / "s1.dat"));
    // It logged out: the teacher saw the student leave.
    ASSERT_TRUE(teacher.WaitForState("state: script done")) << teacher.Output();

    // The teacher's quiz still runs: its close would ask whether to stop the test.
    EXPECT_TRUE(teacher.TerminateWithinLimit()) << teacher.Output();
    EXPECT_TRUE(std::filesystem::exists(teacher.ConfigDir() / "KvClt.dat"));
    EXPECT_TRUE(std::filesystem::exists(teacher.ConfigDir() / "teacher.dat"));
}

}  // namespace
