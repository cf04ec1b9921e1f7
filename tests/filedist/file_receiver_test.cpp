// Receiving a pushed file: pieces land at their offsets, the file appears under its own name
// only when whole, missing pieces are asked for again after a silence (the lowest 501 at a
// time), and hostile names, sizes and pieces neither escape the received-files folder nor
// corrupt the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ByteReader.h"
#include "filedist/FileMessages.h"
#include "filedist/FileReceiver.h"
#include "filedist/internal/ReceivedPath.h"
#include "temp_dir_fixture.h"

using namespace filedist;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxSize = 23'068'672;  // 20 MB and a tenth

Bytes InfoBody(DWORD id, const std::string& name, DWORD size, BYTE mode = 0) {
    const Bytes notice = BuildInfoNotice(1, FileInfo{id, name, size, mode});
    return Bytes(notice.begin() + 20, notice.end());  // after the relay head and sender id
}

Bytes PieceBody(DWORD id, DWORD offset, const Bytes& data) {
    const Bytes m = BuildUploadPiece(id, offset, data);
    return Bytes(m.begin() + 4, m.end());  // the server's push has the same body
}

Bytes Content(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>(i * 7 + i / 800);
    return b;
}

Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class FileReceiverTest : public ::testing::Test {
  protected:
    FileReceiverTest() {
        services.sendToServer = [this](const std::vector<BYTE>& m) {
            sent.push_back(m);
            return static_cast<int>(m.size());
        };
        receiver = std::make_unique<FileReceiver>(services, dir.Path() / "recv", kMaxSize);
        FileReceiver::Events events;
        events.finished = [this] { ++finished; };
        events.failed = [this] { ++failed; };
        receiver->SetEvents(events);
    }
    bool Info(DWORD id, const std::string& name, DWORD size, BYTE mode = 0) {
        const Bytes b = InfoBody(id, name, size, mode);
        return receiver->OnFileMessage(kSubInfo, b.data(), static_cast<int>(b.size()));
    }
    bool Piece(DWORD id, DWORD offset, const Bytes& data) {
        const Bytes b = PieceBody(id, offset, data);
        return receiver->OnFileMessage(kSubPiece, b.data(), static_cast<int>(b.size()));
    }
    void Pieces(DWORD id, const Bytes& content, const std::vector<std::size_t>& skip = {}) {
        for (std::size_t i = 0; i * kPieceSize < content.size(); ++i) {
            if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
            const std::size_t off = i * kPieceSize;
            const std::size_t n = std::min(kPieceSize, content.size() - off);
            Piece(id, static_cast<DWORD>(off),
                  Bytes(content.begin() + off, content.begin() + off + n));
        }
    }
    // The indexes named by a re-request.
    static std::vector<WORD> Indexes(const Bytes& m) {
        ByteReader r(m.data(), m.size());
        EXPECT_EQ(kWordRerequest, r.ReadU32());
        r.ReadU32();
        const DWORD n = r.ReadU32();
        std::vector<WORD> out;
        for (DWORD i = 0; i < n && r.Ok(); ++i)
            out.push_back(r.ReadU16());
        return out;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            receiver->Tick();
    }

    testfs::TempDir dir;
    FileDistServices services;
    std::vector<Bytes> sent;
    std::unique_ptr<FileReceiver> receiver;
    int finished = 0;
    int failed = 0;
};

TEST_F(FileReceiverTest, TheFileAppearsOnlyWhenWhole) {
    const Bytes content = Content(2000);
    ASSERT_TRUE(Info(5, "teacher\\77notes.txt", 2000));
    const fs::path target = dir.Path() / "recv" / "teacher" / "77notes.txt";
    // Out of order, and the last piece before the others.
    Piece(5, 1600, Bytes(content.begin() + 1600, content.end()));
    Piece(5, 0, Bytes(content.begin(), content.begin() + 800));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(0, finished);
    Piece(5, 800, Bytes(content.begin() + 800, content.begin() + 1600));
    EXPECT_EQ(1, finished);
    EXPECT_TRUE(receiver->IsDone());
    EXPECT_EQ(target, receiver->FilePath());
    EXPECT_EQ(content, ReadAll(target));
    EXPECT_FALSE(fs::exists(PartialFilePath(target)));
}

