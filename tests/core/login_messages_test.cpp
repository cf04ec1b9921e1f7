#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "base/ByteWriter.h"
#include "protocol/LoginMessages.h"
#include "protocol/ServerCommands.h"

namespace {

using Bytes = std::vector<BYTE>;

LoginRequestFields Fields() {
    LoginRequestFields f;
    f.loginName = "anna";
    f.password = "secret";
    f.networkSpeed = 3;
    f.connectionType = 2;
    f.receiveProtocol = 1;
    f.sendProtocol = 1;
    f.localIp = htonl(0xC0A80105);  // 192.168.1.5
    f.localUdpPort = htons(4000);
    f.hostId = 0x44332211;
    return f;
}

TEST(LoginRequest, FieldsStandWhereTheServerReadsThem) {
    const Bytes m = BuildLoginRequest(Fields());
    ASSERT_EQ(m.size(), 82u);
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 4), (Bytes{0x00, 0x00, 0x21, 0x01}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[4])), "anna");
    EXPECT_EQ(m[4 + 31], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[36])), "secret");
    EXPECT_EQ(m[68], 3);
    EXPECT_EQ(m[69], 0x21);
    EXPECT_EQ(Bytes(m.begin() + 70, m.begin() + 74), (Bytes{192, 168, 1, 5}));
    EXPECT_EQ(Bytes(m.begin() + 74, m.begin() + 76), (Bytes{0x0F, 0xA0}));
    EXPECT_EQ(m[76], 4);
    EXPECT_EQ(Bytes(m.begin() + 77, m.begin() + 81), (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(m[81], 1);
}

TEST(LoginRequest, HostStartedRequestCarriesTheHostField) {
    LoginRequestFields f = Fields();
    f.hostField = "12";
    const Bytes m = BuildLoginRequest(f);
    ASSERT_EQ(m.size(), 114u);
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 4), (Bytes{0x00, 0x26, 0x21, 0x01}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[82])), "12");
}

TEST(LoginRequest, LongNamesAreCutAtACharacterAndTerminated) {
    LoginRequestFields f = Fields();
    f.loginName = std::string(30, 'a') + "\xC3\xA9";  // 32 bytes, the last character two bytes
    f.password = std::string(40, 'p');
    const Bytes m = BuildLoginRequest(f);
    ASSERT_EQ(m.size(), 82u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[4])), std::string(30, 'a'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[36])), std::string(31, 'p'));
    EXPECT_EQ(m[36 + 31], 0);
}

TEST(LoginRequest, WipingClearsThePassword) {
    Bytes m = BuildLoginRequest(Fields());
    WipeBytes(m);
    EXPECT_TRUE(m.empty());
    std::string s = "secret";
    WipeString(s);
    EXPECT_TRUE(s.empty());
}

Bytes ReplyBody(bool optional, std::optional<DWORD> hostClassroom) {
    ByteWriter out;
    out.WriteNetU16(htons(5000));
    out.WriteU8(2);
    out.WriteU32(17);
    out.WriteFixedText("Bob", 32);
    out.WriteNetU32(htonl(0x7F000001));
    out.WriteNetU16(htons(5001));
    out.WriteU32(20000);
    out.WriteU16(1200);
    out.WriteU16(9);
    out.WriteU8(1);
    if (optional) {
        out.WriteU8(0);
        out.WriteU8(3);
    }
    if (hostClassroom) out.WriteU32(*hostClassroom);
    return out.Take();
}

TEST(LoginReplyTest, SuccessBodyIsRead) {
    const Bytes body = ReplyBody(false, std::nullopt);
    ASSERT_EQ(body.size(), 54u);
    auto r = ParseLoginReply(MakeServerWord(server_cmd::kLoginReply, 0), body.data(),
                             static_cast<int>(body.size()), false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->serverUdpPort, htons(5000));
    EXPECT_EQ(r->role, 2);
    EXPECT_EQ(r->memberId, 17u);
    EXPECT_EQ(r->displayName, "Bob");
    EXPECT_EQ(r->myIp, htonl(0x7F000001));
    EXPECT_EQ(r->screenUdpPort, htons(5001));
    EXPECT_EQ(r->heartbeatMs, 20000u);
    EXPECT_EQ(r->packetSize, 1200);
    EXPECT_EQ(r->latestVersion, 9);
    EXPECT_TRUE(r->updateCompulsory);
    EXPECT_FALSE(r->receiveProtocol);
    EXPECT_FALSE(r->sendProtocol);
}

TEST(LoginReplyTest, OptionalBytesAndHostClassroom) {
    const struct {
        bool optional;
        bool host;
        size_t size;
    } cases[] = {{true, false, 56}, {false, true, 58}, {true, true, 60}};
    for (auto c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes body = ReplyBody(c.optional, c.host ? std::optional<DWORD>(4) : std::nullopt);
        ASSERT_EQ(body.size(), c.size);
        auto r = ParseLoginReply(MakeServerWord(server_cmd::kLoginReply, 0), body.data(),
                                 static_cast<int>(body.size()), c.host);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->receiveProtocol.has_value(), c.optional);
        if (c.optional) {
            EXPECT_EQ(*r->receiveProtocol, 0);
            EXPECT_EQ(*r->sendProtocol, 3);
        }
        EXPECT_EQ(r->hostClassroom.has_value(), c.host);
        if (c.host) {
            EXPECT_EQ(*r->hostClassroom, 4u);
        }
    }
}

TEST(LoginReplyTest, RefusalsHaveNoBodyAndShortBodiesAreDropped) {
    auto refused = ParseLoginReply(MakeServerWord(server_cmd::kLoginReply, 1), nullptr, 0, false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 1);
    const Bytes body = ReplyBody(false, std::nullopt);
    EXPECT_FALSE(
        ParseLoginReply(MakeServerWord(server_cmd::kLoginReply, 0), body.data(), 53, false));
    EXPECT_FALSE(ParseLoginReply(MakeServerWord(server_cmd::kLoginReply, 0), body.data(), 54,
                                 true));  // the host program's classroom is missing
    EXPECT_FALSE(
        ParseLoginReply(MakeServerWord(server_cmd::kMemberLeft, 0), body.data(), 54, false));
}

TEST(LoginResults, StatusesMapToResultsAndTexts) {
    const struct {
        BYTE status;
        int result;
        const char* text;
    } cases[] = {
        {0, 0, ""},
        {1, 3, "Incorrect user name or password!"},
        {2, 2, "The user has logined!"},
        {3, 5, "The version you used is not accord with the server!"},
        {4, 6, "The user not exist!"},
        {5, 7, "The user hardwave ID error!"},
        {6, 8, "The user number has reached the server limited!"},
        {7, 9, "The account is disabled this time!"},
        // A status the client does not know is a refusal, never a success.
        {8, kResultRefused, "Incorrect user name or password!"},
        {255, kResultRefused, "Incorrect user name or password!"},
    };
    for (auto c : cases) {
        EXPECT_EQ(LoginResultForStatus(c.status), c.result) << int(c.status);
        EXPECT_STREQ(LoginResultText(c.result), c.text) << int(c.status);
    }
    EXPECT_STREQ(LoginResultText(kResultCannotConnect), "Can not connect the server!");
    EXPECT_STREQ(LoginResultText(kResultTimeOut), "Time out to connect the server!");
}

}  // namespace
