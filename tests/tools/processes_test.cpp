// Programs started and ended for real: the arguments arrive as sent without a shell, and
// ending by name ends only the first process of that name, never the shell's or our own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ProcessList.h"
#include "platform/ProgramRunner.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"

namespace {

namespace fs = std::filesystem;

// Writes its work folder and arguments, one a line, to the file QV_HELPER_OUT names.
constexpr const char* kHelper = R"(#!/usr/bin/env python3
import os, sys
out = os.environ["QV_HELPER_OUT"]
with open(out + ".part", "w") as f:
    f.write(os.getcwd() + "\n")
    for a in sys.argv[1:]:
        f.write(a + "\n")
os.rename(out + ".part", out)
)";

fs::path WriteHelper(const fs::path& folder) {
    const fs::path helper = folder / "args helper";
    std::ofstream(helper) << kHelper;
    fs::permissions(helper, fs::perms::owner_all);
    return helper;
}

std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ProgramRunner, ArgumentsArriveAsSentAndNoShellRuns) {
    testfs::TempDir dir;
    const fs::path out = dir.Path() / "args.txt";
    const fs::path witness = dir.Path() / "witness";
    const fs::path work = dir.Path() / "work folder";
    fs::create_directories(work);
    ::setenv("QV_HELPER_OUT", out.c_str(), 1);
    DesktopProgramRunner runner;
    const std::string params = "\"two words\" semi;colon \";touch " + witness.string() +
                               "\" $(touch " + witness.string() + ")";
    ASSERT_TRUE(runner.Run(WriteHelper(dir.Path()).string(), params, work.string(), 0));
    ASSERT_TRUE(qttest::SpinUntil([&] { return fs::exists(out); }, 10000));
    const std::vector<std::string> expected = {work.string(), "two words",
                                               "semi;colon",  ";touch " + witness.string(),
                                               "$(touch",     witness.string() + ")"};
    EXPECT_EQ(Lines(out), expected);
    EXPECT_FALSE(fs::exists(witness));
    ::unsetenv("QV_HELPER_OUT");
}

TEST(ProgramRunner, MissingProgramIsNotStarted) {
    DesktopProgramRunner runner;
    EXPECT_FALSE(runner.Run("/nonexistent/program-xyz", "", "", 0));
    EXPECT_FALSE(runner.Run("", "", "", 0));
}

pid_t Spawn(const fs::path& program) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

bool Ended(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

TEST(KillProcessByName, OnlyTheFirstOfTwoSameNamedProcessesEnds) {
    testfs::TempDir dir;
    const fs::path copy = dir.Path() / "QvSleepCopy";
    fs::copy_file("/bin/sleep", copy);
    fs::permissions(copy, fs::perms::owner_all);
    const pid_t first = Spawn(copy);
    const pid_t second = Spawn(copy);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // Both have run their program (the exe link names the copy).
    ASSERT_TRUE(qttest::SpinUntil([&] {
        int seen = 0;
        for (const ProcessEntry& e : ListProcesses())
            if (e.name == "QvSleepCopy") ++seen;
        return seen == 2;
    }));
    SystemProcessTable table;
    EXPECT_FALSE(KillProcessByName(table, "C:\\WINDOWS\\EXPLORER.EXE"));
    EXPECT_TRUE(KillProcessByName(table, "C:\\somewhere\\qvsleepCOPY"));
    const pid_t killedFirst = std::min(first, second);
    const pid_t other = std::max(first, second);
    EXPECT_TRUE(qttest::SpinUntil([&] { return Ended(killedFirst); }));
    qttest::Settle();
    EXPECT_FALSE(Ended(other));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

TEST(ListProcesses, ReadsAProcFolder) {
    testfs::TempDir dir;
    const fs::path p = dir.Path() / "42";
    fs::create_directories(p);
    std::ofstream(p / "cmdline", std::ios::binary) << std::string("/usr/lib/x/Prog\0-a\0", 19);
    std::ofstream(p / "stat")
        << "42 (a (b) c) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 999 20";
    fs::create_directories(dir.Path() / "7");
    std::ofstream(dir.Path() / "7" / "comm") << "kworker/0:1\n";
    fs::create_directories(dir.Path() / "self-not-a-number");
    const auto list = ListProcesses(dir.Path().string());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].pid, 7);
    EXPECT_EQ(list[0].name, "kworker/0:1");  // kernel name as it is
    EXPECT_TRUE(list[0].nameFromKernel);
    EXPECT_EQ(list[1].pid, 42);
    EXPECT_EQ(list[1].name, "Prog");
    EXPECT_EQ(list[1].startTime, 999u);
}

}  // namespace
