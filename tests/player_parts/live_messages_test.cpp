// The player's reading of class announcements, message headers and video frame heads.
#include <gtest/gtest.h>

#include "base/FixedText.h"
#include "live_fixture.h"
#include "player/parts/LiveMessages.h"

using namespace livetest;

namespace {

std::span<const BYTE> Body(const std::vector<BYTE>& m) {
    return std::span<const BYTE>(m).subspan(4);
}

ClassAnnouncement Class(DWORD id, const char* name = "Room", BYTE flag = 0) {
    return {id, name, "Teacher", Address("239.1.2.3"), 0x581E, flag};
}

}  // namespace

TEST(LiveMessages, ClassListReadsPackedEntriesAndOnlyThoseInsideTheBody) {
    const auto m = ClassListMessage({Class(7, "Physics", 3), Class(8, "Chemistry")});
    auto list = live::ParseClassList(Body(m));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].classId, 7u);
    EXPECT_EQ(FixedTextView(list[0].classroomName), "Physics");
    EXPECT_EQ(FixedTextView(list[0].teacherName), "Teacher");
    EXPECT_EQ(list[0].flag, 3u);
    EXPECT_EQ(list[0].groupAddress, Address("239.1.2.3"));
    EXPECT_EQ(list[0].groupPort, 0x581Eu);
    EXPECT_EQ(list[1].classId, 8u);
    EXPECT_EQ(4 + 4 + 2 * 75u, m.size());

    // A count beyond the body: only whole entries are read; a cut entry is not.
    const auto lying = ClassListMessage({Class(1), Class(2)}, 1000000);
    EXPECT_EQ(live::ParseClassList(Body(lying)).size(), 2u);
    std::vector<BYTE> cut = lying;
    cut.resize(cut.size() - 1);
    EXPECT_EQ(live::ParseClassList(Body(cut)).size(), 1u);
    EXPECT_TRUE(live::ParseClassList(std::span<const BYTE>(m).subspan(4, 3)).empty());
}

TEST(LiveMessages, ClassListIsCapped) {
    std::vector<ClassAnnouncement> many;
    for (DWORD i = 0; i < live::kMaxClasses + 10; ++i)
        many.push_back(Class(i + 1));
    const auto m = ClassListMessage(many);
    EXPECT_EQ(live::ParseClassList(Body(m)).size(), live::kMaxClasses);
}

TEST(LiveMessages, ClassInformationOpenClosedAndBoundedPairs) {
    const auto open = ClassInfoMessage(4, Class(9, "History"), true);
    auto info = live::ParseClassInformation(Body(open));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->open);
    EXPECT_EQ(info->entry.classId, 9u);
    EXPECT_EQ(info->entry.groupPort, 0x581Eu);
    EXPECT_EQ(info->entry.flag, 0u);
    EXPECT_TRUE(live::Admits(*info, 1, ""));

    const auto closed =
        ClassInfoMessage(4, Class(9), false, {{0x11223344, "anna"}, {0x55667788, "ben"}});
    info = live::ParseClassInformation(Body(closed));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->open);
    ASSERT_EQ(info->admitted.size(), 2u);
    EXPECT_TRUE(live::Admits(*info, 0x55667788, "ben"));
    EXPECT_FALSE(live::Admits(*info, 0x11223344, "ben"));  // the name of another computer
    EXPECT_FALSE(live::Admits(*info, 0x55667788, "Ben"));  // case counts
    EXPECT_FALSE(live::Admits(*info, 0x55667788, ""));

    // n far beyond the body: only pairs with 84 + 36 (i + 1) ≤ length are read.
    const auto lying = ClassInfoMessage(4, Class(9), false, {{1, "a"}, {2, "b"}}, 0x7FFFFFFF);
    info = live::ParseClassInformation(Body(lying));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->admitted.size(), 2u);
    std::vector<BYTE> cut = lying;
    cut.resize(cut.size() - 1);
    info = live::ParseClassInformation(Body(cut));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->admitted.size(), 1u);

    // Shorter than the open flag: nothing; closed without a count: admits nobody.
    EXPECT_FALSE(live::ParseClassInformation(std::span<const BYTE>(open).subspan(4, 79)));
    info = live::ParseClassInformation(std::span<const BYTE>(closed).subspan(4, 80));
    ASSERT_TRUE(info);
    EXPECT_FALSE(live::Admits(*info, 0x11223344, "anna"));
}

