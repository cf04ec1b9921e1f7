// The course recording file: record types and their tracks, the recorder's file byte by byte,
// and reading cut and damaged files.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "base/ByteOrder.h"
#include "course_file_fixture.h"
#include "recording/CCourseRecorder.h"
#include "recording/CRawFile.h"
#include "recording/CourseFileReader.h"
#include "recording/CourseRecordFormat.h"
#include "temp_dir_fixture.h"

using namespace course;
using rectest::Bytes;

namespace {

struct TypeCase {
    const char* tag;
    int track;
    BYTE channel;
};

const TypeCase kTypes[] = {
    {"TEXT", 0, 0},    {"EWBR", 1, 0},    {"VIDO", 2, 0},  {"VID1", 2, 0x10}, {"VID4", 2, 0x40},
    {"VID5", 2, 0x50}, {"VID8", 2, 0x80}, {"VOIC", 3, 0},  {"VOI1", 3, 0x10}, {"VOI8", 3, 0x80},
    {"SCRN", 5, 0},    {"WEBR", 6, 0},    {"MKEY", 7, 0},  {"SEWB", 28, 0},   {"LENR", -1, 0},
    {"SCLK", -1, 0},   {"ENDR", -1, 0},   {"VID0", -1, 0}, {"VID9", -1, 0},   {"VOI9", -1, 0},
    {"XXXX", -1, 0},
};

DWORD Tag(const char* letters) {
    return static_cast<DWORD>(static_cast<BYTE>(letters[0])) |
           static_cast<DWORD>(static_cast<BYTE>(letters[1])) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(letters[2])) << 16 |
           static_cast<DWORD>(static_cast<BYTE>(letters[3])) << 24;
}

TEST(RecordingFormat, TracksAndChannelsOfEveryType) {
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(TagToTrack(Tag(c.tag)), c.track);
        EXPECT_EQ(ChannelCode(Tag(c.tag)), c.channel);
        EXPECT_EQ(TagText(Tag(c.tag)), c.tag);
    }
    EXPECT_EQ(VideoTag(0), kTagVIDO);
    EXPECT_EQ(VideoTag(4), Tag("VID4"));
    EXPECT_EQ(VideoTag(9), kTagVIDO);
    EXPECT_EQ(VoiceTag(8), Tag("VOI8"));
    EXPECT_EQ(VoiceTag(-1), kTagVOIC);
}

