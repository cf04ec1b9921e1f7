// The peer-command dispatch: what is dropped (myself, closing, the teacher's commands from
// others), what is routed, and what is appended to a running recording under which type.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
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

struct DispatchWorld {
    DispatchWorld() {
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
        // With handlersRecord every handler also writes a record, as the handlers that record
        // themselves do.
        for (int c = 0; c <= PeerCommandDispatcher::kMaxCommand; ++c)
            dispatcher->SetHandler(c, [this](const PeerCommand& cmd) {
                handled.push_back(cmd.command);
                leads.push_back(cmd.senderLeads);
                teacherSide.push_back(cmd.senderTeacherSide);
                if (recording && handlersRecord) records.push_back({0, {}});
            });
    }
    // By the way the sender's commands come: the replay, the cast computer, the server.
    bool Send(BYTE command, BYTE sub, DWORD sender) {
        return SendBy(command, sub, sender,
                      sender == PeerCommandDispatcher::kReplayedSender ? PeerPath::LocalReplay()
                      : sender == kCast                                ? PeerPath::CastComputer()
                                                                       : PeerPath::ServerRelay());
    }
    bool SendBy(BYTE command, BYTE sub, DWORD sender, const PeerPath& path) {
        const BYTE body[] = {1, 2, 3};
        PeerCommand c;
        c.command = command;
        c.subCode = sub;
        c.sender = sender;
        c.body = body;
        c.length = sizeof body;
        return dispatcher->Dispatch(c, path);
    }
    CUserList users;
    bool stopped = false;
    bool recording = false;
    bool adminMode = false;
    bool handlersRecord = false;
    int teacherBar = 0;
    std::vector<Recorded> records;
    std::vector<int> handled;
    std::vector<bool> leads;
    std::vector<bool> teacherSide;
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
        DispatchWorld w;
        EXPECT_EQ(w.Send(c.command, c.sub, c.sender), c.taken)
            << int(c.command) << "/" << int(c.sub) << " from " << c.sender;
        EXPECT_EQ(w.handled.size(), c.taken ? 1u : 0u) << int(c.command);
    }
}

TEST(PeerDispatch, MyOwnCommandsAndCommandsWhileClosingAreDroppedUnrecorded) {
    DispatchWorld w;
    w.recording = true;
    EXPECT_FALSE(w.Send(0, 0, kMe));
    w.stopped = true;
    EXPECT_FALSE(w.Send(0, 0, kTeacher));
    EXPECT_TRUE(w.handled.empty());
    EXPECT_TRUE(w.records.empty());
}

TEST(PeerDispatch, UnusedAndUnknownCodesChangeNothingButPass) {
    DispatchWorld w;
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
        DispatchWorld w;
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
    DispatchWorld w;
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
        DispatchWorld w;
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
    DispatchWorld w;
    w.recording = true;
    w.adminMode = true;
    w.teacherBar = 1;
    w.users.FindUser(kTeacher)->flags |= kUserFlagVideoCasting;
    w.Send(2, 0, kTeacher);
    EXPECT_EQ(w.records.size(), 1u);
}

// ---- the gate: who sent a command is what the way it came proves ----

constexpr DWORD kHere = 0x0100007F;       // 127.0.0.1, network order
constexpr DWORD kElsewhere = 0x0200007F;  // 127.0.0.2
constexpr WORD kTeacherPort = 0x3930;     // network order
constexpr WORD kTeacherLanPort = 0x3A30;
constexpr DWORD kTeacherLan = 0x0A00A8C0;  // 192.168.0.10
constexpr WORD kOtherPort = 0x3B30;
constexpr DWORD kInCharge = 13;

// The classroom as a receiver sees it: the teacher with its announced endpoints, a student
// who holds the in-charge flag, and the receiver in the role under test.
struct GateWorld : DispatchWorld {
    explicit GateWorld(DWORD myRole) {
        users.FindUser(kMe)->role = myRole;
        USER_RECORD* t = users.FindUser(kTeacher);
        t->flags = 0;
        t->publicAddress = kHere;
        t->publicPort = kTeacherPort;
        t->privateAddress = kTeacherLan;
        t->privatePort = kTeacherLanPort;
        USER_RECORD r{};
        r.id = kInCharge;
        r.role = kRoleStudent;
        r.flags = kUserFlagInCharge;
        r.publicAddress = kHere;
        r.publicPort = kOtherPort;
        users.Add(r);
        recording = true;
        handlersRecord = true;
    }
};

