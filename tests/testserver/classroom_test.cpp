// Entering a classroom, the member list, joins and departures seen by the others, and the
// server commands the classroom's members use (flags, scores, notice, kick, parameters).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>

#include "server_fixture.h"

using namespace srvtest;

namespace {

class ClassroomTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Start(TestConfig())); }
    void In(Member& m, const char* login, const char* password) {
        ASSERT_TRUE(m.Connect(server.TcpPort()));
        ASSERT_EQ(0, m.Login({login, password}));
        ASSERT_TRUE(m.Enter(kClassroomId));
    }
    ServerProcess server;
};

// Offsets in an entry reply after classroom id, group and port.
constexpr size_t kAfterPort = 4 + 4 + 4 + 2;

TEST_F(ClassroomTest, TeacherEntryCarriesTheClassParameters) {
    Member t;
    In(t, "teacher", "tpw");
    const Bytes& r = t.enterReply;
    EXPECT_EQ(1u, SubCodeOf(r));
    EXPECT_EQ(kClassroomId, Get32(r, 4));
    // The test group replaced by this server's own.
    ASSERT_FALSE(server.ClassGroup().empty());
    EXPECT_NE(server.ClassGroup(), kSharedTestGroup);
    EXPECT_EQ(inet_addr(server.ClassGroup().c_str()), Get32(r, 8));
    EXPECT_EQ(server.ClassPort(), ntohs(Get16(r, 12)));
    EXPECT_EQ("params-text", GetText(r, kAfterPort, 250));
    size_t p = kAfterPort + 250;
    EXPECT_EQ(static_cast<DWORD>(-5), Get32(r, p));  // bandwidth as configured
    EXPECT_EQ(7, Get16(r, p + 4));
    EXPECT_EQ("lessons", std::string(r.begin() + p + 6, r.begin() + p + 13));
    EXPECT_EQ(11, Get16(r, p + 13));
    EXPECT_EQ("Hello class", std::string(r.begin() + p + 15, r.end()));
}

TEST_F(ClassroomTest, StudentEntryHasNoParameterBlockAndListsTheMembers) {
    Member t, s;
    In(t, "teacher", "tpw");
    In(s, "s1", "p1");
    const Bytes& r = s.enterReply;
    EXPECT_EQ(static_cast<DWORD>(-5), Get32(r, kAfterPort));
    EXPECT_EQ(7, Get16(r, kAfterPort + 4));
    ASSERT_EQ(kAfterPort + 4 + 2 + 7 + 2 + 11, r.size());

    const Bytes& list = s.memberList;
    ASSERT_EQ(4u + 8u + 2u * 94u, list.size());
    EXPECT_EQ(2u, Get32(list, 8));
    DWORD ids[2] = {Get32(list, 12), Get32(list, 12 + 94)};
    for (int k = 0; k < 2; ++k) {
        const size_t at = 12 + k * 94;
        if (ids[k] == kTeacherId) {
            EXPECT_EQ("teacher", GetText(list, at + 4, 32));
            EXPECT_EQ("Teacher T", GetText(list, at + 36, 32));
            EXPECT_EQ(1, list[at + 68]);
        } else {
            EXPECT_EQ(kStudent1Id, ids[k]);
            EXPECT_EQ(2, list[at + 68]);
            EXPECT_EQ(3u, Get32(list, at + 70));  // logged in, in classroom
            EXPECT_EQ(Loopback(), Get32(list, at + 82));
        }
    }
}

