// A real Quorvel program changes its member's password on the "Personal attribute" page of the
// system setting sheet through the loopback server; after it quits, the new password logs in
// and the old one is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e_fixture.h"
#include "server_fixture.h"

namespace {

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

TEST(SettingsEndToEnd, APasswordChangedOnThePersonalPageLogsInNextTime) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(SettingsConfig()));
    const std::string script =
        "wait Logged in to\n"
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
        e2e::Program client("s1", "p1", server.TcpPort(), script);
        ASSERT_TRUE(client.WaitFor("state: script done")) << client.Output();
        // The password is never written out by the program.
        EXPECT_EQ(client.Output().find("n3w-pass"), std::string::npos);
        EXPECT_TRUE(client.Terminate());
        // What the sheet changed is in the configuration file and the member's profile once
        // the program has closed.
        const auto folder = client.ConfigDir();
        const std::string config = ReadAll(folder / "KvClt.dat");
        EXPECT_NE(config.find("PlayLoop=1"), std::string::npos) << config;
        const std::string profile = ReadAll(folder / "s1.dat");
        EXPECT_NE(profile.find("PasteBmpScale=1"), std::string::npos) << profile;
        EXPECT_EQ(config.find("n3w-pass"), std::string::npos);
        EXPECT_EQ(profile.find("n3w-pass"), std::string::npos);
    }
    {
        e2e::Program fresh("s1", "n3w-pass", server.TcpPort(), "set exit-after-login\n");
        EXPECT_TRUE(fresh.WaitFor("login result 0:")) << fresh.Output();
    }
    {
        e2e::Program old("s1", "p1", server.TcpPort(), "set exit-after-login\n");
        EXPECT_TRUE(old.WaitFor("login result 3: Incorrect user name or password!"))
            << old.Output();
    }
}

}  // namespace
