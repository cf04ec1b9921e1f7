// File distribution through the server (command 22): the upload is answered with a file id,
// pieces of a file sent "by multicast" are pushed to the members that receive by push and to
// nobody else, the end is answered with "complete", a re-request is answered with the named
// pieces to the asker alone, a file already there is said so, and bad requests and pieces
// change nothing.
#include <gtest/gtest.h>

#include "server_fixture.h"

using namespace srvtest;

namespace {

constexpr DWORD kFileCommand = 22;

Bytes UploadRequest(const std::string& name, DWORD size, BYTE byMulticast, BYTE mode) {
    Bytes b;
    Put32(b, 0x01211600);
    Put32(b, static_cast<DWORD>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    Put32(b, size);
    b.push_back(byMulticast);
    b.push_back(mode);
    return b;
}

Bytes Piece(DWORD id, DWORD offset, const Bytes& data) {
    Bytes b;
    Put32(b, 0x01211601);
    Put32(b, id);
    Put32(b, offset);
    Put32(b, static_cast<DWORD>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes Rerequest(DWORD id, std::initializer_list<WORD> indexes) {
    Bytes b;
    Put32(b, 0x01311606);
    Put32(b, id);
    Put32(b, static_cast<DWORD>(indexes.size()));
    for (WORD i : indexes)
        Put16(b, i);
    return b;
}

// A pushed piece as the server sends it.
Bytes Pushed(DWORD id, DWORD offset, const Bytes& data) {
    Bytes b;
    Put32(b, Word(1, kFileCommand, 1));
    Put32(b, id);
    Put32(b, offset);
    Put32(b, static_cast<DWORD>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::function<bool(const Bytes&)> IsFile(DWORD subCode) {
    return [subCode](const Bytes& m) {
        return KindOf(m) == 1 && CommandOf(m) == kFileCommand && SubCodeOf(m) == subCode;
    };
}

std::function<bool(const Bytes&)> Is(const Bytes& expected) {
    return [expected](const Bytes& m) { return m == expected; };
}

class FileDistributionServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start(TestConfig()));
        In(teacher, "teacher", "tpw", 0);
        In(pushed, "s1", "p1", 2);
        In(pulled, "s2", "p2", 0);
        for (Member* m : {&teacher, &pushed, &pulled})
            m->inbox().Clear();
    }
    void In(Member& m, const char* login, const char* password, BYTE receiveProtocol) {
        ASSERT_TRUE(m.Connect(server.TcpPort()));
        LoginFields f(login, password);
        f.receiveProtocol = receiveProtocol;
        ASSERT_EQ(0, m.Login(f));
        ASSERT_TRUE(m.Enter(kClassroomId));
    }
    // Uploads the request and returns the file id the server gave (0 when refused).
    DWORD Upload(const std::string& name, DWORD size, BYTE byMulticast = 1) {
        EXPECT_TRUE(teacher.Send(UploadRequest(name, size, byMulticast, 0)));
        Bytes reply;
        if (!teacher.inbox().Take(IsFile(0), &reply, kWaitMs)) return 0;
        if (reply.size() != 9 || reply[4] != 0) return 0;
        return Get32(reply, 5);
    }
    ServerProcess server;
    Member teacher, pushed, pulled;
};

TEST_F(FileDistributionServerTest, PiecesArePushedToPushReceiversOnlyAndEndIsAnswered) {
    const DWORD id = Upload("teacher\\a.txt", 900);
    ASSERT_NE(0u, id);
    const Bytes first(800, 'a'), second(100, 'b');
    ASSERT_TRUE(teacher.Send(Piece(id, 0, first)));
    ASSERT_TRUE(teacher.Send(Piece(id, 800, second)));
    EXPECT_TRUE(pushed.inbox().Take(Is(Pushed(id, 0, first)), nullptr, kWaitMs));
    EXPECT_TRUE(pushed.inbox().Take(Is(Pushed(id, 800, second)), nullptr, kWaitMs));

    Bytes end;
    Put32(end, 0x01211602);
    Put32(end, id);
    ASSERT_TRUE(teacher.Send(end));
    Bytes done;
    ASSERT_TRUE(teacher.inbox().Take(IsFile(2), &done, kWaitMs));
    EXPECT_EQ(id, Get32(done, 4));
    EXPECT_EQ(0, pulled.inbox().CountAfter(IsFile(1), kQuietMs));
    EXPECT_EQ(0, teacher.inbox().CountAfter(IsFile(1), 0));
}

TEST_F(FileDistributionServerTest, ReRequestIsAnsweredToTheAskerWithTheNamedPieces) {
    const DWORD id = Upload("teacher\\b.bin", 2000);
    ASSERT_NE(0u, id);
    const Bytes p0(800, 1), p1(800, 2), p2(400, 3);
    ASSERT_TRUE(teacher.Send(Piece(id, 0, p0)));
    ASSERT_TRUE(teacher.Send(Piece(id, 800, p1)));
    ASSERT_TRUE(teacher.Send(Piece(id, 1600, p2)));
    ASSERT_TRUE(pushed.inbox().Take(Is(Pushed(id, 1600, p2)), nullptr, kWaitMs));
    pushed.inbox().Clear();
    // Index 9 does not exist and is skipped.
    ASSERT_TRUE(pushed.Send(Rerequest(id, {2, 9, 0})));
    EXPECT_TRUE(pushed.inbox().Take(Is(Pushed(id, 1600, p2)), nullptr, kWaitMs));
    EXPECT_TRUE(pushed.inbox().Take(Is(Pushed(id, 0, p0)), nullptr, kWaitMs));
    EXPECT_EQ(0, pushed.inbox().CountAfter(IsFile(1), kQuietMs));
    EXPECT_EQ(0, pulled.inbox().CountAfter(IsFile(1), 0));
}

TEST_F(FileDistributionServerTest, AFileAlreadyThereIsSaidSo) {
    const DWORD id = Upload("teacher\\c.txt", 10, 0);
    ASSERT_NE(0u, id);
    ASSERT_TRUE(teacher.Send(Piece(id, 0, Bytes(10, 'c'))));
    Bytes end;
    Put32(end, 0x01211602);
    Put32(end, id);
    ASSERT_TRUE(teacher.Send(end));
    ASSERT_TRUE(teacher.inbox().Take(IsFile(2), nullptr, kWaitMs));
    ASSERT_TRUE(teacher.Send(UploadRequest("teacher\\c.txt", 10, 0, 0)));
    Bytes reply;
    ASSERT_TRUE(teacher.inbox().Take(IsFile(0), &reply, kWaitMs));
    EXPECT_EQ(Bytes({0x00, 0x16, 0x21, 0x01, 2}), reply);
}

TEST_F(FileDistributionServerTest, RefusedRequestsAndStrayPiecesChangeNothing) {
    struct Case {
        const char* what;
        DWORD size;
    } cases[] = {{"empty file", 0}, {"larger than any upload", 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(teacher.Send(UploadRequest("teacher\\x", c.size, 1, 0)));
        Bytes reply;
        ASSERT_TRUE(teacher.inbox().Take(IsFile(0), &reply, kWaitMs));
        EXPECT_EQ(Bytes({0x00, 0x16, 0x21, 0x01, 1}), reply);
    }
    const DWORD id = Upload("teacher\\d.txt", 1000);
    ASSERT_NE(0u, id);
    // Outside the file, off a piece boundary, longer than a piece, someone else's upload.
    ASSERT_TRUE(teacher.Send(Piece(id, 0x80000000u, Bytes(10, 'x'))));
    ASSERT_TRUE(teacher.Send(Piece(id, 10, Bytes(10, 'x'))));
    ASSERT_TRUE(teacher.Send(Piece(id, 800, Bytes(201, 'x'))));
    ASSERT_TRUE(teacher.Send(Piece(id, 0, Bytes(801, 'x'))));
    ASSERT_TRUE(pushed.Send(Piece(id, 0, Bytes(800, 'x'))));
    ASSERT_TRUE(teacher.Send(Piece(id + 100, 0, Bytes(800, 'x'))));
    ASSERT_TRUE(teacher.Sync());
    ASSERT_TRUE(pushed.Sync());
    EXPECT_EQ(0, pushed.inbox().CountAfter(IsFile(1), kQuietMs));
    // Nothing was stored: a re-request finds no piece.
    ASSERT_TRUE(pushed.Send(Rerequest(id, {0, 1})));
    EXPECT_EQ(0, pushed.inbox().CountAfter(IsFile(1), kQuietMs));
    EXPECT_TRUE(server.Alive());
}

}  // namespace