TEST_F(FileReceiverTest, MissingPiecesAreAskedForAfterFourSilentSecondsLowestFirst) {
    // 10,000,000 bytes: 12,500 pieces; 600 of them never came.
    const Bytes content = Content(10'000'000);
    std::vector<std::size_t> lost;
    for (std::size_t i = 0; i < 600; ++i)
        lost.push_back(100 + i * 20);
    ASSERT_TRUE(Info(9, "t\\big.bin", 10'000'000));
    Pieces(9, content, lost);
    EXPECT_EQ(600u, receiver->MissingCount());
    Ticks(3);
    EXPECT_TRUE(sent.empty());
    Ticks(1);
    ASSERT_EQ(1u, sent.size());
    const std::vector<WORD> asked = Indexes(sent[0]);
    ASSERT_EQ(501u, asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(lost[i], asked[i]);
    // A piece resets the silence.
    Ticks(3);
    Piece(9, static_cast<DWORD>(lost[0] * kPieceSize),
          Bytes(content.begin() + lost[0] * kPieceSize,
                content.begin() + (lost[0] + 1) * kPieceSize));
    Ticks(3);
    EXPECT_EQ(1u, sent.size());
    Pieces(9, content);  // everything again: the rest arrives
    EXPECT_EQ(1, finished);
    EXPECT_EQ(content, ReadAll(receiver->FilePath()));
}

TEST_F(FileReceiverTest, AnEndNoticeFinishesOnlyAWholeFile) {
    const Bytes content = Content(900);
    ASSERT_TRUE(Info(3, "t\\x.txt", 900));
    Piece(3, 0, Bytes(content.begin(), content.begin() + 800));
    const Bytes end = InfoBody(3, "t\\x.txt", 900);
    EXPECT_TRUE(receiver->OnFileMessage(kSubEnd, end.data(), static_cast<int>(end.size())));
    EXPECT_EQ(0, finished);
    const Bytes other = InfoBody(4, "t\\x.txt", 900);
    EXPECT_FALSE(receiver->OnFileMessage(kSubEnd, other.data(), static_cast<int>(other.size())));
}

TEST_F(FileReceiverTest, MessagesOfOtherFilesAreNotTaken) {
    ASSERT_TRUE(Info(3, "t\\x.txt", 900));
    EXPECT_FALSE(Piece(4, 0, Bytes(800, 'x')));
    EXPECT_TRUE(Info(3, "t\\x.txt", 900));  // the same notice again
    EXPECT_FALSE(Info(4, "t\\y.txt", 900));
}

TEST_F(FileReceiverTest, HostilePiecesChangeNothing) {
    const Bytes content = Content(1700);
    ASSERT_TRUE(Info(3, "t\\x.bin", 1700));
    struct Case {
        const char* what;
        DWORD offset;
        Bytes data;
    } cases[] = {
        {"block 2^31", 0x80000000u, Bytes(800, 'x')},
        {"past the end", 2400, Bytes(800, 'x')},
        {"off a piece boundary", 10, Bytes(800, 'x')},
        {"short piece inside the file", 0, Bytes(10, 'x')},
        {"long last piece", 1600, Bytes(800, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Piece(3, c.offset, c.data));
        EXPECT_EQ(3u, receiver->MissingCount());
    }
    Pieces(3, content);
    EXPECT_EQ(1, finished);
    EXPECT_EQ(content, ReadAll(receiver->FilePath()));
    EXPECT_EQ(1700, fs::file_size(receiver->FilePath()));
}

TEST_F(FileReceiverTest, HostileSizesAreRefused) {
    struct Case {
        const char* what;
        DWORD size;
        bool taken;
    } cases[] = {
        {"empty", 0, false},
        {"4 GB", 0xFFFFFFFFu, false},
        {"just over the limit", static_cast<DWORD>(kMaxSize + 1), false},
        {"the limit", static_cast<DWORD>(kMaxSize), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileReceiver r(services, dir.Path() / "recv", kMaxSize);
        const Bytes b = InfoBody(1, "t\\s.bin", c.size);
        EXPECT_EQ(c.taken, r.OnFileMessage(kSubInfo, b.data(), static_cast<int>(b.size())));
        EXPECT_EQ(c.taken, r.HasTarget());
    }
}

TEST_F(FileReceiverTest, AStoppedTransferLeavesOnlyItsPartialFile) {
    ASSERT_TRUE(Info(3, "t\\x.txt", 1700));
    Piece(3, 0, Bytes(800, 'a'));
    const fs::path target = receiver->FilePath();
    receiver.reset();
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists(PartialFilePath(target)));
}

TEST_F(FileReceiverTest, ALinkPlantedAtThePartialNameIsNotWrittenThrough) {
    const fs::path outside = dir.Path() / "outside.txt";
    { std::ofstream(outside) << "keep"; }
    fs::create_directories(dir.Path() / "recv" / "t");
    fs::create_symlink(outside, PartialFilePath(dir.Path() / "recv" / "t" / "x.txt"));
    EXPECT_FALSE(Info(3, "t\\x.txt", 10));
    std::ifstream in(outside);
    std::string text;
    in >> text;
    EXPECT_EQ("keep", text);
}

struct NameCase {
    const char* name;
    const char* expected;  // relative to the folder; nullptr: refused
};

TEST(ReceivedPathTest, HostileNamesStayInsideTheFolder) {
    const fs::path base = "/data/recv";
    const NameCase cases[] = {
        {"teacher\\123file.txt", "teacher/123file.txt"},
        {"../../etc/passwd", "vv/vv/etc/passwd"},
        {"..\\..\\x", "vv/vv/x"},
        {"/etc/shadow", "etc/shadow"},
        {"\\\\server\\share\\f", "server/share/f"},
        {"C:\\Windows\\x.dll", "Ci/Windows/x.dll"},
        {"a/./b", "a/v/b"},
        {"a\nb", "akb"},
        {"", nullptr},
        {"\\\\//", nullptr},
        {"a\\b\\c\\d\\e\\f\\g\\h\\i", nullptr},
        {"name with spaces and more.txt", "handhmore.txt"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = ReceivedFilePath(base, c.name);
        if (!c.expected) {
            EXPECT_FALSE(path);
            continue;
        }
        ASSERT_TRUE(path);
        EXPECT_EQ(base / c.expected, *path);
        const fs::path rel = path->lexically_relative(base);
        EXPECT_FALSE(rel.empty());
        EXPECT_NE("..", rel.begin()->string());
    }
}

TEST(ReceivedPathTest, ANameWithAnEmbeddedZeroEndsThere) {
    const std::string name("t\\ok.txt\0/../../x", 17);
    EXPECT_EQ(fs::path("/r/t/ok.txt"), *ReceivedFilePath("/r", name));
}

}  // namespace
