#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "protocol/ClassroomRecord.h"
#include "protocol/UserRecord.h"

namespace {

using Bytes = std::vector<BYTE>;

void Put(Bytes& b, std::size_t offset, std::initializer_list<BYTE> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PutText(Bytes& b, std::size_t offset, const std::string& text) {
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A member record laid out by offset, independent of the writer.
Bytes WireMember() {
    Bytes b(kUserRecordWireSize, 0);
    Put(b, 0, {0x15, 0x00, 0x00, 0x00});   // id 21
    PutText(b, 4, "student1");             // login name
    PutText(b, 36, "Anna M\xC3\xBCller");  // display name
    Put(b, 68, {2});                       // role student
    Put(b, 69, {0x7F});                    // server byte
    Put(b, 70, {0x25, 0x10, 0x00, 0x00});  // flags 0x1025
    Put(b, 74, {3});                       // network speed
    Put(b, 75, {0x21});                    // connection type 2, send protocol 1
    Put(b, 76, {192, 0, 2, 10});           // public address
    Put(b, 80, {0x1F, 0x90});              // public port 8080 in network order
    Put(b, 82, {10, 1, 2, 3});             // private address
    Put(b, 86, {0x1F, 0x91});              // private port 8081
    Put(b, 88, {0x34, 0x12});              // server word
    Put(b, 90, {0xFE, 0xFF, 0xFF, 0xFF});  // score
    return b;
}

Bytes WireClassroom() {
    Bytes b(kClassroomRecordWireSize, 0);
    Put(b, 0, {0x01, 0x00, 0x00, 0x00});
    PutText(b, 4, "Physics 1");
    Put(b, 36, {0x15, 0x00, 0x00, 0x00});
    PutText(b, 40, "Room B");
    Put(b, 72, {1});
    Put(b, 73, {0x05, 0x00, 0x00, 0x00});
    Put(b, 77, {0x28, 0x00, 0x00, 0x00});
    Put(b, 81, {0xEF, 0xBE, 0xAD, 0xDE});
    return b;
}

TEST(UserRecordTest, WireRecordIsReadFieldByField) {
    const Bytes wire = WireMember();
    ByteReader reader(wire);
    USER_RECORD r;
    ASSERT_TRUE(ReadUserRecord(reader, &r));
    EXPECT_EQ(reader.Position(), kUserRecordWireSize);
    EXPECT_EQ(r.id, 21u);
    EXPECT_STREQ(r.loginName, "student1");
    EXPECT_STREQ(r.displayName, "Anna M\xC3\xBCller");
    EXPECT_EQ(r.role, kRoleStudent);
    EXPECT_EQ(r.serverByte, 0x7Fu);
    EXPECT_EQ(r.flags, kUserFlagLoggedIn | kUserFlagSpeaking | kUserFlagHandUp | kUserFlagInCharge);
    EXPECT_EQ(r.networkSpeed, 3u);
    EXPECT_EQ(r.connectionType, kConnectSocks5);
    EXPECT_EQ(r.sendProtocol, kProtocolUdp);
    EXPECT_EQ(std::memcmp(&r.publicAddress, "\xC0\x00\x02\x0A", 4), 0);
    EXPECT_EQ(static_cast<WORD>(r.publicPort), htons(8080));
    EXPECT_EQ(static_cast<WORD>(r.privatePort), htons(8081));
    EXPECT_EQ(r.serverWord, 0x1234u);
    EXPECT_EQ(r.score, 0xFFFFFFFEu);

    const USER_TABLE t = MakeUserTable(r);
    EXPECT_EQ(t.userId, 21u);
    EXPECT_EQ(t.netType, kConnectSocks5);
    EXPECT_EQ(t.publicIp, r.publicAddress);
    EXPECT_EQ(t.publicPort, r.publicPort);
    EXPECT_EQ(t.privateIp, r.privateAddress);
    EXPECT_EQ(t.privatePort, r.privatePort);
}

TEST(UserRecordTest, RecordsRoundTripByteExact) {
    Bytes twoRecords = WireMember();
    Bytes second = WireMember();
    second[75] = 0x10;  // gateway, TCP
    second[0] = 0x16;
    twoRecords.insert(twoRecords.end(), second.begin(), second.end());

    ByteReader reader(twoRecords);
    ByteWriter writer;
    for (int i = 0; i < 2; ++i) {
        USER_RECORD r;
        ASSERT_TRUE(ReadUserRecord(reader, &r));
        WriteUserRecord(writer, r);
    }
    EXPECT_EQ(writer.Bytes(), twoRecords);
}

TEST(UserRecordTest, FieldsOutsideTheWireFormAreKept) {
    USER_RECORD me;
    std::strcpy(me.password, "secret");
    me.receiveProtocol = kProtocolMulticast;
    me.handUpTime[0] = 9;
    const Bytes wire = WireMember();
    ByteReader reader(wire);
    ASSERT_TRUE(ReadUserRecord(reader, &me));
    EXPECT_STREQ(me.password, "secret");
    EXPECT_EQ(me.receiveProtocol, kProtocolMulticast);
    EXPECT_EQ(me.handUpTime[0], 9);
}

TEST(UserRecordTest, NamesAreCutAndTerminated) {
    Bytes wire = WireMember();
    std::memset(wire.data() + 4, 'L', 32);                          // no terminator in the field
    const std::string display = std::string(30, 'd') + "\xC3\xA9";  // é would end at byte 32
    PutText(wire, 36, display);
    ByteReader reader(wire);
    USER_RECORD r;
    ASSERT_TRUE(ReadUserRecord(reader, &r));
    EXPECT_EQ(std::string(r.loginName), std::string(31, 'L'));
    EXPECT_EQ(std::string(r.displayName), std::string(30, 'd'));
    EXPECT_EQ(r.id, 21u);  // the neighbours are untouched
    EXPECT_EQ(r.role, kRoleStudent);

    // A name given in memory is cut the same way on the wire.
    USER_RECORD out;
    const std::string unterminated = std::string(29, 'a') + "\xE4\xB8\xAD";  // 32 bytes
    std::copy(unterminated.begin(), unterminated.end(), out.loginName);
    ByteWriter w;
    WriteUserRecord(w, out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.Data()) + 4), std::string(29, 'a'));
    EXPECT_EQ(w.Bytes()[35], 0);
}

TEST(UserRecordTest, AShortRecordIsRefusedAndChangesNothing) {
    Bytes wire = WireMember();
    wire.resize(wire.size() - 1);
    ByteReader reader(wire);
    USER_RECORD r;
    r.id = 5;
    EXPECT_FALSE(ReadUserRecord(reader, &r));
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(r.id, 5u);
    EXPECT_STREQ(r.loginName, "");

    // The pointer form checks its position against the length.
    const Bytes full = WireMember();
    int pos = 0;
    EXPECT_TRUE(ReadUserRecord(full.data(), static_cast<int>(full.size()), &pos, &r));
    EXPECT_EQ(pos, 94);
    EXPECT_FALSE(ReadUserRecord(full.data(), static_cast<int>(full.size()), &pos, &r));
    pos = 1000;
    EXPECT_FALSE(ReadUserRecord(full.data(), static_cast<int>(full.size()), &pos, &r));
    pos = -1;
    EXPECT_FALSE(ReadUserRecord(full.data(), static_cast<int>(full.size()), &pos, &r));
}

TEST(MemberListTest, CountsLargerThanTheMessageDropTheList) {
    struct Case {
        DWORD count;
        int records;
        bool accepted;
    };
    const Case cases[] = {{0, 0, true}, {2, 2, true}, {3, 2, false}, {0xFFFFFFFF, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ByteWriter w;
        w.WriteU32(0);
        w.WriteU32(c.count);
        for (int i = 0; i < c.records; ++i)
            w.WriteBytes(WireMember());
        ByteReader reader(w.Bytes());
        std::vector<USER_RECORD> list(1);
        EXPECT_EQ(ReadMemberListBody(reader, &list), c.accepted);
        EXPECT_EQ(list.size(), c.accepted ? c.count : 1u);
    }
    const Bytes shortBody{0, 0, 0, 0, 1, 0};
    ByteReader tooShort(shortBody);
    std::vector<USER_RECORD> list;
    EXPECT_FALSE(ReadMemberListBody(tooShort, &list));
}

TEST(MemberListTest, ListBodyRoundTrips) {
    ByteWriter w;
    w.WriteU32(0);
    w.WriteU32(2);
    w.WriteBytes(WireMember());
    w.WriteBytes(WireMember());
    ByteReader reader(w.Bytes());
    std::vector<USER_RECORD> list;
    ASSERT_TRUE(ReadMemberListBody(reader, &list));
    ByteWriter again;
    WriteMemberListBody(again, list);
    EXPECT_EQ(again.Bytes(), w.Bytes());
}

TEST(ClassroomRecordTest, WireRecordIsReadAndRoundTripsByteExact) {
    const Bytes wire = WireClassroom();
    ByteReader reader(wire);
    CLASSROOM_RECORD r;
    ASSERT_TRUE(ReadClassroomRecord(reader, &r));
    EXPECT_EQ(r.id, 1u);
    EXPECT_STREQ(r.name, "Physics 1");
    EXPECT_EQ(r.teacherId, 21u);
    EXPECT_STREQ(r.secondText, "Room B");
    EXPECT_EQ(r.teacherOnline, 1u);
    EXPECT_EQ(r.membersOnline, 5u);
    EXPECT_EQ(r.capacity, 40u);
    EXPECT_EQ(r.extra, 0xDEADBEEFu);
    ByteWriter w;
    WriteClassroomRecord(w, r);
    EXPECT_EQ(w.Bytes(), wire);
}

TEST(ClassroomRecordTest, ListBodyChecksItsCount) {
    ByteWriter w;
    w.WriteU32(2);
    w.WriteBytes(WireClassroom());
    w.WriteBytes(WireClassroom());
    {
        ByteReader reader(w.Bytes());
        std::vector<CLASSROOM_RECORD> list;
        ASSERT_TRUE(ReadClassroomListBody(reader, &list));
        ASSERT_EQ(list.size(), 2u);
        ByteWriter again;
        WriteClassroomListBody(again, list);
        EXPECT_EQ(again.Bytes(), w.Bytes());
    }
    Bytes cut = w.Bytes();
    cut.resize(cut.size() - 1);
    ByteReader reader(cut);
    std::vector<CLASSROOM_RECORD> list;
    EXPECT_FALSE(ReadClassroomListBody(reader, &list));
    EXPECT_TRUE(list.empty());

    Bytes shortRecord = WireClassroom();
    shortRecord.resize(84);
    int pos = 0;
    CLASSROOM_RECORD r;
    EXPECT_FALSE(
        ReadClassroomRecord(shortRecord.data(), static_cast<int>(shortRecord.size()), &pos, &r));
    EXPECT_EQ(pos, 0);
}

}  // namespace
