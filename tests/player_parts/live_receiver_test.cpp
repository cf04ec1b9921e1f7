// The live receiver on 127.0.0.1: announcements on the search group (duplicates, generations,
// closed classes, malformed packets) and class traffic on a joined class's group.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <mutex>

#include "base/FixedText.h"
#include "live_fixture.h"
#include "player/parts/CLiveClassReceiver.h"
#include "qt_spin.h"
#include "transport/CMultiCastSocket.h"

using namespace livetest;

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr DWORD kHostId = 0x0A0B0C0D;

struct Record {
    DWORD wParam;
    DWORD source;
    std::vector<BYTE> data;
    bool onInterfaceThread;
};

class LiveReceiverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        searchGroup_ = RandomGroup();
        searchPort_ = FreeUdpPort();
        classGroup_ = RandomGroup();
        classPort_ = FreeUdpPort();
        ASSERT_NE(searchPort_, 0u);
        ASSERT_NE(classPort_, 0u);
        receiver_ = std::make_unique<CLiveClassReceiver>();
        receiver_->SetSettingsSource([this] {
            LiveSettings s;
            s.bindIp = kLoopback;
            s.searchGroup = searchGroup_;
            s.searchPort = searchPort_;
            s.userName = "anna";
            s.hostId = kHostId;
            return s;
        });
        receiver_->SetRecordHandler([this](DWORD w, DWORD src, std::span<const BYTE> d) {
            std::lock_guard<std::mutex> guard(recordsLock_);
            records_.push_back({w, src, std::vector<BYTE>(d.begin(), d.end()),
                                QThread::currentThread() == qApp->thread()});
        });
        receiver_->SetReady(true);
        ASSERT_TRUE(searchSender_.Create(nullptr, searchGroup_.c_str(),
                                         htons(static_cast<uint16_t>(searchPort_)), kLoopback, 0, 0,
                                         1));
        ASSERT_TRUE(classSender_.Create(nullptr, classGroup_.c_str(),
                                        htons(static_cast<uint16_t>(classPort_)), kLoopback, 0, 0,
                                        1));
    }
    void TearDown() override { receiver_.reset(); }

    void Announce(const std::vector<BYTE>& m) {
        ASSERT_GT(searchSender_.Send(0, m.data(), static_cast<int>(m.size()), 1, 1), 0);
    }
    void Cast(const std::vector<BYTE>& m) {
        ASSERT_GT(classSender_.Send(0, m.data(), static_cast<int>(m.size()), 1, 1), 0);
    }
    ClassAnnouncement Class(DWORD id, BYTE flag = 0) {
        return {id,
                "Room " + std::to_string(id),
                "Teacher",
                Address(classGroup_),
                htons(static_cast<uint16_t>(classPort_)),
                flag};
    }
    // Sends a marker class and waits for it: everything sent before has been handled.
    void SyncSearch(DWORD markerId) {
        Announce(ClassListMessage({Class(markerId)}));
        ASSERT_TRUE(qttest::SpinUntil([&] {
            for (const auto& e : receiver_->Classes())
                if (e.classId == markerId) return true;
            return false;
        }));
    }
    std::vector<DWORD> Ids() {
        std::vector<DWORD> ids;
        for (const auto& e : receiver_->Classes())
            ids.push_back(e.classId);
        return ids;
    }
    std::vector<Record> Records() {
        std::lock_guard<std::mutex> guard(recordsLock_);
        return records_;
    }

    std::string searchGroup_, classGroup_;
    UINT searchPort_ = 0, classPort_ = 0;
    std::unique_ptr<CLiveClassReceiver> receiver_;
    CMultiCastSocket searchSender_, classSender_;
    std::mutex recordsLock_;
    std::vector<Record> records_;
};

}  // namespace

TEST_F(LiveReceiverTest, DuplicateClassIdsYieldOneEntryWithTheLastFlag) {
    ASSERT_TRUE(receiver_->StartSearch());
    int added = 0;
    QObject::connect(receiver_.get(), &CLiveClassReceiver::classAdded, [&] { ++added; });
    Announce(ClassListMessage({Class(1, 5), Class(2), Class(1, 9)}));
    ASSERT_TRUE(qttest::SpinUntil([&] { return receiver_->Classes().size() == 2; }));
    qttest::Settle();
    EXPECT_EQ(Ids(), (std::vector<DWORD>{1, 2}));
    EXPECT_EQ(receiver_->Classes()[0].flag, 9u);
    // Announced again (as information): not added twice.
    Announce(ClassInfoMessage(3, Class(1), true));
    Announce(ClassInfoMessage(3, Class(4), true));
    ASSERT_TRUE(qttest::SpinUntil([&] {
        return Ids() == std::vector<DWORD>{1, 4};
    })) << "the first generation empties the list before its entry";
    Announce(ClassInfoMessage(3, Class(4), true));
    Announce(ClassInfoMessage(3, Class(5), true));
    SyncSearch(6);
    EXPECT_EQ(Ids(), (std::vector<DWORD>{1, 4, 5, 6}));
    EXPECT_GE(added, 3);
}

