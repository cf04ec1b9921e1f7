// The discussion messages byte for byte, and the readers' handling of hostile payloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes_fixture.h"
#include "discussion/DiscussionMessages.h"
#include "discussion_fixture.h"

namespace {

using namespace discussion;

using testbytes::Hex;

struct EncodeCase {
    const char* name;
    std::vector<BYTE> built;
    const char* expected;
};

TEST(DiscussionMessages, EncodeByteExact) {
    const EncodeCase cases[] = {
        {"chat to class", BuildChatLine(7, RelayTarget::WholeClass(), "A: hi\r\n"),
         "00002301 FDFFFFFF 07000000 00001401 07000000 413a206869 0d0a 00"},
        {"chat to member", BuildChatLine(7, RelayTarget::Member(9), "A ==> B: x\r\n"),
         "00002201 09000000 07000000 00001401 07000000 41203d3d3e20423a2078 0d0a 00"},
        {"private text", BuildPrivateText(0x01020304, "hey"), "02001401 04030201 686579 00"},
        {"private voice start", BuildPrivateVoiceNotice(7, 9, true),
         "00002201 09000000 07000000 010B2401 07000000"},
        {"private voice stop", BuildPrivateVoiceNotice(7, 9, false),
         "00002201 09000000 07000000 000B2401 07000000"},
        {"mail to class", BuildMail(7, RelayTarget::WholeClass(), 0x11223344, "Hi"),
         "00002301 FDFFFFFF 07000000 00043401 07000000 44332211 4869 00"},
        {"mail to group", BuildMail(7, RelayTarget::Group(FeatureGroupId(7)), 1, "Q"),
         "00002301 03000007 07000000 00043401 07000000 01000000 51 00"},
        {"talk request", BuildTalkRequest(7, 9, true),
         "00002201 09000000 07000000 020B3401 07000000 01"},
        {"talk withdrawn", BuildTalkRequest(7, 9, false),
         "00002201 09000000 07000000 020B3401 07000000 00"},
        {"talk accepted", BuildTalkReply(9, 7, true),
         "00002201 07000000 09000000 030B3401 09000000 01"},
        {"talk refused", BuildTalkReply(9, 7, false),
         "00002201 07000000 09000000 030B3401 09000000 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, Hex(c.expected)) << c.name;
}

TEST(DiscussionMessages, WordsAreTheProtocolsOwn) {
    EXPECT_EQ(kChatLineWord, 0x01140000u);
    EXPECT_EQ(kPrivateTextWord, 0x01140002u);
    EXPECT_EQ(kPrivateVoiceStartWord, 0x01240B01u);
    EXPECT_EQ(kPrivateVoiceStopWord, 0x01240B00u);
    EXPECT_EQ(kMailWord, 0x01340400u);
    EXPECT_EQ(kTalkRequestWord, 0x01340B02u);
    EXPECT_EQ(kTalkReplyWord, 0x01340B03u);
}

TEST(DiscussionMessages, EmbeddedNulEndsTheTextOnTheWire) {
    const auto msg = BuildPrivateText(1, std::string_view("ab\0cd", 5));
    EXPECT_EQ(msg, Hex("02001401 01000000 6162 00"));
}

TEST(DiscussionMessages, BuiltMessagesReadBack) {
    const auto chat = BuildChatLine(3, RelayTarget::WholeClass(), "Ann: hello\r\n");
    const auto relay = disctest::ReadRelay(chat);
    // The router hands on the payload after the second sender id.
    EXPECT_EQ(ParseChatLine(relay.payload), std::optional<std::string>("Ann: hello\r\n"));

    const auto mail = disctest::ReadRelay(BuildMail(3, RelayTarget::Member(4), 99, "note"));
    const auto body = ParseMail(mail.payload);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->sendTick, 99u);
    EXPECT_EQ(body->text, "note");

    const auto text = BuildPrivateText(3, "psst");
    EXPECT_EQ(ParsePrivateText(std::span<const BYTE>(text).subspan(8)),
              std::optional<std::string>("psst"));
    EXPECT_EQ(ParseTalkFlag(disctest::ReadRelay(BuildTalkReply(1, 2, true)).payload),
              std::optional<bool>(true));
}

struct HostileCase {
    const char* name;
    std::vector<BYTE> payload;
};

TEST(DiscussionMessages, HostileChatAndPrivatePayloadsAreDropped) {
    std::vector<BYTE> huge(kMaxChatLineBytes + 10, 'x');
    huge.back() = 0;  // the terminator lies beyond the bound
    std::vector<BYTE> longPrivate(kMaxPrivateTextBytes + 1, 'y');
    longPrivate.back() = 0;
    const HostileCase chat[] = {
        {"empty", {}},
        {"unterminated", disctest::Bytes("no end", false)},
        {"huge", huge},
    };
    for (const auto& c : chat)
        EXPECT_FALSE(ParseChatLine(c.payload)) << c.name;
    EXPECT_FALSE(ParsePrivateText(longPrivate));
    EXPECT_FALSE(ParsePrivateText(disctest::Bytes("x", false)));
    // The longest accepted line: the terminator is the last byte within the bound.
    std::vector<BYTE> longest(kMaxChatLineBytes, 'z');
    longest.back() = 0;
    ASSERT_TRUE(ParseChatLine(longest));
    EXPECT_EQ(ParseChatLine(longest)->size(), kMaxChatLineBytes - 1);
}

TEST(DiscussionMessages, HostileMailPayloadsAreDropped) {
    std::vector<BYTE> huge(4 + kMaxMailTextBytes + 1, 'm');
    huge.back() = 0;
    const HostileCase mail[] = {
        {"empty", {}},
        {"short tick", {1, 2, 3}},
        {"tick only", {1, 2, 3, 4}},
        {"unterminated", {1, 2, 3, 4, 'a', 'b'}},
        {"huge", huge},
    };
    for (const auto& c : mail)
        EXPECT_FALSE(ParseMail(c.payload)) << c.name;
    EXPECT_FALSE(ParseTalkFlag({}));
    // Bytes after the terminator are ignored.
    const std::vector<BYTE> trailing = {0, 0, 0, 0, 'o', 'k', 0, 'z', 'z'};
    ASSERT_TRUE(ParseMail(trailing));
    EXPECT_EQ(ParseMail(trailing)->text, "ok");
}

}  // namespace