TEST_F(ClassroomTest, JoinAndDepartureReachTheOthers) {
    Member t, s;
    In(t, "teacher", "tpw");
    In(s, "s1", "p1");
    Bytes joined;
    ASSERT_TRUE(t.inbox().Take(IsServer(3), &joined, kWaitMs));
    ASSERT_EQ(4u + 94u, joined.size());
    EXPECT_EQ(kStudent1Id, Get32(joined, 4));
    EXPECT_EQ("s1", GetText(joined, 8, 32));
    EXPECT_EQ(0, s.inbox().CountAfter(IsServer(3), kQuietMs));  // not told of itself

    Bytes changed;
    ASSERT_TRUE(
        t.inbox().Take([](const Bytes& m) { return IsServer(15)(m) && Get32(m, 4 + 73) == 2; },
                       &changed, kWaitMs));
    EXPECT_EQ(1, changed[4 + 72]);  // teacher online

    ASSERT_TRUE(s.Send(Command(2, {kStudent1Id})));
    Bytes left;
    ASSERT_TRUE(t.inbox().Take(IsServer(5), &left, kWaitMs));
    EXPECT_EQ(kStudent1Id, Get32(left, 4));

    // A link that simply goes away counts as a departure too.
    auto s2 = std::make_unique<Member>();
    In(*s2, "s2", "p2");
    ASSERT_TRUE(t.inbox().Take(IsServer(3), nullptr, kWaitMs));
    s2.reset();
    ASSERT_TRUE(t.inbox().Take(IsServer(5), &left, kWaitMs));
    EXPECT_EQ(kStudent2Id, Get32(left, 4));
}

TEST_F(ClassroomTest, FlagsScoresAndNoticeGoToTheClass) {
    Member t, s;
    In(t, "teacher", "tpw");
    In(s, "s1", "p1");
    // Flags: the teacher sets "speaking" on the student.
    Bytes flags;
    Put32(flags, 0x01211400);
    Put32(flags, 0x4);
    flags.push_back(1);
    Put32(flags, 1);
    Put32(flags, kStudent1Id);
    ASSERT_TRUE(t.Send(flags));
    Bytes seen;
    ASSERT_TRUE(s.inbox().Take(IsServer(20), &seen, kWaitMs));
    EXPECT_EQ(Bytes(flags.begin() + 4, flags.end()), Bytes(seen.begin() + 4, seen.end()));
    // A student may not change the teacher's flags.
    Bytes forged = flags;
    forged[forged.size() - 4] = static_cast<BYTE>(kTeacherId);
    ASSERT_TRUE(s.Send(forged));
    EXPECT_EQ(0, t.inbox().CountAfter(
                     [](const Bytes& m) { return IsServer(20)(m) && Get32(m, 13) == kTeacherId; },
                     kQuietMs));

    Bytes score;
    Put32(score, 0x01211500);
    score.push_back(8);
    Put32(score, kClassroomId);
    Put32(score, 5);
    Put32(score, 1);
    Put32(score, kStudent1Id);
    ASSERT_TRUE(t.Send(score));
    ASSERT_TRUE(s.inbox().Take(IsServer(25), &seen, kWaitMs));
    ASSERT_EQ(4u + 16u, seen.size());
    EXPECT_EQ(kClassroomId, Get32(seen, 4));
    EXPECT_EQ(5u, Get32(seen, 8));
    EXPECT_EQ(kStudent1Id, Get32(seen, 16));

    Bytes notice;
    Put32(notice, 0x01212100);
    Put16(notice, 3);
    notice.insert(notice.end(), {'a', 'b', 'c'});
    ASSERT_TRUE(t.Send(notice));
    ASSERT_TRUE(s.inbox().Take(IsServer(33), &seen, kWaitMs));
    EXPECT_EQ(Bytes(notice.begin() + 4, notice.end()), Bytes(seen.begin() + 4, seen.end()));
}

TEST_F(ClassroomTest, KickSendsTheMemberOutWithItsWaitingTime) {
    Member t, s, other;
    In(t, "teacher", "tpw");
    In(s, "s1", "p1");
    In(other, "s2", "p2");
    ASSERT_TRUE(s.Send(Command(24, {3})));  // the kicked member reports 3 minutes
    ASSERT_TRUE(s.Sync());
    ASSERT_TRUE(t.Send(Command(24, {1, kStudent1Id}, 1)));
    Bytes out;
    ASSERT_TRUE(s.inbox().Take([](const Bytes& m) { return IsServer(4)(m) && SubCodeOf(m) == 0; },
                               &out, kWaitMs));
    EXPECT_EQ(180u, Get32(out, 4));
    ASSERT_TRUE(other.inbox().Take(
        [](const Bytes& m) { return IsServer(5)(m) && Get32(m, 4) == kStudent1Id; }, nullptr,
        kWaitMs));
    // A student cannot kick.
    ASSERT_TRUE(other.Send(Command(24, {1, kTeacherId}, 1)));
    EXPECT_EQ(0, t.inbox().CountAfter(
                     [](const Bytes& m) { return IsServer(4)(m) && SubCodeOf(m) == 0; }, kQuietMs));
}