TEST_F(LiveReceiverTest, ANewGenerationEmptiesTheListTheSameOneOnlyAdds) {
    ASSERT_TRUE(receiver_->StartSearch());
    Announce(ClassInfoMessage(7, Class(1), true));
    Announce(ClassInfoMessage(7, Class(2), true));
    ASSERT_TRUE(qttest::SpinUntil([&] { return Ids() == std::vector<DWORD>{1, 2}; }));
    EXPECT_EQ(receiver_->LastGeneration(), 7);
    Announce(ClassInfoMessage(8, Class(3), true));
    ASSERT_TRUE(qttest::SpinUntil([&] { return Ids() == std::vector<DWORD>{3}; }));
    EXPECT_EQ(receiver_->LastGeneration(), 8);
}

TEST_F(LiveReceiverTest, AClosedClassIsListedOnlyForTheAdmittedComputerAndName) {
    ASSERT_TRUE(receiver_->StartSearch());
    Announce(ClassInfoMessage(1, Class(1), false, {{kHostId + 1, "anna"}}));  // another computer
    Announce(ClassInfoMessage(1, Class(2), false, {{kHostId, "Anna"}}));      // another name
    Announce(ClassInfoMessage(1, Class(3), false, {{7, "x"}, {kHostId, "anna"}}));
    Announce(ClassInfoMessage(1, Class(4), false, {{kHostId, "anna"}}, 0));  // n = 0
    SyncSearch(9);
    EXPECT_EQ(Ids(), (std::vector<DWORD>{3, 9}));
}

TEST_F(LiveReceiverTest, MalformedAnnouncementsChangeNothing) {
    ASSERT_TRUE(receiver_->StartSearch());
    std::vector<std::vector<BYTE>> bad;
    bad.push_back({1, 2, 3});
    auto info = ClassInfoMessage(1, Class(1), true);
    bad.push_back(std::vector<BYTE>(info.begin(), info.begin() + 60));  // cut before the flag
    auto v2 = info;
    v2[3] = 2;  // version 2
    bad.push_back(v2);
    auto list = ClassListMessage({Class(2)}, 0xFFFFFFF0);
    list.resize(list.size() - 10);  // the only entry is cut; the count lies
    bad.push_back(list);
    auto closedLying = ClassInfoMessage(1, Class(3), false, {}, 0x7FFFFFFF);
    bad.push_back(closedLying);
    auto other = info;
    other[1] = 99;  // another server command
    bad.push_back(other);
    for (const auto& m : bad)
        Announce(m);
    SyncSearch(5);
    EXPECT_EQ(Ids(), (std::vector<DWORD>{5}));
}

TEST_F(LiveReceiverTest, JoinedClassTrafficBecomesRecordsOnTheRightThreads) {
    receiver_->JoinClass(Address(classGroup_), htons(static_cast<uint16_t>(classPort_)), true);
    EXPECT_TRUE(receiver_->IsReceiving());
    const std::vector<BYTE> stroke = {10, 20, 30, 40};
    const std::vector<BYTE> frame = {5, 176, 0, 144, 0, 0xFF, 0xD8};
    Cast(RelayedPeerMessage(2, 1, 0, 42, stroke));    // whiteboard record, class 2
    Cast(RelayedPeerMessage(0, 2, 0x30, 43, frame));  // video of channel 3, class 0
    Cast(DirectPeerMessage(3, 3, 0, 44, {1, 2}));     // voice, direct, class 3
    Cast(DirectPeerMessage(0, 0, 0, 46, {'h', 0}));   // a chat line, class 0
    auto cut = RelayedPeerMessage(0, 2, 0, 45, {});
    cut.resize(19);  // no room for the sender
    Cast(cut);
    ASSERT_TRUE(qttest::SpinUntil([&] { return Records().size() >= 4; }));
    qttest::Settle();
    const auto got = Records();
    ASSERT_EQ(got.size(), 4u);
    // The command picks the thread, never the delivery class.
    for (const Record& r : got) {
        if (r.wParam == 0) {
            EXPECT_EQ(r.source, 46u);
            EXPECT_TRUE(r.onInterfaceThread);
        } else if (r.wParam == 1) {
            EXPECT_EQ(r.source, 42u);
            EXPECT_EQ(r.data, stroke);
            EXPECT_TRUE(r.onInterfaceThread);
        } else if (r.wParam == ((0x30u << 16) | 2)) {
            EXPECT_EQ(r.source, 43u);
            EXPECT_EQ(r.data, frame);
            EXPECT_FALSE(r.onInterfaceThread);
        } else {
            EXPECT_EQ(r.wParam, 3u);
            EXPECT_EQ(r.source, 44u);
            EXPECT_FALSE(r.onInterfaceThread);
        }
    }
}

