// The remote command's bytes as the teacher sends them, what a receiver accepts of them, and
// what it starts or ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/ByteWriter.h"
#include "config/CRemoteCommand.h"
#include "platform/ProcessList.h"
#include "platform/ProgramRunner.h"
#include "protocol/ProtocolHeaders.h"
#include "tools/RemoteCommandMessage.h"
#include "tools/RemoteCommandReceiver.h"

namespace {

using Bytes = std::vector<BYTE>;
namespace rc = remote_command;

Bytes Field(const std::string& text) {
    Bytes b(rc::kTextField, 0);
    std::copy(text.begin(), text.end(), b.begin());
    return b;
}

Bytes Execute(const std::string& file, const std::string& params, const std::string& folder,
              BYTE mode) {
    Bytes b{1};
    for (const auto& t : {file, params, folder}) {
        const Bytes f = Field(t);
        b.insert(b.end(), f.begin(), f.end());
    }
    b.push_back(mode);
    return b;
}

Bytes Kill(const std::string& file) {
    Bytes b{0};
    const Bytes f = Field(file);
    b.insert(b.end(), f.begin(), f.end());
    return b;
}

TEST(RemoteCommandMessage, GoldenBytesWithTheRelayHeader) {
    const CRemoteCommand c{"Edit", "%sTools/edit", "-a \"b c\";d", "/home/s", 2, 0};
    const Bytes body = rc::BuildExecuteBody(c);
    ASSERT_EQ(body.size(), 770u);
    EXPECT_EQ(body, Execute("%sTools/edit", "-a \"b c\";d", "/home/s", 2));

    ByteWriter out;
    AppendRelayHeaderToGroup(out, rc::kGroupId, rc::kInnerWord, 5);
    out.WriteBytes(body.data(), body.size());
    const Bytes& all = out.Bytes();
    ASSERT_EQ(all.size(), 790u);
    const Bytes header{0x00, 0x00, 0x23, 0x01, 6,    0,    0, 0, 5, 0,
                       0,    0,    0x00, 0x19, 0x34, 0x01, 5, 0, 0, 0};
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 20), header);

    const Bytes kill = rc::BuildKillBody("/usr/bin/edit");
    ASSERT_EQ(kill.size(), 257u);
    EXPECT_EQ(kill, Kill("/usr/bin/edit"));
    ByteWriter k;
    AppendRelayHeaderToGroup(k, rc::kGroupId, rc::kInnerWord, 5);
    k.WriteBytes(kill.data(), kill.size());
    EXPECT_EQ(k.Size(), 277u);
}

TEST(RemoteCommandMessage, LongTextsAreCutAndTerminated) {
    const CRemoteCommand c{"n", std::string(400, 'f'), std::string(300, 'p'), "", 0, 0};
    const Bytes body = rc::BuildExecuteBody(c);
    ASSERT_EQ(body.size(), 770u);
    EXPECT_EQ(body[256], 0);  // the file's terminator inside its field
    const auto back = rc::ParseBody(body.data(), body.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->file, std::string(255, 'f'));
    EXPECT_EQ(back->parameters, std::string(255, 'p'));
}