TEST(RecordingFormat, RecordBytesInFileOrder) {
    const Bytes data{1, 2, 3};
    const Bytes record = BuildRecord(0x01020304, kTagEWBR, data);
    const Bytes expected{'K', 'V', 'R', 'M', 4, 3, 2, 1, 'E', 'W', 'B', 'R', 3, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(record, expected);
}

TEST(RecordingFormat, CastCourseDataMessage) {
    const Bytes data{9, 8, 7};
    const Bytes msg =
        BuildCastCourseData(TagToTrack(Tag("VID4")), ChannelCode(Tag("VID4")), 0x11223344, data);
    ASSERT_EQ(msg.size(), 23u);
    EXPECT_EQ(GetU32(msg.data()), 0x01230000u);
    EXPECT_EQ(GetU32(msg.data() + 4), 0xFFFFFFFDu);
    EXPECT_EQ(GetU32(msg.data() + 8), 0x11223344u);
    EXPECT_EQ(GetU32(msg.data() + 12), 0x01140240u);
    EXPECT_EQ(GetU32(msg.data() + 16), 0x11223344u);
    EXPECT_EQ(Bytes(msg.begin() + 20, msg.end()), data);
}

TEST(RecordingFormat, FirstRecordWithinTheProbe) {
    const Bytes course = rectest::BuildCourse(10, {});
    EXPECT_EQ(LocateFirstRecord(course), 0u);
    Bytes junkFirst(30, 'x');
    junkFirst.insert(junkFirst.end(), course.begin(), course.end());
    EXPECT_EQ(LocateFirstRecord(junkFirst), 30u);
    Bytes tooFar(120, 'x');
    tooFar.insert(tooFar.end(), course.begin(), course.end());
    EXPECT_FALSE(LocateFirstRecord(tooFar));  // "LENR" lies beyond the first 128 bytes
    Bytes noLength = rectest::BuildFile({{0, kTagTEXT, {1}}});
    EXPECT_FALSE(LocateFirstRecord(noLength));
}

TEST(RecordingFormat, ProposedFileName) {
    EXPECT_EQ(MakeRecordFileName("/p/Courseware/", 42), "/p/Courseware/record-0042.kvc");
    EXPECT_EQ(MakeRecordFileName("/p/", 123456), "/p/record-123456.kvc");
    EXPECT_EQ(MakeRecordFileName("/p/", 0xFFFFFFFF), "/p/record-4294967295.kvc");
}

class RecordingRecorderTest : public ::testing::Test {
  protected:
    std::filesystem::path File(const char* name = "lesson.kvc") { return dir.Path() / name; }
    testfs::TempDir dir;
    rectest::FakeClock clock;
};

TEST_F(RecordingRecorderTest, StartedAndStoppedAtOnceIsFortyBytes) {
    CCourseRecorder recorder(clock.Clock());
    ASSERT_TRUE(recorder.Start(File()));
    EXPECT_TRUE(recorder.IsOpen());
    clock.Advance(7);
    recorder.Stop();
    EXPECT_FALSE(recorder.IsOpen());
    const Bytes bytes = rectest::ReadBytes(File());
    const Bytes expected =
        rectest::BuildFile({{7, kTagLENR, {7, 0, 0, 0}}, {7, kTagSCLK, {0, 0, 0, 0}}});
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(recorder.ByteCount(), 60u);  // the rewritten LENR counts as well
}

TEST_F(RecordingRecorderTest, EveryRecordTypeComesBackAsWritten) {
    CCourseRecorder recorder(clock.Clock());
    ASSERT_TRUE(recorder.Start(File()));
    std::vector<rectest::FileRecord> written;
    DWORD t = 0;
    for (const TypeCase& c : kTypes) {
        if (Tag(c.tag) == kTagLENR || Tag(c.tag) == kTagSCLK) continue;
        clock.Advance(13);
        t += 13;
        const Bytes data = rectest::Payload(Tag(c.tag), static_cast<int>(t));
        recorder.WriteRecord(Tag(c.tag), data.data(), static_cast<DWORD>(data.size()));
        written.push_back({t, Tag(c.tag), data});
    }
    recorder.WriteRecord(kTagEWBR, nullptr, 0);  // an empty body is a record too
    written.push_back({t, kTagEWBR, {}});
    clock.Advance(1000);
    recorder.Stop();

    CRawFile file;
    ASSERT_TRUE(file.Open(File(), CRawFile::kGenericRead));
    CourseFileReader reader(file);
    Record r;
    ASSERT_EQ(reader.Next(r), ReadStatus::kRecord);
    EXPECT_EQ(r.header.type, kTagLENR);
    EXPECT_EQ(r.header.time, t + 1000);
    EXPECT_EQ(GetU32(r.data.data()), t + 1000);
    for (const rectest::FileRecord& w : written) {
        ASSERT_EQ(reader.Next(r), ReadStatus::kRecord) << TagText(w.type);
        EXPECT_EQ(r.header.type, w.type);
        EXPECT_EQ(r.header.time, w.time);
        EXPECT_EQ(r.data, w.data);
    }
    ASSERT_EQ(reader.Next(r), ReadStatus::kRecord);
    EXPECT_EQ(r.header.type, kTagSCLK);
    EXPECT_EQ(r.header.time, t + 1000);
    EXPECT_EQ(reader.Next(r), ReadStatus::kEnd);
}

TEST_F(RecordingRecorderTest, PausedRecordsAreDroppedAndTheClockRunsOn) {
    CCourseRecorder recorder(clock.Clock());
    ASSERT_TRUE(recorder.Start(File()));
    const BYTE one = 1;
    clock.Advance(100);
    recorder.WriteRecord(kTagTEXT, &one, 1);
    const std::uint64_t before = recorder.ByteCount();
    recorder.SetPaused(TRUE);
    recorder.WriteRecord(kTagTEXT, &one, 1);
    EXPECT_EQ(recorder.ByteCount(), before);
    clock.Advance(10000);
    recorder.SetPaused(FALSE);
    recorder.WriteRecord(kTagTEXT, &one, 1);
    recorder.SetPaused(TRUE);
    recorder.Stop();  // a stop while paused still closes the file properly
    EXPECT_FALSE(recorder.IsPaused());

    CRawFile file;
    ASSERT_TRUE(file.Open(File(), CRawFile::kGenericRead));
    const FileCheck check = CheckCourseFile(file);
    EXPECT_EQ(check.records, 4u);  // LENR, two TEXT, SCLK
    EXPECT_EQ(check.recordsByType.at(kTagTEXT), 2u);
    EXPECT_TRUE(check.stoppedRegularly);
    file.Seek(20, CRawFile::kBegin);
    CourseFileReader reader(file);
    Record a, b;
    ASSERT_EQ(reader.Next(a), ReadStatus::kRecord);
    ASSERT_EQ(reader.Next(b), ReadStatus::kRecord);
    EXPECT_EQ(b.header.time - a.header.time, 10000u);
}

TEST_F(RecordingRecorderTest, ClosedRecorderDropsRecordsAndStopIsHarmless) {
    CCourseRecorder recorder(clock.Clock());
    const BYTE one = 1;
    recorder.WriteRecord(kTagTEXT, &one, 1);
    recorder.Stop();
    EXPECT_EQ(recorder.ByteCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(RecordingRecorderTest, StartingOntoAnExistingFileReplacesIt) {
    rectest::WriteBytes(File(), Bytes(5000, 'z'));
    CCourseRecorder recorder(clock.Clock());
    ASSERT_TRUE(recorder.Start(File()));
    recorder.Stop();
    EXPECT_EQ(std::filesystem::file_size(File()), 40u);
}

TEST_F(RecordingRecorderTest, StartFailsWhereNoFileCanBeMade) {
    CCourseRecorder recorder(clock.Clock());
    EXPECT_FALSE(recorder.Start(dir.Path() / "missing-folder" / "x.kvc"));
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_FALSE(recorder.Start(dir.Path()));  // a folder
    const BYTE one = 1;
    recorder.WriteRecord(kTagTEXT, &one, 1);
    EXPECT_EQ(recorder.ByteCount(), 0u);
}

TEST_F(RecordingRecorderTest, RecordingThatNeverStoppedStaysReadable) {
    {
        CCourseRecorder recorder(clock.Clock());
        ASSERT_TRUE(recorder.Start(File()));
        const Bytes data = rectest::Payload(kTagEWBR, 1);
        clock.Advance(50);
        recorder.WriteRecord(kTagEWBR, data.data(), static_cast<DWORD>(data.size()));
        recorder.Flush();
        // What a crash leaves: the bytes written so far, read while the recorder still runs.
        CRawFile file;
        ASSERT_TRUE(file.Open(File(), CRawFile::kGenericRead));
        const FileCheck check = CheckCourseFile(file);
        EXPECT_TRUE(check.error.empty()) << check.error;
        EXPECT_EQ(check.records, 2u);
        EXPECT_TRUE(check.startsWithLength);
        EXPECT_EQ(check.duration, 0u);
        EXPECT_FALSE(check.stoppedRegularly);
    }
}

TEST_F(RecordingRecorderTest, RecordsFromManyThreadsStayWholeAndInEachThreadsOrder) {
    CCourseRecorder recorder(clock.Clock());
    ASSERT_TRUE(recorder.Start(File()));
    constexpr int kThreads = 4;
    constexpr int kEach = 3000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&recorder, t] {
            const DWORD type = VoiceTag(t + 1);
            for (int i = 0; i < kEach; ++i) {
                // The sequence number first, then the thread's own byte.
                Bytes data(static_cast<std::size_t>(8 + (i * 37) % 700), static_cast<BYTE>(t));
                PutU32(data.data(), static_cast<DWORD>(i));
                PutU32(data.data() + 4, static_cast<DWORD>(t));
                recorder.WriteRecord(type, data.data(), static_cast<DWORD>(data.size()));
            }
        });
    }
    for (auto& w : writers)
        w.join();
    recorder.Stop();

    CRawFile file;
    ASSERT_TRUE(file.Open(File(), CRawFile::kGenericRead));
    CourseFileReader reader(file);
    Record r;
    std::map<DWORD, int> next;
    DWORD lastTime = 0;
    while (reader.Next(r) == ReadStatus::kRecord) {
        if (r.header.type != kTagLENR) {
            EXPECT_GE(r.header.time, lastTime);  // time stamps never go back in the file
            lastTime = r.header.time;
        }
        if (ChannelCode(r.header.type) == 0) continue;
        const int owner = (ChannelCode(r.header.type) >> 4) - 1;
        ASSERT_GE(r.data.size(), 8u);
        ASSERT_EQ(GetU32(r.data.data()), static_cast<DWORD>(next[r.header.type]));
        ASSERT_EQ(GetU32(r.data.data() + 4), static_cast<DWORD>(owner));
        ASSERT_EQ(r.data.size(), static_cast<std::size_t>(8 + (next[r.header.type] * 37) % 700));
        for (std::size_t i = 8; i < r.data.size(); ++i)
            ASSERT_EQ(r.data[i], owner);  // no interleaving inside a record
        ++next[r.header.type];
    }
    EXPECT_EQ(reader.Next(r), ReadStatus::kEnd);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[VoiceTag(t + 1)], kEach);
}