// Every gated command: the teacher side's, then the leader's (teacher side or in charge), then
// the media broadcast's notices and stream (the teacher side's).
struct Gated {
    BYTE command;
    BYTE sub;
    bool leader;
};
const Gated kGated[] = {
    {13, 1, false}, {13, 0, false}, {15, 0, false}, {15, 1, false}, {20, 1, false}, {22, 1, false},
    {23, 0, false}, {25, 0, false}, {26, 1, false}, {27, 0, false}, {31, 0, false}, {32, 1, false},
    {34, 1, false}, {35, 0, false}, {38, 1, false}, {39, 0, false}, {6, 0, true},   {10, 1, true},
    {16, 1, true},  {17, 1, true},  {40, 0, true},  {18, 1, false}, {18, 0, false}, {19, 0, false},
};

enum Taken { kNever, kLeaderOnly, kAlways };

struct GatePath {
    const char* what;
    DWORD sender;
    PeerPath path;
    Taken taken;  // for the teacher side's commands kLeaderOnly means never
};
const GatePath kPaths[] = {
    {"relayed from the teacher", kTeacher, PeerPath::ServerRelay(), kAlways},
    {"relayed from the assistant", kAssistant, PeerPath::ServerRelay(), kAlways},
    {"relayed from a student", kStudent, PeerPath::ServerRelay(), kNever},
    {"relayed from the student in charge", kInCharge, PeerPath::ServerRelay(), kLeaderOnly},
    {"relayed from an unknown id", 999, PeerPath::ServerRelay(), kNever},
    {"relayed claiming the cast computer", kCast, PeerPath::ServerRelay(), kNever},
    {"UDP from the teacher's announced port", kTeacher, PeerPath::DirectUdp(kHere, kTeacherPort),
     kAlways},
    {"UDP from the teacher's announced LAN endpoint", kTeacher,
     PeerPath::DirectUdp(kTeacherLan, kTeacherLanPort), kAlways},
    {"UDP from the in-charge student's port", kInCharge, PeerPath::DirectUdp(kHere, kOtherPort),
     kLeaderOnly},
    {"UDP claiming the teacher from another port of its address", kTeacher,
     PeerPath::DirectUdp(kHere, kOtherPort), kNever},
    {"UDP claiming the teacher from a stranger", kTeacher,
     PeerPath::DirectUdp(kElsewhere, kTeacherPort), kNever},
    {"UDP claiming the teacher from its LAN address, another port", kTeacher,
     PeerPath::DirectUdp(kTeacherLan, kTeacherPort), kNever},
    {"UDP claiming an unknown id", 999, PeerPath::DirectUdp(kHere, kTeacherPort), kNever},
    {"the cast computer on its link", kCast, PeerPath::CastComputer(), kAlways},
    {"the cast computer by UDP", kCast, PeerPath::DirectUdp(kHere, kTeacherPort), kNever},
    {"the teacher's id on the cast computer's link", kTeacher, PeerPath::CastComputer(), kNever},
    {"the teacher's id by multicast, not in the server's relay form", kTeacher,
     PeerPath::Multicast(kHere, kTeacherPort, false), kNever},
    {"the teacher relayed to the multicast group from a member's address", kTeacher,
     PeerPath::Multicast(kHere, kOtherPort, true), kAlways},
    {"the teacher relayed to the multicast group from a stranger's address", kTeacher,
     PeerPath::Multicast(kElsewhere, kTeacherPort, true), kNever},
    {"a student relayed to the multicast group", kStudent, PeerPath::Multicast(kHere, 0, true),
     kNever},
    {"the teacher's link to my listener from his address", kTeacher, PeerPath::MemberLink(kHere),
     kAlways},
    {"the teacher's id on a link to my listener from a stranger", kTeacher,
     PeerPath::MemberLink(kElsewhere), kNever},
    {"the teacher's id on another TCP link", kTeacher, PeerPath{}, kNever},
    {"sender 0 by UDP", 0, PeerPath::DirectUdp(kHere, kTeacherPort), kNever},
    {"sender 0 relayed", 0, PeerPath::ServerRelay(), kNever},
};

