// The peer-command dispatch: what is dropped (myself, closing, the teacher's commands from
// others), what is routed, and what is appended to a running recording under which type.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/PeerCommandDispatcher.h"
#include "protocol/CUserList.h"
#include "protocol/UserRecord.h"

namespace {

constexpr DWORD kMe = 11;
constexpr DWORD kTeacher = 1;
constexpr DWORD kAssistant = 2;
constexpr DWORD kStudent = 12;
constexpr DWORD kCast = 0xFFFFFFFF;

struct Recorded {
    DWORD tag;
    std::vector<BYTE> body;
};

struct World {
    World() {
        auto add = [this](DWORD id, DWORD role, DWORD flags) {
            USER_RECORD r{};
            r.id = id;
            r.role = role;
            r.flags = flags;
            users.Add(r);
        };
        add(kMe, kRoleStudent, 0);
        add(kTeacher, kRoleTeacher, kUserFlagInCharge);
        add(kAssistant, kRoleAssistant, 0);
        add(kStudent, kRoleStudent, 0);
        PeerCommandDispatcher::Session s;
        s.myId = [] { return kMe; };
        s.stopped = [this] { return stopped; };
        s.recording = [this] { return recording; };
        s.writeRecord = [this](DWORD tag, const BYTE* body, int len) {
            records.push_back({tag, std::vector<BYTE>(body, body + len)});
        };
        s.videoBarOf = [this](DWORD member) { return member == kTeacher ? teacherBar : 0; };
        s.adminMode = [this] { return adminMode; };
        dispatcher = std::make_unique<PeerCommandDispatcher>(users, s);
        for (int c = 0; c <= PeerCommandDispatcher::kMaxCommand; ++c)
            dispatcher->SetHandler(
                c, [this](const PeerCommand& cmd) { handled.push_back(cmd.command); });
    }
    bool Send(BYTE command, BYTE sub, DWORD sender) {
        const BYTE body[] = {1, 2, 3};
        PeerCommand c;
        c.command = command;
        c.subCode = sub;
        c.sender = sender;
        c.body = body;
        c.length = sizeof body;
        return dispatcher->Dispatch(c);
    }
    CUserList users;
    bool stopped = false;
    bool recording = false;
    bool adminMode = false;
    int teacherBar = 0;
    std::vector<Recorded> records;
    std::vector<int> handled;
    std::unique_ptr<PeerCommandDispatcher> dispatcher;
};

TEST(PeerDispatch, TeachersCommandsAreTakenOnlyFromTheTeacherSide) {
    struct Case {
        BYTE command;
        BYTE sub;
        DWORD sender;
        bool taken;
    };
    const Case cases[] = {
        {20, 1, kTeacher, true},  {20, 1, kAssistant, true}, {20, 1, kStudent, false},
        {39, 0, kStudent, false}, {39, 0, kCast, true},      {31, 0, kStudent, false},
        {27, 0, kStudent, false}, {23, 0, kStudent, false},  {35, 0, kStudent, false},
        {15, 1, kStudent, false}, {15, 0, kStudent, false},  {15, 2, kStudent, true},
        {26, 1, kStudent, false}, {26, 0, kStudent, true},   {13, 1, 999, false},
        {0, 0, kStudent, true},   {1, 0, kStudent, true},    {11, 2, kStudent, true},
    };
    for (const Case& c : cases) {
        World w;
        EXPECT_EQ(w.Send(c.command, c.sub, c.sender), c.taken)
            << int(c.command) << "/" << int(c.sub) << " from " << c.sender;
        EXPECT_EQ(w.handled.size(), c.taken ? 1u : 0u) << int(c.command);
    }
}

TEST(PeerDispatch, MyOwnCommandsAndCommandsWhileClosingAreDroppedUnrecorded) {
    World w;
    w.recording = true;
    EXPECT_FALSE(w.Send(0, 0, kMe));
    w.stopped = true;
    EXPECT_FALSE(w.Send(0, 0, kTeacher));
    EXPECT_TRUE(w.handled.empty());
    EXPECT_TRUE(w.records.empty());
}

TEST(PeerDispatch, UnusedAndUnknownCodesChangeNothingButPass) {
    World w;
    for (BYTE code : {BYTE{41}, BYTE{200}, BYTE{255}})
        EXPECT_TRUE(w.Send(code, 0, kTeacher));
    EXPECT_TRUE(w.handled.empty());
}

TEST(PeerDispatch, TakenCommandsAreRecordedUnderTheirType) {
    struct Case {
        BYTE command;
        const char* tag;  // null: not recorded
    };
    const Case cases[] = {{0, "TEXT"},  {1, "EWBR"},  {5, "SCRN"},  {7, "MKEY"},  {28, "SEWB"},
                          {3, nullptr}, {6, nullptr}, {4, nullptr}, {17, nullptr}};
    for (const Case& c : cases) {
        World w;
        w.recording = true;
        ASSERT_TRUE(w.Send(c.command, 0, kTeacher));
        if (!c.tag) {
            EXPECT_TRUE(w.records.empty()) << int(c.command);
            continue;
        }
        ASSERT_EQ(w.records.size(), 1u) << int(c.command);
        const DWORD tag = w.records[0].tag;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tag), 4), c.tag);
        EXPECT_EQ(w.records[0].body, (std::vector<BYTE>{1, 2, 3}));
    }
}

TEST(PeerDispatch, NothingIsRecordedWithoutAnOpenRecordingOrForDroppedCommands) {
    World w;
    w.Send(0, 0, kTeacher);
    EXPECT_TRUE(w.records.empty());
    w.recording = true;
    w.Send(20, 1, kStudent);  // gated, dropped
    EXPECT_TRUE(w.records.empty());
}

TEST(PeerDispatch, VideoIsRecordedUnderTheBarThatShowsAnAllowedSender) {
    struct Case {
        bool adminMode;
        int bar;
        DWORD sender;
        const char* tag;
    };
    // The teacher is in charge but not casting: allowed outside admin mode only.
    const Case cases[] = {{false, 3, kTeacher, "VID3"},  {false, 8, kTeacher, "VID8"},
                          {true, 3, kTeacher, nullptr},  {false, 0, kTeacher, nullptr},
                          {false, 3, kStudent, nullptr}, {false, 3, 999, nullptr}};
    for (const Case& c : cases) {
        World w;
        w.recording = true;
        w.adminMode = c.adminMode;
        w.teacherBar = c.bar;
        w.Send(2, 0, c.sender);
        if (!c.tag) {
            EXPECT_TRUE(w.records.empty()) << c.bar;
            continue;
        }
        ASSERT_EQ(w.records.size(), 1u);
        const DWORD tag = w.records[0].tag;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tag), 4), c.tag);
    }
    World w;
    w.recording = true;
    w.adminMode = true;
    w.teacherBar = 1;
    w.users.FindUser(kTeacher)->flags |= kUserFlagVideoCasting;
    w.Send(2, 0, kTeacher);
    EXPECT_EQ(w.records.size(), 1u);
}

}  // namespace