// Runs body in a forked child (a file-size limit there stands for a full disk without touching
// this process); the child's exit code is body's result.
int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void LimitFileSize(rlim_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// What the child reports in its exit code.
constexpr int kChildHandlerOnce = 1;
constexpr int kChildClosed = 2;
constexpr int kChildFault = 4;
constexpr int kChildLaterDropped = 8;

TEST_F(RecordingRecorderTest, AFullDiskStopsTheRecordingAndKeepsWhatFits) {
    const auto path = File();
    const int result = RunInChild([&] {
        LimitFileSize(100);
        rectest::FakeClock childClock;
        CCourseRecorder recorder(childClock.Clock());
        std::atomic<int> failures{0};
        recorder.SetWriteFailedHandler([&] { ++failures; });
        if (!recorder.Start(path)) return 100;  // LENR: 20 bytes
        const Bytes fits(34, 1), tooBig(44, 2), small(0, 3);
        recorder.WriteRecord(kTagEWBR, fits.data(), 34);  // to 70
        recorder.Flush();
        childClock.Advance(9);
        recorder.WriteRecord(kTagSCRN, tooBig.data(), 44);  // 130: only part would fit
        recorder.Flush();
        int bits = 0;
        if (!recorder.IsOpen()) bits |= kChildClosed;
        if (recorder.LastFault() == CCourseRecorder::Fault::kCannotWrite) bits |= kChildFault;
        const std::uint64_t count = recorder.ByteCount();
        recorder.WriteRecord(kTagTEXT, small.data(), 0);  // the recording has ended
        if (recorder.ByteCount() == count) bits |= kChildLaterDropped;
        recorder.Stop();
        if (failures.load() == 1) bits |= kChildHandlerOnce;
        return bits;
    });
    EXPECT_EQ(result, kChildHandlerOnce | kChildClosed | kChildFault | kChildLaterDropped);

    // The cut SCRN record is gone; SCLK still fit (90 bytes) and LENR holds the time of the
    // failure.
    CRawFile file;
    ASSERT_TRUE(file.Open(path, CRawFile::kGenericRead));
    EXPECT_EQ(file.GetLength(), 90u);
    const FileCheck check = CheckCourseFile(file);
    EXPECT_TRUE(check.error.empty()) << check.error;
    EXPECT_EQ(check.records, 3u);
    EXPECT_EQ(check.recordsByType.count(kTagSCRN), 0u);
    EXPECT_EQ(check.recordsByType.count(kTagEWBR), 1u);
    EXPECT_EQ(check.duration, 9u);
    EXPECT_TRUE(check.stoppedRegularly);
}

TEST_F(RecordingRecorderTest, AFullDiskAtTheStartLeavesNoFile) {
    const auto path = File();
    const int result = RunInChild([&] {
        LimitFileSize(10);
        CCourseRecorder recorder;
        if (recorder.Start(path)) return 1;
        return recorder.LastFault() == CCourseRecorder::Fault::kCannotWrite ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A disk that fails after a number of bytes: an I/O error (nothing written) or a short write
// (part of the block written), through the recorder's write seam.
struct WriteFault {
    const char* name;
    bool shortWrite;
    std::size_t budget;  // bytes the disk takes before it fails
    bool fileKept;
    std::uint64_t wholeRecords;  // LENR included (SCLK does not fit any more)
};

const WriteFault kWriteFaults[] = {
    {"I/O error after the first record", false, 20 + 26, true, 2},
    {"short write inside the second record", true, 20 + 26 + 10, true, 2},
    {"I/O error on the first record: only LENR", false, 20, false, 0},
    {"short write inside the first record: only LENR", true, 20 + 7, false, 0},
};

TEST_F(RecordingRecorderTest, WriteErrorsStopTheRecordingOnceAndKeepAReadableFile) {
    for (const WriteFault& f : kWriteFaults) {
        SCOPED_TRACE(f.name);
        const auto path = File();
        CCourseRecorder recorder(clock.Clock());
        std::size_t taken = 0;
        int failures = 0;
        recorder.SetWriteFunction([&](CRawFile& file, std::uint64_t offset, const BYTE* data,
                                      std::size_t count) -> std::size_t {
            if (offset == 0 && count == 20 && taken >= 20) return file.WriteAt(0, data, 20);
            const std::size_t room = f.budget > taken ? f.budget - taken : 0;
            if (count <= room) {
                taken += count;
                return file.WriteAt(offset, data, count);
            }
            if (!f.shortWrite || room == 0) return 0;
            taken += room;
            return file.WriteAt(offset, data, room);
        });
        recorder.SetWriteFailedHandler([&] { ++failures; });
        ASSERT_TRUE(recorder.Start(path));
        const Bytes first(10, 1), second(30, 2);
        recorder.WriteRecord(kTagTEXT, first.data(), 10);  // 26 bytes
        recorder.Flush();
        recorder.WriteRecord(kTagEWBR, second.data(), 30);  // 46 bytes
        recorder.Flush();
        EXPECT_FALSE(recorder.IsOpen());
        EXPECT_EQ(failures, 1);
        recorder.WriteRecord(kTagTEXT, first.data(), 10);
        recorder.Stop();
        EXPECT_EQ(failures, 1);
        ASSERT_EQ(std::filesystem::exists(path), f.fileKept);
        if (!f.fileKept) continue;
        CRawFile file;
        ASSERT_TRUE(file.Open(path, CRawFile::kGenericRead));
        const FileCheck check = CheckCourseFile(file);
        EXPECT_TRUE(check.error.empty()) << check.error;
        EXPECT_EQ(check.records, f.wholeRecords);
        EXPECT_EQ(check.recordsByType.count(kTagEWBR), 0u);
        EXPECT_EQ(check.recordsByType.count(kTagTEXT), 1u);
        EXPECT_TRUE(check.startsWithLength);
    }
}

TEST(RecordingRawFile, ReadingNeverCreatesAFile) {
    testfs::TempDir dir;
    CRawFile file;
    EXPECT_FALSE(file.Open(dir.Path() / "none.kvc", CRawFile::kGenericRead));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "none.kvc"));
    EXPECT_FALSE(file.Open(dir.Path() / "x", 0x12345));
}

TEST(RecordingRawFile, OneWriterAtATimeAndPositions) {
    testfs::TempDir dir;
    const auto path = dir.Path() / "w.kvc";
    CRawFile a, b;
    ASSERT_TRUE(a.Open(path, CRawFile::kGenericWrite));
    EXPECT_FALSE(a.Open(path, CRawFile::kGenericWrite));  // already open
    EXPECT_FALSE(b.Open(path, CRawFile::kGenericWrite));  // held by a
    EXPECT_EQ(a.Write("abcdef", 6), 6u);
    a.Close();
    CRawFile r;
    ASSERT_TRUE(r.Open(path, CRawFile::kGenericRead));
    EXPECT_EQ(r.GetLength(), 6u);
    EXPECT_EQ(r.Seek(-2, CRawFile::kEnd), 4u);
    char two[4] = {};
    EXPECT_EQ(r.Read(two, 4), 2u);
    EXPECT_EQ(std::string(two), "ef");
    EXPECT_EQ(r.Read(two, 4), 0u);
}

// Damage to a three-record file (LENR 20 bytes, TEXT with 8 data bytes at 20, EWBR with 10 at
// 44; 70 bytes) and what reading it through gives.
struct Damage {
    const char* name;
    void (*apply)(Bytes&);
    std::uint64_t wholeRecords;
    ReadStatus ending;
    std::uint64_t endOffset;
};

void SetU32At(Bytes& b, std::size_t at, DWORD v) {
    PutU32(b.data() + at, v);
}

const Damage kDamages[] = {
    {"intact", [](Bytes&) {}, 3, ReadStatus::kEnd, 70},
    {"cut inside the last data", [](Bytes& b) { b.resize(65); }, 2, ReadStatus::kCutData, 44},
    {"cut inside the last header", [](Bytes& b) { b.resize(50); }, 2, ReadStatus::kCutHeader, 44},
    {"cut inside the last marker", [](Bytes& b) { b.resize(46); }, 2, ReadStatus::kCutHeader, 44},
    {"cut right after a marker", [](Bytes& b) { b.resize(48); }, 2, ReadStatus::kCutHeader, 44},
    {"stray bytes after the end", [](Bytes& b) { b.push_back('x'); }, 3, ReadStatus::kNoMarker, 70},
    {"marker broken", [](Bytes& b) { b[20] = 'X'; }, 1, ReadStatus::kNoMarker, 20},
    {"length past the end", [](Bytes& b) { SetU32At(b, 32, 1000); }, 1, ReadStatus::kCutData, 20},
    {"length of 4 GiB", [](Bytes& b) { SetU32At(b, 32, 0xFFFFFFFF); }, 1, ReadStatus::kCutData, 20},
    {"length too short", [](Bytes& b) { SetU32At(b, 32, 4); }, 2, ReadStatus::kNoMarker, 40},
    {"empty file", [](Bytes& b) { b.clear(); }, 0, ReadStatus::kEnd, 0},
};

TEST(RecordingFileDamage, ReadingStopsAtTheDamageWithAClearStatus) {
    const Bytes intact =
        rectest::BuildCourse(500, {{10, kTagTEXT, Bytes(8, 't')}, {20, kTagEWBR, Bytes(10, 'w')}});
    ASSERT_EQ(intact.size(), 70u);
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        Bytes bytes = intact;
        d.apply(bytes);
        CMemoryFile file(bytes);
        const FileCheck check = CheckCourseFile(file);
        EXPECT_EQ(check.records, d.wholeRecords);
        EXPECT_EQ(check.ending, d.ending);
        EXPECT_EQ(check.endOffset, d.endOffset);
        EXPECT_EQ(check.error.empty(), d.ending == ReadStatus::kEnd) << check.error;
        if (!check.error.empty()) {
            EXPECT_NE(check.error.find(std::to_string(d.endOffset)), std::string::npos);
        }
    }
}

TEST(RecordingFileDamage, HugeLengthInsideALargeFileIsRefusedWithoutAllocating) {
    // A sparse file large enough to back the length the header claims.
    testfs::TempDir dir;
    const auto path = dir.Path() / "big.kvc";
    Bytes header(kRecordHeaderSize);
    PutRecordHeader(header.data(), {0, kTagSCRN, kMaxRecordDataBytes + 1});
    rectest::WriteBytes(path, header);
    std::filesystem::resize_file(path, kRecordHeaderSize + kMaxRecordDataBytes + 1);
    CRawFile file;
    ASSERT_TRUE(file.Open(path, CRawFile::kGenericRead));
    CourseFileReader reader(file);
    Record r;
    EXPECT_EQ(reader.Next(r), ReadStatus::kTooLarge);
    EXPECT_TRUE(r.data.empty());
}

TEST(RecordingFileSeek, FindsTheFirstMarkerAtOrAfterAPosition) {
    const Bytes bytes =
        rectest::BuildCourse(500, {{10, kTagTEXT, Bytes(8, 't')}, {20, kTagEWBR, Bytes(10, 'w')}});
    CMemoryFile file(bytes);
    CourseFileReader reader(file);
    EXPECT_TRUE(reader.SeekToMarker(0));
    EXPECT_EQ(file.GetPosition(), 0u);
    EXPECT_TRUE(reader.SeekToMarker(21));
    EXPECT_EQ(file.GetPosition(), 44u);
    EXPECT_TRUE(reader.SeekToMarker(44));
    EXPECT_EQ(file.GetPosition(), 44u);
    EXPECT_FALSE(reader.SeekToMarker(69));        // the last byte: no marker
    EXPECT_FALSE(reader.SeekToMarker(1u << 30));  // beyond the end: clamped, nothing found
    EXPECT_EQ(file.GetPosition(), 70u);
}

TEST(RecordingFileSeek, SearchGoesOnToTheEndOfTheFile) {
    Bytes bytes(600000, 'x');
    const Bytes record = BuildRecord(0, kTagTEXT, Bytes{1});
    bytes.insert(bytes.end(), record.begin(), record.end());
    CMemoryFile file(bytes);
    CourseFileReader reader(file);
    EXPECT_TRUE(reader.SeekToMarker(0));
    EXPECT_EQ(file.GetPosition(), 600000u);
    EXPECT_FALSE(reader.SeekToMarker(600001));
    EXPECT_EQ(file.GetPosition(), bytes.size());
}

// A record whose data holds what looks like a record: "KVRM", then a type, a length, data.
Bytes Forged(const char* type, DWORD length, std::size_t dataBytes, const char* after = "") {
    Bytes out{'h', 'i', ' '};
    Bytes header(kRecordHeaderSize);
    PutU32(header.data(), kMarker);
    PutU32(header.data() + 4, 777);
    PutU32(header.data() + 8, Tag(type));
    PutU32(header.data() + 12, length);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), dataBytes, 'f');
    out.insert(out.end(), after, after + std::strlen(after));
    out.insert(out.end(), {' ', 'b', 'y', 'e'});
    return out;
}