TEST(PeerGate, EveryGatedCommandCountsOnlyWhenItsPathProvesTheSender) {
    for (DWORD role : {kRoleStudent, kRoleAssistant, kRoleTeacher}) {
        for (const Gated& g : kGated) {
            for (const GatePath& p : kPaths) {
                GateWorld w(role);
                const bool expected = p.taken == kAlways || (p.taken == kLeaderOnly && g.leader);
                EXPECT_EQ(w.SendBy(g.command, g.sub, p.sender, p.path), expected)
                    << int(g.command) << "/" << int(g.sub) << " " << p.what << ", receiver role "
                    << role;
                EXPECT_EQ(w.handled.size(), expected ? 1u : 0u) << int(g.command) << " " << p.what;
                if (!expected) {
                    EXPECT_TRUE(w.records.empty()) << int(g.command) << " " << p.what;
                }
            }
        }
    }
}

TEST(PeerGate, ACommandFromMyselfOrOnlyAnnouncedPortZeroIsNotProof) {
    GateWorld w(kRoleStudent);
    // An endpoint the server announced as port 0 (not known yet) proves nobody.
    w.users.FindUser(kTeacher)->publicPort = 0;
    w.users.FindUser(kTeacher)->privateAddress = 0;
    EXPECT_FALSE(w.SendBy(13, 1, kTeacher, PeerPath::DirectUdp(kHere, 0)));
    EXPECT_FALSE(w.SendBy(13, 1, kMe, PeerPath::ServerRelay()));
    EXPECT_TRUE(w.handled.empty());
}

