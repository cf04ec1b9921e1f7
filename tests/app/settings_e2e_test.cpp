// A real Quorvel program changes its member's password on the "Personal attribute" page of the
// system setting sheet through the loopback server; after it quits, the new password logs in
// and the old one is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kSettingsWaitMs = 30000;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SettingsConfig() {
    // Test data only: these passwords exist for the tests.
    return "[Server]\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=120\n"
           "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=30\n"
           "MulticastGroup=239.255.42.1\nMulticastPort=7800\nBandwidth=0\n"
           "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher T\nId=1\nRole=1\n"
           "[AccountS1]\nLogin=s1\nPassword=p1\nName=Student One\nId=11\nRole=2\n";
}

// One run of the program in a home of its own; extra variables on top.
class SettingsClient {
  public:
    SettingsClient(const std::string& password, unsigned port,
                   const std::vector<std::pair<QString, QString>>& extra) {
        const auto runtime = home_.Path() / "run";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.Path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home_.Path() / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("QUORVEL_TEST_PRINT_STATE", "1");
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        process_.setProcessEnvironment(env);
        process_.start(QString::fromStdString(srvtest::ClientBinary().string()),
                       {QString::fromStdString("127.0.0.1;s1;" + password + ";1;" +
                                               std::to_string(port) + ";")});
    }
    ~SettingsClient() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool WaitForLine(const std::string& text) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettingsWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            output_ += process_.readAllStandardOutput().toStdString();
            if (output_.find(text) != std::string::npos) return true;
            if (process_.state() == QProcess::NotRunning) {
                output_ += process_.readAllStandardOutput().toStdString();
                return output_.find(text) != std::string::npos;
            }
            process_.waitForReadyRead(200);
        }
        return false;
    }
    bool Terminate() {
        process_.terminate();
        return process_.waitForFinished(kSettingsWaitMs) &&
               process_.exitStatus() == QProcess::NormalExit;
    }
    const std::string& Output() const { return output_; }
    const testfs::TempDir& Home() const { return home_; }

  private:
    testfs::TempDir home_;
    QProcess process_;
    std::string output_;
};

TEST(SettingsEndToEnd, APasswordChangedOnThePersonalPageLogsInNextTime) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(SettingsConfig()));
    testfs::TempDir scripts;
    const auto script = scripts.Path() / "password.txt";
    std::ofstream(script) << "wait Logged in to\n"
                             "command 32799\n"
                             "tab Personal attribute\n"
                             "field CPSConfig oldPassword p1\n"
                             "field CPSConfig newPassword n3w-pass\n"
                             "field CPSConfig confirmPassword n3w-pass\n"
                             "click CPSConfig Change\n"
                             "click QMessageBox OK\n"
                             "gone QMessageBox\n"
                             "tab Classroom setting\n"
                             "click CPSConfig Loop play course\n"
                             "click CPSConfig Proportional\n"
                             "click CPSConfig OK\n"
                             "gone CPSConfig\n";
    {
        SettingsClient client("p1", server.TcpPort(),
                              {{"QUORVEL_TEST_SCRIPT", QString::fromStdString(script.string())}});
        ASSERT_TRUE(client.WaitForLine("state: script done")) << client.Output();
        // The password is never written out by the program.
        EXPECT_EQ(client.Output().find("n3w-pass"), std::string::npos);
        EXPECT_TRUE(client.Terminate());
        // What the sheet changed is in the configuration file and the member's profile once
        // the program has closed.
        const auto folder = client.Home().Path() / "config" / "Quorvel";
        const std::string config = ReadAll(folder / "KvClt.dat");
        EXPECT_NE(config.find("PlayLoop=1"), std::string::npos) << config;
        const std::string profile = ReadAll(folder / "s1.dat");
        EXPECT_NE(profile.find("PasteBmpScale=1"), std::string::npos) << profile;
        EXPECT_EQ(config.find("n3w-pass"), std::string::npos);
        EXPECT_EQ(profile.find("n3w-pass"), std::string::npos);
    }
    {
        SettingsClient fresh("n3w-pass", server.TcpPort(),
                             {{"QUORVEL_TEST_EXIT_AFTER_LOGIN", "1"}});
        EXPECT_TRUE(fresh.WaitForLine("login result 0:")) << fresh.Output();
    }
    {
        SettingsClient old("p1", server.TcpPort(), {{"QUORVEL_TEST_EXIT_AFTER_LOGIN", "1"}});
        EXPECT_TRUE(old.WaitForLine("login result 3: Incorrect user name or password!"))
            << old.Output();
    }
}

}  // namespace