struct FalseMarker {
    const char* name;
    DWORD carrier;  // the record type whose data holds the false record
    Bytes data;
};

TEST(RecordingFileSeek, MarkersInsideRecordsAreNotRecords) {
    const FalseMarker cases[] = {
        {"bare marker in a chat line", kTagTEXT, Forged("TEXT", 0, 0)},
        {"chat record in a chat line, followed by text", kTagTEXT, Forged("TEXT", 4, 4, "xx")},
        {"whiteboard record in a whiteboard record", kTagEWBR, Forged("EWBR", 8, 8, "KVR")},
        {"voice in voice, unknown type", kTagVOIC, Forged("QQQQ", 2, 2)},
        {"voice in voice, length past the end", kTagVOIC, Forged("VOIC", 0x7FFFFF, 2)},
        {"length past the end of the file", kTagTEXT, Forged("TEXT", 1000, 0)},
        {"a marker followed by garbage", kTagSCRN, Forged("SCRN", 3, 3, "KVRMgarbage")},
        {"a marker then a marker of an unknown type", kTagEWBR,
         Forged("EWBR", 0, 0, "KVRM\x01\x02\x03\x04ZZZZ")},
    };
    for (const FalseMarker& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = rectest::BuildCourse(
            500, {{10, c.carrier, c.data}, {20, kTagMKEY, Bytes{9, 9}}, {30, kTagSEWB, Bytes{7}}});
        const std::uint64_t carrierAt = 20;
        const std::uint64_t realAt = carrierAt + kRecordHeaderSize + c.data.size();
        CMemoryFile file(bytes);
        CourseFileReader reader(file);
        ASSERT_TRUE(reader.SeekToMarker(carrierAt + 1));
        EXPECT_EQ(file.GetPosition(), realAt);
        Record r;
        ASSERT_EQ(reader.Next(r), ReadStatus::kRecord);
        EXPECT_EQ(r.header.type, kTagMKEY);
        EXPECT_TRUE(reader.SeekToMarker(carrierAt));  // a real record where the search starts
        EXPECT_EQ(file.GetPosition(), carrierAt);
    }
}

