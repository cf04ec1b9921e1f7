// A burst of whiteboard records through the real qv-testserver to two real Quorvel programs
// with a 1 s heartbeat, and neither program loses its link meanwhile. The sender and a watcher
// are bare transport clients.
//
// Over the server's TCP relays both boards end holding every object the sender drew. On the
// shipped defaults the programs receive the relays by UDP, where nothing is sent again: on a
// loaded machine a burst this size overflows a program's socket buffer and the kernel drops
// records before the program sees them. There nothing may be lost without notice: each board
// ends whole, or the program tells its member that drawings of the class did not arrive.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "protocol/ServerCommands.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"
#include "whiteboard/BoardDigest.h"
#include "whiteboard/CGraphRect.h"
#include "whiteboard/GraphRecord.h"

namespace {

constexpr int kObjects = 100000;
constexpr int kStartMs = 30000;
constexpr int kBurstMs = 240000;  // a bound on a loaded machine, far above what it takes

// Waits until a line holding text (or the other text) has been printed.
bool WaitFor(e2e::Program& p, const std::string& text, int ms, const std::string& orText = "") {
    return p.WaitUntil(
        [&] {
            const std::string& out = p.Output();
            return out.find(text) != std::string::npos ||
                   (!orText.empty() && out.find(orText) != std::string::npos);
        },
        ms);
}

// The record of a small filled box, object (owner, sequence), as the owner's board makes it.
std::vector<BYTE> BoxRecord(DWORD owner, DWORD sequence) {
    CGraphRect box;
    box.Init(nullptr, owner, sequence, 0, 0, 0xFF, 0, 1, kBrushSolid, DefaultWhiteboardFont(), 0);
    const int x = static_cast<int>(sequence * 13 % 1100);
    const int y = static_cast<int>(sequence * 7 % 1600);
    box.AppendPoint(x, y);
    box.AppendPoint(x + 8, y + 6);
    return BuildObjectRecord(0, box);
}

// What a program prints for a board holding exactly these pairs (see the test driver).
std::string BoardLine(DWORD owner, int count) {
    std::uint64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += board_digest::Term(owner, static_cast<DWORD>(i));
    return board_digest::Line(count, sum);
}

bool IsBoardRelay(const srvtest::Bytes& m) {
    return m.size() >= 20 && srvtest::Get32(m, 12) == kGraphRecordCommandWord;
}

struct BurstCase {
    const char* name;
    bool overTcp;  // the programs receive the relays over TCP (else the shipped defaults)
};

class WhiteboardBurst : public ::testing::TestWithParam<BurstCase> {};

constexpr char kMissingText[] = "drawings of the class did not arrive";

TEST_P(WhiteboardBurst, AHundredThousandObjectsReachBothReceiversWholeOrAreToldMissing) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    const BurstCase& c = GetParam();
    std::string config = srvtest::TestConfig();
    for (const char* account :
         {"Name=Student One\nId=11\nRole=2\n", "Name=Student Two\nId=12\nRole=2\n"}) {
        if (!c.overTcp) break;
        const std::size_t at = config.find(account);
        ASSERT_NE(at, std::string::npos);
        config.insert(at + std::strlen(account), "ReceiveProtocol=0\n");
    }
    srvtest::ServerProcess server;
    // A send queue that holds the whole burst: a program that is merely behind on a loaded
    // machine is not logged out as one that stopped reading.
    ASSERT_TRUE(server.Start(config, {"--heartbeat-ms", "1000", "--send-queue-kb", "262144"}));
    const unsigned port = server.TcpPort();

    const std::string digest = e2e::Settings({{"board-digest", ""}});
    e2e::Program first("s1", "p1", port, digest);
    e2e::Program second("s2", "p2", port, digest);
    // Both in the class, listed in either order.
    for (e2e::Program* p : {&first, &second})
        ASSERT_TRUE(WaitFor(*p, "Student One, Student Two", kStartMs, "Student Two, Student One"))
            << p->Output();

    // A watcher counts the relays as a bare transport client gets them, and sees who leaves.
    srvtest::Member watcher;
    ASSERT_TRUE(watcher.Connect(port));
    ASSERT_EQ(watcher.Login({"s3", "p3"}), 0);
    ASSERT_TRUE(watcher.Enter(srvtest::kClassroomId));
    srvtest::Member teacher;
    ASSERT_TRUE(teacher.Connect(port));
    ASSERT_EQ(teacher.Login({"teacher", "tpw"}), 0);
    ASSERT_TRUE(teacher.Enter(srvtest::kClassroomId));

    // As fast as the link takes them.
    for (int i = 0; i < kObjects; ++i) {
        const srvtest::Bytes message =
            srvtest::Relay(3, kGraphRecordTarget, srvtest::kTeacherId, kGraphRecordCommandWord,
                           srvtest::kTeacherId, BoxRecord(srvtest::kTeacherId, i));
        int tries = 0;
        while (!teacher.Send(message) && ++tries < 100000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_LT(tries, 100000) << "the sender's link stayed full";
    }
    int relayed = 0;
    srvtest::Bytes m;
    while (relayed < kObjects && watcher.inbox().Take(IsBoardRelay, &m, srvtest::kWaitMs))
        ++relayed;
    EXPECT_EQ(relayed, kObjects) << "the server did not relay every record";

    const std::string whole = BoardLine(srvtest::kTeacherId, kObjects);
    for (e2e::Program* p : {&first, &second}) {
        if (c.overTcp) {
            EXPECT_TRUE(WaitFor(*p, whole, kBurstMs)) << p->Output().substr(0, 4000);
            continue;
        }
        // Whole, or told what is missing; told only when something is.
        EXPECT_TRUE(WaitFor(*p, whole, kBurstMs, kMissingText)) << p->Output().substr(0, 4000);
        if (p->Output().find(whole) != std::string::npos) {
            EXPECT_EQ(p->Output().find(kMissingText), std::string::npos);
        }
    }

    // Both stayed in the class: no member left, and the programs never lost the server.
    const auto left = [](const srvtest::Bytes& b) {
        return srvtest::CommandOf(b) == server_cmd::kMemberLeft &&
               (srvtest::Get32(b, 4) == srvtest::kStudent1Id ||
                srvtest::Get32(b, 4) == srvtest::kStudent2Id);
    };
    EXPECT_EQ(watcher.inbox().CountAfter(left, 5000), 0);
    for (e2e::Program* p : {&first, &second}) {
        EXPECT_EQ(p->Output().find("Can not connect the server!"), std::string::npos);
        EXPECT_EQ(p->Output().find("drawings of the class were lost"), std::string::npos);
        if (c.overTcp) {
            EXPECT_EQ(p->Output().find(kMissingText), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Relays, WhiteboardBurst,
                         ::testing::Values(BurstCase{"ShippedDefaults", false},
                                           BurstCase{"OverTcp", true}),
                         [](const ::testing::TestParamInfo<BurstCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