TEST(LiveMessages, HeaderRules) {
    const std::vector<BYTE> payload = {1, 2, 3};
    struct Case {
        const char* what;
        std::vector<BYTE> message;
        bool kept;
        bool data;
    };
    std::vector<BYTE> relayOfServer = RelayedPeerMessage(2, 1, 0, 5, payload);
    relayOfServer[14] = static_cast<BYTE>((relayOfServer[14] & 0xF0) | 1);  // inner kind 1
    std::vector<BYTE> relayToOne = RelayedPeerMessage(2, 1, 0, 5, payload);
    relayToOne[2] = static_cast<BYTE>((relayToOne[2] & 0xF0) | 2);
    std::vector<BYTE> version2 = DirectPeerMessage(0, 2, 0, 5, payload);
    version2[3] = 2;
    const std::vector<BYTE> relay = RelayedPeerMessage(2, 1, 0, 5, payload);
    const std::vector<BYTE> direct = DirectPeerMessage(0, 2, 0x10, 5, payload);
    const Case cases[] = {
        {"empty", {}, false, false},
        {"three bytes", {1, 2, 3}, false, false},
        {"version 2", version2, false, false},
        {"relay cut before the sender", std::vector<BYTE>(relay.begin(), relay.begin() + 19), false,
         false},
        {"direct cut before the sender", std::vector<BYTE>(direct.begin(), direct.begin() + 7),
         false, false},
        {"relay carrying a server command", relayOfServer, false, false},
        {"relay to one member", relayToOne, false, false},
        {"relay to a group", relay, true, true},
        {"relay with the sender only", std::vector<BYTE>(relay.begin(), relay.begin() + 20), true,
         true},
        {"direct", direct, true, true},
        {"server command", ClassListMessage({}), true, false},
    };
    for (const Case& c : cases) {
        const auto p = live::ClassifyLivePacket(c.message);
        EXPECT_EQ(p.has_value(), c.kept) << c.what;
        if (!p || !c.kept) continue;
        EXPECT_EQ(p->kind == live::LivePacket::Kind::kData, c.data) << c.what;
    }
    const auto r = live::ClassifyLivePacket(relay);
    EXPECT_EQ(r->sourceId, 5u);
    EXPECT_EQ(std::vector<BYTE>(r->data.begin(), r->data.end()), payload);
    EXPECT_EQ(r->RecordParam(), 1u);
    EXPECT_EQ(r->DeliveryClass(), 2);
    const auto d = live::ClassifyLivePacket(direct);
    EXPECT_EQ(d->RecordParam(), (0x10u << 16) | 2u);
    EXPECT_EQ(d->DeliveryClass(), 0);
    // The command picks the receive thread, whatever class the sender wrote.
    EXPECT_FALSE(r->OnReceiveThread()) << "a whiteboard record";
    EXPECT_TRUE(d->OnReceiveThread()) << "a video frame";
    const auto chat = live::ClassifyLivePacket(DirectPeerMessage(0, 0, 0, 5, payload));
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->OnReceiveThread()) << "a chat line of class 0";
    const auto list = live::ClassifyLivePacket(ClassListMessage({}));
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->OnReceiveThread()) << "an announcement";
}

TEST(LiveMessages, VideoFrameHeads) {
    auto head = [](int codec, int w, int h) {
        return std::vector<BYTE>{static_cast<BYTE>(codec), static_cast<BYTE>(w),
                                 static_cast<BYTE>(w >> 8), static_cast<BYTE>(h),
                                 static_cast<BYTE>(h >> 8)};
    };
    EXPECT_TRUE(live::ReadVideoFrameHead(head(5, 176, 144)));
    EXPECT_TRUE(live::ReadVideoFrameHead(head(1, 4096, 4096)));
    EXPECT_FALSE(live::ReadVideoFrameHead(head(1, 4097, 10)));
    EXPECT_FALSE(live::ReadVideoFrameHead(head(1, 10, 4097)));
    EXPECT_FALSE(live::ReadVideoFrameHead(head(1, 0, 10)));
    EXPECT_FALSE(live::ReadVideoFrameHead(head(1, 65535, 65535)));
    auto four = head(5, 176, 144);
    four.pop_back();
    EXPECT_FALSE(live::ReadVideoFrameHead(four));
}