TEST(RecordingFileSeek, RecordsAMegabyteApartAreFound) {
    // Screen records of 1 MB: the next marker lies far beyond any short search.
    std::vector<rectest::FileRecord> records;
    Bytes big(1u << 20, 0);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<BYTE>(i * 131 + (i >> 9));
    for (DWORD i = 0; i < 6; ++i)
        records.push_back({i * 40, kTagSCRN, big});
    const Bytes bytes = rectest::BuildCourse(500, records);
    const std::uint64_t recordSize = kRecordHeaderSize + big.size();
    CMemoryFile file(bytes);
    CourseFileReader reader(file);
    for (std::uint64_t k = 0; k < 5; ++k) {
        const std::uint64_t start = 20 + k * recordSize;
        ASSERT_TRUE(reader.SeekToMarker(start + 1 + recordSize / 2));
        EXPECT_EQ(file.GetPosition(), start + recordSize);
        RecordHeader h;
        ASSERT_EQ(reader.PeekHeader(h), ReadStatus::kRecord);
        EXPECT_EQ(h.time, (k + 1) * 40);
    }
}

TEST(RecordingFileSeek, PositionsBeyondFourGigabytes) {
    // A sparse file: LENR at 0, then records just past 4 GiB (zeros between).
    testfs::TempDir dir;
    const auto path = dir.Path() / "huge.kvc";
    constexpr std::uint64_t kFar = (std::uint64_t{1} << 32) + 1000;
    const Bytes head = rectest::BuildCourse(500, {});
    const Bytes forged = BuildRecord(60, kTagTEXT, Forged("TEXT", 1, 1));
    const Bytes tail =
        rectest::BuildFile({{70, kTagEWBR, Bytes(30, 'w')}, {80, kTagSCLK, Bytes(4, 0)}});
    {
        CRawFile out;
        ASSERT_TRUE(out.Open(path, CRawFile::kGenericWrite));
        ASSERT_EQ(out.WriteAt(0, head.data(), head.size()), head.size());
        ASSERT_EQ(out.WriteAt(kFar, forged.data(), forged.size()), forged.size());
        ASSERT_EQ(out.WriteAt(kFar + forged.size(), tail.data(), tail.size()), tail.size());
    }
    CRawFile file;
    ASSERT_TRUE(file.Open(path, CRawFile::kGenericRead));
    ASSERT_EQ(file.GetLength(), kFar + forged.size() + tail.size());
    CourseFileReader reader(file);
    ASSERT_TRUE(reader.SeekToMarker(kFar - 100));
    EXPECT_EQ(file.GetPosition(), kFar);
    // From inside the chat record, the forged record in its text is passed over.
    ASSERT_TRUE(reader.SeekToMarker(kFar + 1));
    EXPECT_EQ(file.GetPosition(), kFar + forged.size());
    Record r;
    ASSERT_EQ(reader.Next(r), ReadStatus::kRecord);
    EXPECT_EQ(r.header.type, kTagEWBR);
    EXPECT_EQ(r.offset, kFar + forged.size());
}

}  // namespace