TEST_F(LiveReceiverTest, AGenerationWithoutTheJoinedClassLeavesIt) {
    ASSERT_TRUE(receiver_->StartSearch());
    Announce(ClassInfoMessage(1, Class(1), true));
    ASSERT_TRUE(qttest::SpinUntil([&] { return Ids() == std::vector<DWORD>{1}; }));
    const auto joined = receiver_->Classes()[0];
    receiver_->JoinClass(joined.groupAddress, joined.groupPort, true);
    int left = 0;
    QObject::connect(receiver_.get(), &CLiveClassReceiver::classLeft, [&] { ++left; });
    // The same generation: still receiving.
    Announce(ClassInfoMessage(1, Class(2), true));
    ASSERT_TRUE(qttest::SpinUntil([&] { return Ids().size() == 2; }));
    EXPECT_TRUE(receiver_->IsReceiving());
    // A new generation while the list held the class: stays.
    Announce(ClassInfoMessage(2, Class(3), true));
    ASSERT_TRUE(qttest::SpinUntil([&] { return Ids() == std::vector<DWORD>{3}; }));
    EXPECT_TRUE(receiver_->IsReceiving());
    EXPECT_EQ(left, 0);
    // Class 3 has another group: the list no longer holds the joined one.
    ClassAnnouncement elsewhere = Class(4);
    elsewhere.group = Address("239.9.9.9");
    Announce(ClassInfoMessage(2, elsewhere, true));
    ASSERT_TRUE(qttest::SpinUntil([&] { return Ids() == std::vector<DWORD>{3, 4}; }));
    // The ending generation still listed class 3 in the joined group: stays, and the list
    // then holds class 4 alone.
    Announce(ClassInfoMessage(3, elsewhere, true));
    ASSERT_TRUE(qttest::SpinUntil([&] { return Ids() == std::vector<DWORD>{4}; }));
    EXPECT_TRUE(receiver_->IsReceiving()) << "the ended generation listed class 3 in its group";
    Announce(ClassInfoMessage(4, elsewhere, true));
    ASSERT_TRUE(qttest::SpinUntil([&] { return left == 1; }));
    EXPECT_FALSE(receiver_->IsReceiving());
    EXPECT_EQ(receiver_->JoinedGroup(), 0u);
    EXPECT_EQ(receiver_->JoinedPort(), 0u);
}

TEST_F(LiveReceiverTest, NothingIsHandledWhileNotReadyAndTeardownIsClean) {
    receiver_->SetReady(false);
    ASSERT_TRUE(receiver_->StartSearch());
    receiver_->JoinClass(Address(classGroup_), htons(static_cast<uint16_t>(classPort_)), true);
    Announce(ClassListMessage({Class(1)}));
    Cast(RelayedPeerMessage(0, 2, 0, 43, {5, 176, 0, 144, 0, 1}));
    qttest::SpinUntil([] { return false; }, 300);
    EXPECT_TRUE(receiver_->Classes().empty());
    EXPECT_TRUE(Records().empty());
    // A stream of class data while the receiver goes: no handler call after destruction.
    receiver_->SetReady(true);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const auto m = RelayedPeerMessage(0, 2, 0, 43, std::vector<BYTE>(3000, 7));
        for (int i = 0; i < 2000 && !stop.load(); ++i)
            classSender_.Send(0, m.data(), static_cast<int>(m.size()), 1, 1);
    });
    qttest::SpinUntil([&] { return !Records().empty(); }, 3000);
    receiver_.reset();
    const std::size_t after = Records().size();
    qttest::SpinUntil([] { return false; }, 200);
    EXPECT_EQ(Records().size(), after);
    stop.store(true);
    flood.join();
}
