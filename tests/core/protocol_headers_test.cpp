#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ByteWriter.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/ServerCommands.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(CommandWordTest, FieldsAreTakenFromTheirBits) {
    struct Case {
        COMMAND_WORD word;
        BYTE version, deliveryClass, kind, command, subCode;
    };
    const Case cases[] = {
        {0x01211100, 1, 2, 1, 17, 0},     // heartbeat
        {0x01141C00, 1, 1, 4, 28, 0},     // screen annotation, peer command
        {0x01342500, 1, 3, 4, 37, 0},     // start-class sound
        {0x01220000, 1, 2, 2, 0, 0},      // relay to one member
        {0x0131170A, 1, 3, 1, 23, 0x0A},  // quiz traffic
        {0x02F4FFEE, 2, 15, 4, 0xFF, 0xEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(WordVersion(c.word), c.version);
        EXPECT_EQ(WordClass(c.word), c.deliveryClass);
        EXPECT_EQ(WordKind(c.word), c.kind);
        EXPECT_EQ(WordCommand(c.word), c.command);
        EXPECT_EQ(WordSubCode(c.word), c.subCode);
        if (c.version == 1) {
            EXPECT_EQ(MakeCommandWord(c.deliveryClass, c.kind, c.command, c.subCode), c.word);
        }
    }
    EXPECT_EQ(MakePeerWord(28, 0, kClassUrgent), 0x01141C00u);
    EXPECT_EQ(FeatureGroupId(0x12), 0x12000003u);
}

TEST(CommandWordTest, ClientServerWordsAreThoseOfTheCommandTable) {
    using namespace server_cmd;
    const std::pair<COMMAND_WORD, COMMAND_WORD> cases[] = {
        {kWordLogin, 0x01210000},
        {kWordLogout, 0x01210200},
        {kWordEnterClassroom, 0x01210300},
        {kWordOpenGroup, 0x01210600},
        {kWordCloseGroup, 0x01210700},
        {kWordAddGroupMembers, 0x01210800},
        {kWordRemoveGroupMembers, 0x01210900},
        {kWordHeartbeat, 0x01211100},
        {kWordConnectionLost, 0x01211300},
        {kWordMemberFlags, 0x01211400},
        {kWordAccountData, 0x01211500},
        {kWordAccountDataClass3, 0x01311500},
        {FileDistributionWord(5), 0x01211605},
        {FileDistributionWord(8, kClassQueuedNoLanRelay), 0x01311608},
        {QuizWord(1), 0x01311701},
        {kWordKickByPeerHandler, 0x01211800},
        {kWordKickMembers, 0x01211801},
        {kWordClassParameters, 0x01211B00},
        {kWordClassStartStop, 0x01211C00},
        {kWordSecondLink, 0x01211E00},
        {kWordClassNotice, 0x01212100},
        {kWordCastComputerAddress, 0x01212300},
        {kWordCastComputerReplace, 0x01212401},
        {kWordHostLogin, 0x01212600},
    };
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, expected);
}

TEST(HeaderBuilderTest, TheHeartbeatIsEightBytes) {
    ByteWriter w;
    AppendCommandHeader(w, server_cmd::kWordHeartbeat, 0x00A1B2C3);
    EXPECT_EQ(w.Bytes(), (Bytes{0x00, 0x11, 0x21, 0x01, 0xC3, 0xB2, 0xA1, 0x00}));
    const auto direct = MakeDirectHeader(server_cmd::kWordHeartbeat, 0x00A1B2C3);
    EXPECT_EQ(Bytes(direct.begin(), direct.end()), w.Bytes());
}

TEST(HeaderBuilderTest, RelayHeadersCarryTargetSenderTwiceAndTheInnerWord) {
    ByteWriter group;
    AppendRelayHeaderToGroup(group, kGroupWholeClass, 0x01141C00, 7);
    EXPECT_EQ(group.Bytes(), (Bytes{0x00, 0x00, 0x23, 0x01, 0xFD, 0xFF, 0xFF, 0xFF, 0x07, 0x00,
                                    0x00, 0x00, 0x00, 0x1C, 0x14, 0x01, 0x07, 0x00, 0x00, 0x00}));
    ByteWriter user;
    AppendRelayHeaderToUser(user, 0x01020304, 0x01341500, 0xAABBCCDD);
    EXPECT_EQ(user.Bytes(), (Bytes{0x00, 0x00, 0x22, 0x01, 0x04, 0x03, 0x02, 0x01, 0xDD, 0xCC,
                                   0xBB, 0xAA, 0x00, 0x15, 0x34, 0x01, 0xDD, 0xCC, 0xBB, 0xAA}));
    EXPECT_EQ(user.Size(), kRelayHeaderSize);
}

Bytes Message(std::initializer_list<DWORD> words, const std::string& payload = {}) {
    ByteWriter w;
    for (DWORD v : words)
        w.WriteU32(v);
    w.WriteText(payload);
    return w.Take();
}