TEST_F(ClassroomTest, AKickedMemberIsRefusedEntryUntilItsMinutesPass) {
    Member t, s;
    In(t, "teacher", "tpw");
    In(s, "s1", "p1");
    ASSERT_TRUE(s.Send(Command(24, {3})));  // 3 minutes
    ASSERT_TRUE(s.Sync());
    ASSERT_TRUE(t.Send(Command(24, {1, kStudent1Id}, 1)));
    ASSERT_TRUE(s.inbox().Take([](const Bytes& m) { return IsServer(4)(m) && SubCodeOf(m) == 0; },
                               nullptr, kWaitMs));
    // Coming back at once: the entry reply says "sent out" with the seconds still to wait,
    // and the member list does not come.
    ASSERT_TRUE(s.Send(Command(3, {kClassroomId})));
    Bytes refused;
    ASSERT_TRUE(s.inbox().Take(IsServer(4), &refused, kWaitMs));
    EXPECT_EQ(0u, SubCodeOf(refused));
    EXPECT_GT(Get32(refused, 4), 170u);
    EXPECT_LE(Get32(refused, 4), 180u);
    EXPECT_EQ(0, s.inbox().CountAfter(IsServer(13), kQuietMs));
    // Another member still enters.
    Member other;
    In(other, "s2", "p2");
}

TEST_F(ClassroomTest, AMemberWhoLeftOnTheKickNoticeIsStillKeptOut) {
    Member t;
    In(t, "teacher", "tpw");
    {
        Member s;
        In(s, "s1", "p1");
        ASSERT_TRUE(s.Send(Command(24, {3})));  // reports 3 minutes, then goes
        ASSERT_TRUE(s.Sync());
        ASSERT_TRUE(s.Send(Command(2, {kStudent1Id})));
        ASSERT_TRUE(t.inbox().Take(
            [](const Bytes& m) { return IsServer(5)(m) && Get32(m, 4) == kStudent1Id; }, nullptr,
            kWaitMs));
    }
    ASSERT_TRUE(t.Send(Command(24, {1, kStudent1Id}, 1)));
    ASSERT_TRUE(t.Sync());
    Member back;
    ASSERT_TRUE(back.Connect(server.TcpPort()));
    int status = -1;
    for (int attempt = 0; attempt < 20 && status != 0; ++attempt) {
        status = back.Login({"s1", "p1"});
        if (status == 2) back.inbox().CountAfter([](const Bytes&) { return false; }, 100);
    }
    ASSERT_EQ(0, status);
    ASSERT_TRUE(back.Send(Command(3, {kClassroomId})));
    Bytes refused;
    ASSERT_TRUE(back.inbox().Take(IsServer(4), &refused, kWaitMs));
    EXPECT_EQ(0u, SubCodeOf(refused));
    EXPECT_GT(Get32(refused, 4), 170u);
    EXPECT_LE(Get32(refused, 4), 180u);
}

TEST_F(ClassroomTest, TeacherClassParametersAreKeptForTheNextEntry) {
    {
        Member t;
        In(t, "teacher", "tpw");
        Bytes params;
        Put32(params, 0x01211B00);
        Put32(params, kClassroomId);
        PutText(params, "changed-params", 250);
        ASSERT_TRUE(t.Send(params));
        ASSERT_TRUE(t.Sync());
        ASSERT_TRUE(t.Send(Command(2, {kTeacherId})));
    }
    Member t;
    ASSERT_TRUE(t.Connect(server.TcpPort()));
    int status = -1;
    for (int attempt = 0; attempt < 20 && status != 0; ++attempt) {
        status = t.Login({"teacher", "tpw"});
        if (status == 2) t.inbox().CountAfter([](const Bytes&) { return false; }, 100);
    }
    ASSERT_EQ(0, status);
    ASSERT_TRUE(t.Enter(kClassroomId));
    EXPECT_EQ("changed-params", GetText(t.enterReply, kAfterPort, 250));
}

}  // namespace