TEST(PeerGate, ProvenCommandsPassAndSayWhetherTheSenderLeads) {
    struct Case {
        const char* what;
        DWORD sender;
        PeerPath path;
        bool taken;
        bool leads;
        bool teacherSide;
    };
    const Case cases[] = {
        {"relayed from the teacher", kTeacher, PeerPath::ServerRelay(), true, true, true},
        {"relayed from the student in charge", kInCharge, PeerPath::ServerRelay(), true, true,
         false},
        {"relayed from a student", kStudent, PeerPath::ServerRelay(), true, false, false},
        {"claiming the teacher from a stranger", kTeacher,
         PeerPath::DirectUdp(kElsewhere, kTeacherPort), false, false, false},
        {"from the teacher's port", kTeacher, PeerPath::DirectUdp(kHere, kTeacherPort), true, true,
         true},
        {"the cast computer by UDP", kCast, PeerPath::DirectUdp(kHere, kTeacherPort), false, false,
         false},
        {"the cast computer on its link", kCast, PeerPath::CastComputer(), true, true, true},
        {"replayed here", 0, PeerPath::LocalReplay(), true, true, true},
        {"sender 0 from the network", 0, PeerPath::ServerRelay(), false, false, false},
        {"a member's id as a replay", kTeacher, PeerPath::LocalReplay(), false, false, false},
    };
    for (const Case& c : cases) {
        GateWorld w(kRoleStudent);
        EXPECT_EQ(w.SendBy(1, 0, c.sender, c.path), c.taken) << c.what;
        if (!c.taken) {
            EXPECT_TRUE(w.handled.empty()) << c.what;
            EXPECT_TRUE(w.records.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(w.leads.size(), 1u) << c.what;
        EXPECT_EQ(w.leads[0], c.leads) << c.what;
        EXPECT_EQ(w.teacherSide[0], c.teacherSide) << c.what;
    }
}

// ---- every peer command by every way it can come ----

constexpr DWORD kStudentAddress = 0x0300007F;  // 127.0.0.3
constexpr WORD kStudentPort = 0x3C30;

// The class as a student sees it while the teacher controls his computer and tutors him: the
// teacher may drive it (21), his answers go to the teacher (26/0), the class is not in admin
// mode. Video (2) is address-checked, as the video part registers it.
struct TableWorld : GateWorld {
    TableWorld() : GateWorld(kRoleStudent) {
        USER_RECORD* s = users.FindUser(kStudent);
        s->publicAddress = kStudentAddress;
        s->publicPort = kStudentPort;
        dispatcher->SetAddressChecked(2);
        dispatcher->SetRemoteController([] { return kTeacher; });
        dispatcher->SetTutoredMember([] { return static_cast<int>(kStudent); });
        // A student answers his tutor; the teacher side asks.
        users.FindUser(kMe)->role = kRoleStudent;
    }
};

TEST(PeerTable, EveryCommandActsOnlyWhenItsWayProvesASenderItsGateAllows) {
    // fromTeacher / fromStudent: acts when the teacher / a plain student is proven as sender.
    struct Row {
        BYTE command;
        BYTE sub;
        const char* what;
        bool fromTeacher;
        bool fromStudent;
        bool socketThread;
    };
    const Row rows[] = {
        {0, 0, "chat line", true, true, false},
        {1, 0, "whiteboard record", true, true, true},
        {2, 0x10, "video frame", true, true, true},
        {3, 0x10, "voice packet", true, true, true},
        {4, 0, "mail", true, true, false},
        {5, 0, "screen frame", true, true, true},
        {6, 0, "courseware page sync", true, false, false},
        {7, 0, "screen cursor", true, true, true},
        {8, 1, "camera cast on", true, true, false},
        {9, 1, "group talk", true, true, false},
        {10, 1, "screen broadcast started", true, false, false},
        {10, 0, "screen broadcast stopped", true, false, false},
        {11, 2, "private talk request", true, true, false},
        {12, 0, "not used", true, true, false},
        {13, 1, "allow speaking", true, false, false},
        {14, 1, "view request", true, true, false},
        {15, 1, "allow camera cast", true, false, false},
        {15, 2, "camera cast failure reply", true, true, false},
        {16, 1, "courseware page", true, false, false},
        {17, 1, "whiteboard page", true, false, false},
        {18, 1, "media broadcast window", true, false, false},
        {19, 0, "media broadcast stream", true, false, true},
        {20, 1, "admin mode", true, false, false},
        {21, 0, "remote input (the teacher controls)", true, false, false},
        {22, 1, "program share", true, false, false},
        {23, 0, "kicked out", true, false, false},
        {24, 0, "not used", true, true, false},
        {25, 0, "remote command", true, false, false},
        {26, 1, "remote tutor request", true, false, false},
        {26, 0, "remote tutor answer (the student is tutored)", false, true, false},
        {27, 0, "lock", true, false, false},
        {28, 0, "screen annotation", true, true, true},
        {29, 0, "not used", true, true, false},
        {30, 0, "not used", true, true, false},
        {31, 0, "powers", true, false, false},
        {32, 1, "power request", true, false, false},
        {33, 0, "audition start", true, false, false},
        {34, 1, "screen-cast permission", true, false, false},
        {35, 0, "remote media setting", true, false, false},
        {36, 0, "not used", true, true, false},
        {37, 0, "start-class sound", true, true, false},
        {38, 1, "set as speaker", true, false, false},
        {39, 1, "speak mode", true, false, false},
        {40, 0, "video layout", true, false, false},
    };
    enum Follows { kTeacherColumn, kStudentColumn, kNowhere, kTeacherIfAddressChecked };
    struct Way {
        const char* what;
        DWORD sender;
        PeerPath path;
        Follows follows;
    };
    const Way ways[] = {
        {"relayed by the server from the teacher", kTeacher, PeerPath::ServerRelay(),
         kTeacherColumn},
        {"relayed by the server from a student", kStudent, PeerPath::ServerRelay(), kStudentColumn},
        {"datagram from the teacher's announced endpoint", kTeacher,
         PeerPath::DirectUdp(kHere, kTeacherPort), kTeacherColumn},
        {"datagram from the student's announced endpoint", kStudent,
         PeerPath::DirectUdp(kStudentAddress, kStudentPort), kStudentColumn},
        {"datagram claiming the teacher from another port of his address", kTeacher,
         PeerPath::DirectUdp(kHere, kOtherPort), kTeacherIfAddressChecked},
        {"datagram claiming the teacher from the student's endpoint", kTeacher,
         PeerPath::DirectUdp(kStudentAddress, kStudentPort), kNowhere},
        {"multicast, the teacher in the server's relay form", kTeacher,
         PeerPath::Multicast(kHere, kOtherPort, true), kTeacherColumn},
        {"multicast, the student in the server's relay form", kStudent,
         PeerPath::Multicast(kStudentAddress, kOtherPort, true), kStudentColumn},
        {"multicast, a datagram claiming the teacher", kTeacher,
         PeerPath::Multicast(kHere, kTeacherPort, false), kNowhere},
        {"another TCP link claiming the teacher", kTeacher, PeerPath{}, kNowhere},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PeerCommandDispatcher::RunsOnSocketThread(r.command), r.socketThread)
            << int(r.command) << " " << r.what;
        for (const Way& w : ways) {
            TableWorld t;
            bool expected = false;
            switch (w.follows) {
                case kTeacherColumn:
                    expected = r.fromTeacher;
                    break;
                case kStudentColumn:
                    expected = r.fromStudent;
                    break;
                case kTeacherIfAddressChecked:
                    expected = r.command == 2 && r.fromTeacher;
                    break;
                case kNowhere:
                    break;
            }
            EXPECT_EQ(t.SendBy(r.command, r.sub, w.sender, w.path), expected)
                << int(r.command) << "/" << int(r.sub) << " " << r.what << ", " << w.what;
            EXPECT_EQ(t.handled.size(), expected ? 1u : 0u) << int(r.command) << " " << w.what;
            if (!expected) {
                EXPECT_TRUE(t.records.empty()) << int(r.command) << " " << w.what;
            }
        }
    }
}

TEST(PeerTable, RemoteInputComesOnlyFromTheMemberInControlNow) {
    TableWorld t;
    DWORD controller = PeerCommandDispatcher::kNobody;
    t.dispatcher->SetRemoteController([&controller] { return controller; });
    EXPECT_FALSE(t.SendBy(21, 0, kTeacher, PeerPath::ServerRelay())) << "nobody in control";
    controller = kStudent;
    EXPECT_FALSE(t.SendBy(21, 0, kTeacher, PeerPath::ServerRelay())) << "another member controls";
    EXPECT_TRUE(t.SendBy(21, 0, kStudent, PeerPath::ServerRelay())) << "the sharing partner";
    EXPECT_FALSE(t.SendBy(21, 0, kStudent, PeerPath::DirectUdp(kHere, kTeacherPort)))
        << "the partner's id from another endpoint";
    t.dispatcher->SetRemoteController({});
    EXPECT_FALSE(t.SendBy(21, 0, kStudent, PeerPath::ServerRelay())) << "no seam: nobody";
    EXPECT_EQ(t.handled.size(), 1u);
}

TEST(PeerTable, TheMemberAllowedToCastGetsHisStartAndStopNoticeThrough) {
    TableWorld t;
    EXPECT_FALSE(t.SendBy(10, 1, kStudent, PeerPath::ServerRelay()));
    t.users.FindUser(kStudent)->flags |= kUserFlagScreenCastAllowed;
    EXPECT_TRUE(t.SendBy(10, 1, kStudent, PeerPath::ServerRelay()));
    EXPECT_TRUE(t.SendBy(10, 0, kStudent, PeerPath::DirectUdp(kStudentAddress, kStudentPort)));
    EXPECT_FALSE(t.SendBy(10, 0, kStudent, PeerPath::DirectUdp(kStudentAddress, kOtherPort)))
        << "not proven";
    // The permission is for the screen notice alone.
    EXPECT_FALSE(t.SendBy(17, 1, kStudent, PeerPath::ServerRelay()));
    // His stop notice may come after the permission is taken back: it passes once.
    EXPECT_TRUE(t.SendBy(10, 1, kStudent, PeerPath::ServerRelay()));
    t.users.FindUser(kStudent)->flags &= ~kUserFlagScreenCastAllowed;
    EXPECT_FALSE(t.SendBy(10, 1, kStudent, PeerPath::ServerRelay()));
    EXPECT_FALSE(t.SendBy(10, 0, kInCharge + 100, PeerPath::ServerRelay())) << "another id";
    EXPECT_TRUE(t.SendBy(10, 0, kStudent, PeerPath::ServerRelay()));
    EXPECT_FALSE(t.SendBy(10, 0, kStudent, PeerPath::ServerRelay())) << "only once";
    EXPECT_EQ(t.handled, (std::vector<int>{10, 10, 10, 10}));
}

// A handler cleared while another thread may dispatch: after SetHandler returns, the old one
// is not running and is never called again.
TEST(PeerTable, AHandlerClearedWhileCommandsArriveIsNotCalledAfterwards) {
    TableWorld t;
    std::atomic<bool> cleared{false};
    std::atomic<int> callsAfterClear{0};
    std::atomic<bool> running{true};
    t.dispatcher->SetHandler(3, [&](const PeerCommand&) {
        if (cleared.load()) ++callsAfterClear;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        // Still running once SetHandler has returned counts as well.
        if (cleared.load()) ++callsAfterClear;
    });
    std::thread socket([&] {
        const BYTE body[] = {1};
        PeerCommand c;
        c.command = 3;
        c.sender = kTeacher;
        c.body = body;
        c.length = 1;
        while (running.load())
            t.dispatcher->Dispatch(c, PeerPath::ServerRelay());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    t.dispatcher->SetHandler(3, nullptr);
    cleared = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    running = false;
    socket.join();
    EXPECT_EQ(callsAfterClear.load(), 0);
}

}  // namespace