struct RouteCase {
    const char* name;
    Bytes message;
    bool routed;
    bool peer = false;
    BYTE deliveryClass = 0;
    std::size_t bodyOffset = 0;
    DWORD sender = 0;
    std::size_t payloadOffset = 0;
    bool lanRelay = false;
};

TEST(RouteMessageTest, ReadingRulesGiveHandlerBodyAndClass) {
    const RouteCase cases[] = {
        {"heartbeat answer, no body", Message({0x01211200}), true, false, 2, 4, 0, 4},
        {"member left", Message({0x01210500, 42}), true, false, 2, 4, 0, 4},
        {"direct peer command", Message({0x01140100, 9}, "xy"), true, true, 1, 4, 9, 8},
        {"direct peer command, sender only", Message({0x01340800, 9}), true, true, 3, 4, 9, 8},
        {"relayed to a member, peer", Message({0x01220000, 5, 9, 0x01341500, 9}, "in"), true, true,
         3, 16, 9, 20},
        {"relayed to the class, class 1", Message({0x01230000, kGroupWholeClass, 9, 0x01141C00, 9}),
         true, true, 1, 16, 9, 20, true},
        {"relayed to the class, class 2", Message({0x01230000, 77, 9, 0x01240600, 9}), true, true,
         2, 16, 9, 20, true},
        {"relayed to the class, class 3", Message({0x01230000, 77, 9, 0x01340400, 9}), true, true,
         3, 16, 9, 20, false},
        {"outer class ignored when relayed", Message({0x01030000, 77, 9, 0x01340400, 9}), true,
         true, 3, 16, 9, 20, false},
        {"relayed server command", Message({0x01230000, 77, 9, 0x01311700, 9}, "q"), true, false, 3,
         16, 0, 16, false},
        // Dropped.
        {"empty", Bytes{}, false},
        {"short word", Bytes{0x00, 0x11, 0x21}, false},
        {"version 2, kind 1", Message({0x02211200}), false},
        {"version 2, kind 4", Message({0x02140100, 9}), false},
        {"version 2, kind 2", Message({0x02220000, 5, 9, 0x01341500, 9}), false},
        {"version 2, kind 3", Message({0x02230000, 5, 9, 0x01341500, 9}), false},
        {"version 0", Message({0x00211200}), false},
        {"kind 0", Message({0x01200000, 1}), false},
        {"kind 5", Message({0x01250000, 1, 2, 3, 4, 5}), false},
        {"peer without sender", Message({0x01140100}), false},
        {"peer with part of a sender", Bytes{0x00, 0x01, 0x14, 0x01, 9, 0, 0}, false},
        {"relay header cut short", Message({0x01230000, 5, 9}), false},
        {"relay without its inner word", Message({0x01220000, 5, 9}, "ab"), false},
        {"relay of 19 bytes",
         [] {
             Bytes m = Message({0x01220000, 5, 9, 0x01341500, 9});
             m.pop_back();
             return m;
         }(),
         false},
        {"relay carrying a relay", Message({0x01230000, 5, 9, 0x01230000, 9}), false},
        {"relay carrying kind 2", Message({0x01220000, 5, 9, 0x01220000, 9}), false},
        {"relay carrying inner version 2", Message({0x01220000, 5, 9, 0x02341500, 9}), false},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = RouteMessage(c.message);
        ASSERT_EQ(m.has_value(), c.routed);
        if (!m) continue;
        EXPECT_EQ(m->IsPeerCommand(), c.peer);
        EXPECT_EQ(m->IsServerCommand(), !c.peer);
        EXPECT_EQ(m->DeliveryClass(), c.deliveryClass);
        EXPECT_EQ(m->IsImmediate(), c.deliveryClass <= 1);
        EXPECT_EQ(m->body.data() - c.message.data(), static_cast<std::ptrdiff_t>(c.bodyOffset));
        EXPECT_EQ(m->body.size(), c.message.size() - c.bodyOffset);
        EXPECT_EQ(m->senderId, c.sender);
        EXPECT_EQ(m->payload.data() - c.message.data(),
                  static_cast<std::ptrdiff_t>(c.payloadOffset));
        EXPECT_EQ(m->payload.size(), c.message.size() - c.payloadOffset);
        EXPECT_EQ(m->MayRelayToLan(), c.lanRelay);
    }
}

TEST(RouteMessageTest, RelayFieldsAreReported) {
    const Bytes msg = Message({0x01220000, 5, 9, 0x01342500, 11}, "abc");
    const auto m = RouteMessage(msg);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->relayed);
    EXPECT_EQ(m->word, 0x01220000u);
    EXPECT_EQ(m->routingWord, 0x01342500u);
    EXPECT_EQ(m->relayTarget, 5u);
    EXPECT_EQ(m->relaySender, 9u);
    EXPECT_EQ(m->senderId, 11u);  // the body's sender id is the one handed on
    EXPECT_EQ(m->Command(), 37);
    EXPECT_EQ(std::string(m->payload.begin(), m->payload.end()), "abc");
}

}  // namespace
