// The file streamer: types by extension, the data start, logical lengths and positions of a
// Video CD track, reads, refusals, the head and its pieces, and the pauses between pieces.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "reelcast/CReelcastFile.h"
#include "reelcast/ReelcastMessages.h"
#include "reelcast_fakes.h"
#include "temp_dir_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// A file of size bytes where byte i is (i * 7 + i / 251) & 0xFF, with codes planted.
std::filesystem::path MakeFile(const std::filesystem::path& dir, const std::string& name, long size,
                               long sequenceAt, long packAt) {
    Bytes b(static_cast<std::size_t>(size));
    for (long i = 0; i < size; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<BYTE>((i * 7 + i / 251) & 0xFF);
    // no accidental start codes
    for (long i = 0; i + 2 < size; ++i)
        if (b[i] == 0 && b[i + 1] == 0) b[i + 1] = 0x11;
    const auto plant = [&](long at, BYTE code) {
        if (at < 0) return;
        b[at] = 0;
        b[at + 1] = 0;
        b[at + 2] = 1;
        b[at + 3] = code;
    };
    plant(sequenceAt, 0xB3);
    plant(packAt, 0xBA);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), size);
    return path;
}

Bytes FileBytes(const std::filesystem::path& p, long at, long n) {
    std::ifstream in(p, std::ios::binary);
    in.seekg(at);
    Bytes b(static_cast<std::size_t>(n));
    in.read(reinterpret_cast<char*>(b.data()), n);
    return b;
}

