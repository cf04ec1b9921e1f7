// --announce: the classrooms announced on the search group (class information and class list)
// and each classroom's class traffic multicast to its group, on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>

#include "server_fixture.h"
#include "transport/CMultiCastSocket.h"

using namespace srvtest;

namespace {

constexpr const char* kLoopback = "127.0.0.1";

Inbox g_search;
Inbox g_class;
void OnSearch(BYTE* data, int length, void*) {
    g_search.Push(data, length);
}
void OnClass(BYTE* data, int length, void*) {
    g_class.Push(data, length);
}

DWORD Address(const std::string& dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted.c_str(), &a);
    return a.s_addr;
}

class AnnounceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_search.Clear();
        g_class.Clear();
        searchGroup_ = RandomGroup();
        searchPort_ = RandomPort();
        classGroup_ = RandomGroup();
        classPort_ = RandomPort();
        std::string config = TestConfig();
        const std::string fixed = "MulticastGroup=239.255.42.1\nMulticastPort=7800\n";
        const auto at = config.find(fixed);
        ASSERT_NE(at, std::string::npos);
        config.replace(at, fixed.size(),
                       "MulticastGroup=" + classGroup_ +
                           "\nMulticastPort=" + std::to_string(classPort_) + "\n");
        ASSERT_TRUE(search_.Create(&OnSearch, searchGroup_.c_str(),
                                   htons(static_cast<uint16_t>(searchPort_)), kLoopback, 0, 1, 1));
        ASSERT_TRUE(class_.Create(&OnClass, classGroup_.c_str(),
                                  htons(static_cast<uint16_t>(classPort_)), kLoopback, 0, 1, 1));
        ASSERT_TRUE(
            server_.Start(config, {"--announce", searchGroup_ + ":" + std::to_string(searchPort_),
                                   "--announce-ms", "100"}));
    }
    void TearDown() override {
        search_.Close();
        class_.Close();
    }
    void In(Member& m, const char* login, const char* password) {
        ASSERT_TRUE(m.Connect(server_.TcpPort()));
        ASSERT_EQ(0, m.Login({login, password}));
        ASSERT_TRUE(m.Enter(kClassroomId));
    }

    std::string searchGroup_, classGroup_;
    UINT searchPort_ = 0, classPort_ = 0;
    CMultiCastSocket search_, class_;
    ServerProcess server_;
};

}  // namespace

TEST_F(AnnounceTest, ClassroomsWithAGroupAreAnnouncedRepeatedly) {
    Bytes info, list;
    ASSERT_TRUE(g_search.Take(IsServer(37), &info, kWaitMs));
    ASSERT_EQ(info.size(), 4u + 84u);
    EXPECT_EQ(SubCodeOf(info), 1u);  // the generation
    EXPECT_EQ(Get32(info, 4), kClassroomId);
    EXPECT_EQ(Get32(info, 8), Address(classGroup_));
    EXPECT_EQ(Get32(info, 12), static_cast<DWORD>(htons(static_cast<uint16_t>(classPort_))));
    EXPECT_EQ(GetText(info, 16, 32), "Room One");
    EXPECT_EQ(GetText(info, 48, 32), "Teacher T");
    EXPECT_EQ(Get32(info, 80), 1u);  // open
    ASSERT_TRUE(g_search.Take(IsServer(29), &list, kWaitMs));
    ASSERT_EQ(Get32(list, 4), 2u);
    ASSERT_EQ(list.size(), 4u + 4u + 2 * 75u);
    EXPECT_EQ(Get32(list, 8), kClassroomId);
    EXPECT_EQ(GetText(list, 12, 32), "Room One");
    EXPECT_EQ(GetText(list, 44, 32), "Teacher T");
    EXPECT_EQ(Get32(list, 8 + 69), Address(classGroup_));
    EXPECT_EQ(Get16(list, 8 + 73), htons(static_cast<uint16_t>(classPort_)));
    // Again after the interval.
    EXPECT_TRUE(g_search.Take(IsServer(37), nullptr, kWaitMs));
}

TEST_F(AnnounceTest, ClassTrafficRelayedToAGroupIsMulticastToTheClassroomsGroup) {
    Member teacher, student;
    In(teacher, "teacher", "tpw");
    In(student, "s1", "p1");
    auto isMsg = [](const Bytes& sent) { return [sent](const Bytes& m) { return m == sent; }; };
    const DWORD whiteboardWord = 0x01240100;  // peer command 1, class 2
    const DWORD videoWord = 0x01040200;       // peer command 2, class 0
    const DWORD otherWord = 0x01240400;       // peer command 4: not class traffic
    const Bytes stroke = Relay(3, 0xFFFFFFFD, kTeacherId, whiteboardWord, kTeacherId, {1, 2, 3});
    const Bytes video =
        Relay(3, kTeacherId << 8, kTeacherId, videoWord, kTeacherId, {5, 176, 0, 144, 0, 9, 9});
    const Bytes other = Relay(3, 0xFFFFFFFD, kTeacherId, otherWord, kTeacherId, {4});
    const Bytes toOne = Relay(2, kStudent1Id, kTeacherId, whiteboardWord, kTeacherId, {7});
    for (const Bytes* m : {&other, &toOne, &stroke, &video})
        ASSERT_TRUE(teacher.Send(*m));
    EXPECT_TRUE(g_class.Take(isMsg(stroke), nullptr, kWaitMs));
    EXPECT_TRUE(g_class.Take(isMsg(video), nullptr, kWaitMs));
    EXPECT_EQ(0, g_class.CountAfter(isMsg(other), kQuietMs));
    EXPECT_EQ(0, g_class.CountAfter(isMsg(toOne), 0));
    // The members still get it as before.
    EXPECT_TRUE(student.inbox().Take(isMsg(stroke), nullptr, kWaitMs));
}