TEST(RemoteCommandMessage, ReceivedBodies) {
    Bytes noNul = Execute("a", "b", "c", 0);
    std::fill(noNul.begin() + 257, noNul.begin() + 513, 'x');  // parameters without NUL
    Bytes killNoNul = Kill("");
    std::fill(killNoNul.begin() + 1, killNoNul.end(), 'k');
    struct Case {
        const char* what;
        Bytes body;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"execute", Execute("a", "b", "c", 3), true},
        {"kill", Kill("x"), true},
        {"run mode 4 (runs normal)", Execute("a", "b", "c", 4), true},
        {"kind 2",
         [] {
             Bytes b = Execute("a", "b", "c", 0);
             b[0] = 2;
             return b;
         }(),
         false},
        {"parameters without NUL", noNul, false},
        {"kill without NUL", killNoNul, false},
        {"short execute", Bytes(769, 1), false},
        {"short kill", Bytes(256, 0), false},
        {"empty", Bytes{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rc::ParseBody(c.body.data(), c.body.size()).has_value(), c.taken) << c.what;
    const Bytes mode9 = Execute("a", "b", "c", 9);
    const auto parsed = rc::ParseBody(mode9.data(), mode9.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->runMode, 0);
}

TEST(RemoteCommandMessage, ProgramFolderExpansion) {
    struct Case {
        const char* text;
        const char* expanded;
    };
    const std::vector<Case> cases = {
        {"%sTools/x", "/opt/qv/Tools/x"},
        {"%n%x%sTools/%s", "%n%x/opt/qv/Tools/%s"},  // only the first %s; nothing else read
        {"%n%x", "%n%x"},
        {"/bin/%s", "/bin/%s"},  // not beginning with %: unchanged
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rc::ExpandProgramText(c.text, "/opt/qv/").value_or("<none>"), c.expanded)
            << c.text;
    EXPECT_FALSE(rc::ExpandProgramText("%s" + std::string(255, 'a'), std::string(4000, 'd')));
}

struct FakeRunner : ProgramRunner {
    struct Run {
        std::string file, parameters, folder;
        int mode;
    };
    bool Run(const std::string& f, const std::string& p, const std::string& d, int m) override {
        runs.push_back({f, p, d, m});
        return true;
    }
    std::vector<struct Run> runs;
};

struct FakeTable : ProcessTable {
    std::vector<ProcessEntry> List() override { return entries; }
    bool MaySignal(const ProcessEntry& e) override { return e.pid != 77; }
    void Kill(const ProcessEntry& e) override { killed.push_back(e.pid); }
    std::vector<ProcessEntry> entries;
    std::vector<pid_t> killed;
};

TEST(RemoteCommandReceiver, RunsAndKillsWhatTheBodySays) {
    FakeRunner runner;
    FakeTable table;
    table.entries = {{40, "Edit", 1, false}, {50, "EDIT", 2, false}};
    RemoteCommandReceiver receiver(runner, table, "/opt/qv/");
    using O = RemoteCommandReceiver::Outcome;
    Bytes run = Execute("%sTools/edit", "-x \"a b\"", "%s", 1);
    EXPECT_EQ(receiver.OnCommand(run.data(), static_cast<int>(run.size())), O::kStarted);
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].file, "/opt/qv/Tools/edit");
    EXPECT_EQ(runner.runs[0].parameters, "-x \"a b\"");
    EXPECT_EQ(runner.runs[0].folder, "/opt/qv/");
    EXPECT_EQ(runner.runs[0].mode, 1);

    Bytes kill = Kill("C:\\Tools\\eDiT");
    EXPECT_EQ(receiver.OnCommand(kill.data(), static_cast<int>(kill.size())), O::kKilled);
    EXPECT_EQ(table.killed, std::vector<pid_t>{40});  // only the first

    // A show mode the table does not know runs the program normally.
    Bytes mode4 = Execute("a", "", "", 4);
    EXPECT_EQ(receiver.OnCommand(mode4.data(), static_cast<int>(mode4.size())), O::kStarted);
    ASSERT_EQ(runner.runs.size(), 2u);
    EXPECT_EQ(runner.runs[1].mode, 0);
}

TEST(KillProcessByName, NeverTheShellOwnOrForeignProcesses) {
    struct Case {
        const char* name;
        std::vector<ProcessEntry> entries;
        std::vector<pid_t> killed;
    };
    const pid_t self = ::getpid();
    const std::vector<Case> cases = {
        {"explorer.EXE", {{30, "Explorer.exe", 1, false}}, {}},
        {"C:\\Windows\\Explorer.exe", {{30, "explorer.exe", 1, false}}, {}},
        {"init", {{1, "init", 1, false}, {31, "init", 1, false}}, {31}},
        {"me", {{self, "me", 1, false}}, {}},
        {"theirs", {{77, "theirs", 1, false}, {78, "theirs", 1, false}}, {78}},
        {"/x/a-very-long-program-name", {{90, "a-very-long-pro", 1, true}}, {90}},
        {"a-very-long-program-name", {{91, "a-very-long-pro", 1, false}}, {}},
        {"", {{92, "", 1, false}}, {}},
    };
    for (const Case& c : cases) {
        FakeTable table;
        table.entries = c.entries;
        KillProcessByName(table, c.name);
        EXPECT_EQ(table.killed, c.killed) << c.name;
    }
}

}  // namespace