TEST(ReelcastFile, TypesByTheRealExtension) {
    const struct {
        const char* path;
        int type;
    } kCases[] = {{"a.mpg", 0},
                  {"A.MPG", 0},
                  {"track.DAT", 1},
                  {"song.mp3", 2},
                  {"/x.mp3/film.avi", -1},
                  {"/films.mpg/notes.txt", -1},
                  {"movie.mpeg", -1},
                  {"noext", -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(CReelcastFile::TypeOfPath(c.path), c.type) << c.path;
}

TEST(ReelcastFile, VideoCdTrackNumbers) {
    testfs::TempDir dir;
    const long dataStart = 68;
    const auto path = MakeFile(dir.Path(), "t.dat", 10'000'000, 200, dataStart);
    CReelcastFile f;
    ASSERT_TRUE(f.Open(path.string()));
    EXPECT_EQ(f.FileType(), 1);
    EXPECT_EQ(f.DataStart(), dataStart);
    EXPECT_EQ(f.GetLength(), 9880952);
    // The head: the user data of the sectors from the data start.
    EXPECT_TRUE(
        std::equal(f.GetHead(), f.GetHead() + 2324, FileBytes(path, dataStart, 2324).begin()));
    EXPECT_TRUE(std::equal(f.GetHead() + 2324, f.GetHead() + 4648,
                           FileBytes(path, dataStart + 2352, 2324).begin()));
    // Logical position 2324 lies at the data start + 2352.
    f.Seek(2324);
    Bytes got(100);
    ASSERT_EQ(f.Read(got.data(), 100), 100);
    EXPECT_EQ(got, FileBytes(path, dataStart + 2352, 100));
    EXPECT_EQ(f.GetPosition(), 2424);
    // A read across sectors skips each sector's last 28 bytes.
    f.Seek(2300);
    got.assign(48, 0);
    ASSERT_EQ(f.Read(got.data(), 48), 48);
    Bytes want = FileBytes(path, dataStart + 2300, 24);
    const Bytes next = FileBytes(path, dataStart + 2352, 24);
    want.insert(want.end(), next.begin(), next.end());
    EXPECT_EQ(got, want);
}

TEST(ReelcastFile, DataStartRules) {
    testfs::TempDir dir;
    CReelcastFile f;
    // no pack start in the first 0x80000 bytes
    ASSERT_TRUE(f.Open(MakeFile(dir.Path(), "nopack.dat", 700'000, 100, 600'000).string()));
    EXPECT_EQ(f.DataStart(), 65924);
    EXPECT_EQ(f.FileType(), 1);
    // a pack start at 0: the track is read as a plain program stream
    ASSERT_TRUE(f.Open(MakeFile(dir.Path(), "zero.dat", 300'000, 100, 0).string()));
    EXPECT_EQ(f.DataStart(), 0);
    EXPECT_EQ(f.FileType(), 0);
    EXPECT_EQ(f.GetLength(), 300'000);
    // MP3: no scan, head of 1024 bytes, the rest of the head zero, reads go on behind it
    const auto mp3 = MakeFile(dir.Path(), "s.mp3", 200'000, -1, -1);
    ASSERT_TRUE(f.Open(mp3.string()));
    EXPECT_EQ(f.FileType(), 2);
    EXPECT_TRUE(std::equal(f.GetHead(), f.GetHead() + 1024, FileBytes(mp3, 0, 1024).begin()));
    EXPECT_TRUE(std::all_of(f.GetHead() + 1024, f.GetHead() + reelcast::kHeadSize,
                            [](BYTE b) { return b == 0; }));
    Bytes got(10);
    ASSERT_EQ(f.Read(got.data(), 10), 10);
    EXPECT_EQ(got, FileBytes(mp3, 1024, 10));
    // type 0 reads continue the head; their offsets trail the file offset by the head
    const auto mpg = MakeFile(dir.Path(), "m.mpg", 300'000, 10, 0);
    ASSERT_TRUE(f.Open(mpg.string()));
    EXPECT_EQ(f.GetPosition(), 0);
    ASSERT_EQ(f.Read(got.data(), 10), 10);
    EXPECT_EQ(got, FileBytes(mpg, reelcast::kHeadSize, 10));
    EXPECT_EQ(f.GetPosition(), 10);
}

TEST(ReelcastFile, Refusals) {
    testfs::TempDir dir;
    CReelcastFile f;
    std::vector<std::string> errors;
    f.SetOpenError([&](const std::string& p) { errors.push_back(p); });
    reeltest::KeepingLink link;
    f.SetLink(&link);
    EXPECT_FALSE(f.Open(MakeFile(dir.Path(), "a.avi", 1000, 10, 20).string()));
    EXPECT_FALSE(f.Open(MakeFile(dir.Path(), "noseq.mpg", 600'000, -1, 10).string()));
    EXPECT_FALSE(f.Open(MakeFile(dir.Path(), "late.mpg", 600'000, 0x80000 + 10, 10).string()));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(f.Open((dir.Path() / "missing.mpg").string()));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(link.Main().empty());
    EXPECT_TRUE(link.Stream().empty());
}

TEST(ReelcastFile, TheHeadGoesAs64PiecesOf1536) {
    testfs::TempDir dir;
    CReelcastFile f;
    reeltest::KeepingLink link;
    f.SetLink(&link);
    f.SetSleeper([](int) { return true; });
    ASSERT_TRUE(f.Open(MakeFile(dir.Path(), "m.mpg", 400'000, 10, 0).string()));
    ASSERT_TRUE(f.SendHead());
    const auto pieces = link.Stream();
    ASSERT_EQ(pieces.size(), 64u);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto p = reelcast::ParseStreamPacket({pieces[i].data() + 20, pieces[i].size() - 20});
        ASSERT_TRUE(p);
        EXPECT_EQ(p->kind, reelcast::StreamPacket::Kind::kHead);
        EXPECT_EQ(p->offset, i * 1536);
        EXPECT_EQ(p->bytes.size(), 1536u);
        EXPECT_EQ(p->length, 400'000u);
        EXPECT_EQ(pieces[i].size(), 20u + 23u + 1536u);
    }
}

TEST(ReelcastFile, PausesBetweenPieces) {
    testfs::TempDir dir;
    const Bytes chunk(153600, 1);
    const struct {
        int bandwidth;
        int speed;
    } kCases[] = {{0, 3}, {2048, 3}, {100000, 5}, {1000, 3}, {1, 3}, {2047, 3}};
    for (const auto& c : kCases) {
        CReelcastFile f;
        reeltest::KeepingLink link;
        link.bandwidth = c.bandwidth;
        f.SetLink(&link);
        f.SetSendSpeed(c.speed);
        long long slept = 0;
        int naps = 0;
        f.SetSleeper([&](int ms) {
            slept += ms;
            ++naps;
            return true;
        });
        ASSERT_TRUE(f.SendData(reelcast::kTypeData, chunk.data(), 153600, 0));
        ASSERT_EQ(link.Stream().size(), 100u);
        if (c.bandwidth == 0 || c.bandwidth >= 2048) {
            EXPECT_EQ(naps, 100 / c.speed) << c.bandwidth;
            EXPECT_EQ(slept, 2 * (100 / c.speed)) << c.bandwidth;
        } else {
            // a slow class gets the stream at its bandwidth, not in bursts
            const double wantMs = static_cast<double>(link.bytes) * 8 / c.bandwidth;
            EXPECT_NEAR(static_cast<double>(slept), wantMs, 2.0 + wantMs * 0.01) << c.bandwidth;
            EXPECT_GT(naps, 10) << c.bandwidth;
        }
    }
    // A stop during the pauses ends the sending at once.
    CReelcastFile f;
    reeltest::KeepingLink link;
    f.SetLink(&link);
    f.SetSleeper([](int) { return false; });
    EXPECT_FALSE(f.SendData(reelcast::kTypeData, chunk.data(), 153600, 0));
    EXPECT_EQ(link.Stream().size(), 3u);
}

TEST(ReelcastFile, HeadPiecesAreKeptByTheBytesTheyCover) {
    CReelcastFile f;
    const Bytes piece(1536, 9);
    // past the head, negative, cut at the end: not stored
    EXPECT_FALSE(f.StoreHeadPiece(reelcast::kHeadSize - 1000, piece.data(), 1536));
    EXPECT_FALSE(f.StoreHeadPiece(-1536, piece.data(), 1536));
    EXPECT_FALSE(f.StoreHeadPiece(0x7FFFFFFF, piece.data(), 1536));
    EXPECT_FALSE(f.StoreHeadPiece(0, piece.data(), 0));
    // every piece but one, twice over and overlapping: not complete
    for (int rep = 0; rep < 2; ++rep)
        for (int off = 0; off < reelcast::kHeadSize - 1536; off += 1000)
            ASSERT_TRUE(f.StoreHeadPiece(off, piece.data(),
                                         std::min(1536, reelcast::kHeadSize - 1536 - off)));
    EXPECT_FALSE(f.IsHeadComplete());
    EXPECT_TRUE(f.StoreHeadPiece(reelcast::kHeadSize - 1536, piece.data(), 1536));
    EXPECT_TRUE(f.IsHeadComplete());
    f.ClearPieceMap();
    EXPECT_FALSE(f.IsHeadComplete());
    // pieces smaller than 384 bytes complete too
    const Bytes small(100, 3);
    for (int off = 0; off < reelcast::kHeadSize; off += 100)
        f.StoreHeadPiece(off, small.data(), std::min(100, reelcast::kHeadSize - off));
    EXPECT_TRUE(f.IsHeadComplete());
}

}  // namespace
