// Real Quorvel programs through the loopback server: the teacher's remote command starts a
// program on the student's computer (a second start of the same command is refused), the kill
// ends it there, and the teacher's lock with black and unlock reach the student.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "platform/ProcessList.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kToolsWaitMs = 30000;

std::string ToolsConfig() {
    // Test data only: these passwords exist for the tests.
    return "[Server]\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=120\n"
           "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=30\n"
           "MulticastGroup=239.255.42.1\nMulticastPort=7800\nBandwidth=0\n"
           "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher T\nId=1\nRole=1\nSendProtocol=1\n"
           "[AccountS1]\nLogin=s1\nPassword=p1\nName=Student One\nId=11\nRole=2\n"
           "[AccountS2]\nLogin=s2\nPassword=p2\nName=Student Two\nId=12\nRole=2\n";
}

int Running(const std::string& name) {
    int n = 0;
    for (const ProcessEntry& e : ListProcesses())
        if (e.name == name) ++n;
    return n;
}

bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kToolsWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(RemoteTools, RemoteExKillLockAndUnlockReachTheStudent) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    testfs::TempDir dir;
    // A program under a name no other process has, so the kill can be seen.
    const std::string name = "QvRemoteE2e" + std::to_string(::getpid());
    const auto program = dir.Path() / name;
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const auto killWhen = dir.Path() / "kill";
    const auto unlockWhen = dir.Path() / "unlock";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(ToolsConfig()));
    e2e::Program student("s1", "p1", server.TcpPort());
    e2e::Program teacher("teacher", "tpw", server.TcpPort(),
                         e2e::Settings({{"remote-command", program.string() + "|120"},
                                        {"remote-kill-when", killWhen.string()},
                                        {"remote-unlock-when", unlockWhen.string()}}));
    ASSERT_TRUE(teacher.WaitFor("tools: remote ex")) << teacher.Output();
    ASSERT_TRUE(teacher.WaitFor("tools: message The command has been executed!"))
        << teacher.Output();
    ASSERT_TRUE(WaitFor([&] { return Running(name) == 1; })) << student.Output();
    std::ofstream(killWhen) << "now";
    ASSERT_TRUE(teacher.WaitFor("tools: kill")) << teacher.Output();
    EXPECT_TRUE(WaitFor([&] { return Running(name) == 0; }));
    ASSERT_TRUE(student.WaitFor("tools: locked 1 cover 1")) << student.Output();
    std::ofstream(unlockWhen) << "now";
    ASSERT_TRUE(student.WaitFor("tools: locked 0")) << student.Output();
    EXPECT_TRUE(student.Terminate());
    EXPECT_TRUE(teacher.Terminate());
}

}  // namespace
