// The course list file: records and file layout, round trips, damaged files, the walks over the
// parent relation, removal of local copies, and the notice of deleted courses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/ByteOrder.h"
#include "courseware/CCourseList.h"
#include "courseware/CourseDeleteMessage.h"
#include "courseware_fixture.h"
#include "protocol/ProtocolHeaders.h"
#include "temp_dir_fixture.h"

namespace fs = std::filesystem;

namespace {

using cwtest::Record;

std::vector<BYTE> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const std::vector<BYTE>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<BYTE> Header(DWORD magic, DWORD nextId, DWORD count) {
    std::vector<BYTE> b(12);
    PutU32(b.data(), magic);
    PutU32(b.data() + 4, nextId);
    PutU32(b.data() + 8, count);
    return b;
}

std::vector<DWORD> Ids(const CCourseList& list) {
    std::vector<DWORD> ids;
    for (const auto& item : list.Items())
        ids.push_back(item->id);
    return ids;
}

class CourseListFile : public ::testing::Test {
  protected:
    fs::path Path(const char* name) const { return dir.Path() / name; }
    testfs::TempDir dir;
};

TEST_F(CourseListFile, RecordLayoutIsFixed) {
    COURSE_ITEM r = Record(0x01020304, 2, 7, "Name", "http://h/a", 3);
    r.treeItem = 0xAABBCCDD;
    BYTE bytes[kCourseItemSize];
    WriteCourseItem(r, bytes);
    EXPECT_EQ(GetU32(bytes), 0x01020304u);
    EXPECT_EQ(GetU32(bytes + 4), 2u);
    EXPECT_EQ(GetU32(bytes + 8), 7u);
    EXPECT_EQ(GetU32(bytes + 12), 0xAABBCCDDu);
    EXPECT_EQ(GetU32(bytes + 16), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 20), "Name");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 52), "http://h/a");

    // Unterminated texts in a file are cut at the end of their fields.
    std::memset(bytes + 20, 'n', 32);
    std::memset(bytes + 52, 's', 256);
    const COURSE_ITEM back = ReadCourseItem(bytes);
    EXPECT_EQ(back.Name(), std::string(31, 'n'));
    EXPECT_EQ(back.Source(), std::string(255, 's'));
}

TEST_F(CourseListFile, SaveAndLoadRoundTrip) {
    CCourseList list;
    EXPECT_EQ(list.NextId(), 1u);
    EXPECT_EQ(list.NextId(), 2u);
    list.Append(Record(1, 1, 0, "Chapter"));
    list.Append(Record(2, 2, 1, "Intro", "http://srv/a.htm", 0));
    ASSERT_TRUE(list.Save(Path("a.cwf").string()));
    EXPECT_EQ(list.Path(), Path("a.cwf").string());

    const auto bytes = ReadBytes(Path("a.cwf"));
    ASSERT_EQ(bytes.size(), 12u + 2 * 308);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x88);
    EXPECT_EQ(bytes[2], 0xAA);
    EXPECT_EQ(bytes[3], 0x55);
    EXPECT_EQ(GetU32(bytes.data() + 4), 3u);
    EXPECT_EQ(GetU32(bytes.data() + 8), 2u);

    CCourseList back;
    ASSERT_TRUE(back.Load(Path("a.cwf").string()));
    ASSERT_EQ(back.Items().size(), 2u);
    EXPECT_EQ(back.Items()[1]->Name(), "Intro");
    EXPECT_EQ(back.Items()[1]->Source(), "http://srv/a.htm");
    EXPECT_EQ(back.PeekNextId(), 3u);
    // Saving without a path writes where the list came from, byte for byte the same.
    ASSERT_TRUE(back.Save());
    EXPECT_EQ(ReadBytes(Path("a.cwf")), bytes);
}

TEST_F(CourseListFile, EmptyListIsTwelveBytesAndKeepsItsNextId) {
    CCourseList list;
    list.NextId();
    list.NextId();
    list.NextId();
    ASSERT_TRUE(list.Save(Path("e.cwf").string()));
    EXPECT_EQ(ReadBytes(Path("e.cwf")).size(), 12u);
    CCourseList back;
    ASSERT_TRUE(back.Load(Path("e.cwf").string()));
    EXPECT_TRUE(back.Items().empty());
    EXPECT_EQ(back.NextId(), 4u);
}

TEST_F(CourseListFile, DamagedFilesAreRefused) {
    std::vector<BYTE> oneRecord = Header(kCourseListMagic, 9, 1);
    oneRecord.resize(12 + 308);
    PutU32(oneRecord.data() + 12, 1);
    PutU32(oneRecord.data() + 16, 2);

    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        bool loads;
        std::size_t items;
    };
    auto truncated = oneRecord;
    truncated.resize(12 + 200);
    auto huge = Header(kCourseListMagic, 1, 0xFFFFFFFF);
    auto trailing = oneRecord;
    trailing.resize(trailing.size() + 10, 0xEE);
    const Case cases[] = {
        {"empty file", {}, false, 0},
        {"two bytes", {0xFF, 0x88}, false, 0},
        {"signature only", {0xFF, 0x88, 0xAA, 0x55}, false, 0},
        {"other signature", Header(0x12345678, 1, 0), false, 0},
        {"record cut short", truncated, false, 0},
        {"count beyond the file", huge, false, 0},
        {"one record", oneRecord, true, 1},
        {"bytes after the last record", trailing, true, 1},
    };
    for (const auto& c : cases) {
        WriteBytes(Path("d.cwf"), c.bytes);
        CCourseList list;
        list.Append(Record(50, 1, 0, "old"));
        EXPECT_EQ(list.Load(Path("d.cwf").string()), c.loads ? TRUE : FALSE) << c.what;
        EXPECT_EQ(list.Items().size(), c.items) << c.what;
        EXPECT_EQ(list.Path(), Path("d.cwf").string()) << c.what;
    }
}

TEST_F(CourseListFile, MissingFileLeavesTheListAsItWas) {
    CCourseList list;
    list.Append(Record(1, 1, 0, "keep"));
    list.SetPath("/somewhere.cwf");
    EXPECT_FALSE(list.Load(Path("missing.cwf").string()));
    EXPECT_EQ(list.Items().size(), 1u);
    EXPECT_EQ(list.Path(), "/somewhere.cwf");
}

TEST_F(CourseListFile, TooBigFileIsRefusedUnread) {
    std::vector<BYTE> big = Header(kCourseListMagic, 1, kMaxCourseItems + 1);
    big.resize(12 + (kMaxCourseItems + 1) * kCourseItemSize);
    WriteBytes(Path("big.cwf"), big);
    CCourseList list;
    EXPECT_FALSE(list.Load(Path("big.cwf").string()));
    EXPECT_TRUE(list.Items().empty());
}

TEST_F(CourseListFile, StoredNextIdIsKeptUnlessARecordHasIt) {
    CCourseList list;
    list.Append(Record(5, 1, 0, "a"));
    for (int i = 0; i < 20; ++i)
        list.NextId();  // next id 21
    ASSERT_TRUE(list.Save(Path("n.cwf").string()));
    CCourseList back;
    ASSERT_TRUE(back.Load(Path("n.cwf").string()));
    EXPECT_EQ(back.PeekNextId(), 21u);

    // A file whose next id an existing record already holds would hand out duplicates.
    auto bytes = ReadBytes(Path("n.cwf"));
    PutU32(bytes.data() + 4, 3);
    WriteBytes(Path("n.cwf"), bytes);
    ASSERT_TRUE(back.Load(Path("n.cwf").string()));
    EXPECT_EQ(back.PeekNextId(), 6u);
}

TEST_F(CourseListFile, SaveToAnUnwritablePlaceFailsAndKeepsTheList) {
    CCourseList list;
    list.Append(Record(1, 1, 0, "a"));
    EXPECT_FALSE(list.Save((dir.Path() / "no" / "such" / "folder.cwf").string()));
    EXPECT_EQ(list.Items().size(), 1u);
    CCourseList noPath;
    EXPECT_FALSE(noPath.Save());
}

TEST_F(CourseListFile, FailedSaveKeepsTheOldFile) {
    CCourseList list;
    list.Append(Record(1, 1, 0, "a"));
    ASSERT_TRUE(list.Save(Path("k.cwf").string()));
    const auto before = ReadBytes(Path("k.cwf"));
    // The temporary file beside it cannot be made: a folder stands in its place.
    fs::create_directory(Path("k.cwf.tmp"));
    list.Append(Record(2, 1, 0, "b"));
    EXPECT_FALSE(list.Save());
    EXPECT_EQ(ReadBytes(Path("k.cwf")), before);
}

// ---------------------------------------------------------------------------------------------
// Walks over the parent relation.

CCourseList& SampleTree(CCourseList& list) {
    // 1 dir (top) { 2 course, 3 dir { 4 course }, }, 5 course (top), 6 orphan (parent 99)
    list.Append(Record(1, 1, 0, "d1"));
    list.Append(Record(5, 2, 0, "c5", "src5"));
    list.Append(Record(2, 2, 1, "c2", "src2"));
    list.Append(Record(6, 2, 99, "orphan", "src6"));
    list.Append(Record(3, 1, 1, "d3"));
    list.Append(Record(4, 2, 3, "c4", "src4"));
    list.Append(Record(7, 2, 3, "c7"));  // no source
    return list;
}

TEST(CourseListWalk, CollectsDepthFirstWithDirectoriesBeforeTheirContents) {
    CCourseList list;
    SampleTree(list);
    std::vector<std::size_t> indexes;
    CollectSubtree(0, list, indexes);
    std::vector<DWORD> ids;
    for (auto i : indexes)
        ids.push_back(list.Items()[i]->id);
    EXPECT_EQ(ids, (std::vector<DWORD>{1, 2, 3, 4, 7, 5}));

    indexes.clear();
    CollectSubtree(3, list, indexes);
    EXPECT_EQ(indexes.size(), 2u);
}

TEST(CourseListWalk, DeleteSubtreeKeepsTheParentAndOrphans) {
    CCourseList list;
    SampleTree(list);
    std::vector<std::string> sources;
    DeleteSubtree(1, list, &sources);
    EXPECT_EQ(Ids(list), (std::vector<DWORD>{1, 5, 6}));
    EXPECT_EQ(sources, (std::vector<std::string>{"src2", "src4"}));

    sources.clear();
    DeleteSubtree(0, list, &sources);
    EXPECT_EQ(Ids(list), (std::vector<DWORD>{6}));
    EXPECT_EQ(sources, (std::vector<std::string>{"src5"}));
}

TEST(CourseListWalk, CyclesAndSelfParentsEndTheWalk) {
    CCourseList list;
    list.Append(Record(1, 1, 2, "a"));
    list.Append(Record(2, 1, 1, "b"));
    list.Append(Record(3, 1, 3, "self"));
    list.Append(Record(4, 2, 1, "c", "s4"));
    std::vector<std::size_t> indexes;
    CollectSubtree(1, list, indexes);
    EXPECT_EQ(indexes.size(), 2u);  // 2 and 4; 1 is not its own descendant
    indexes.clear();
    CollectSubtree(3, list, indexes);
    EXPECT_TRUE(indexes.empty());
    std::vector<std::string> sources;
    DeleteSubtree(2, list, &sources);
    EXPECT_EQ(Ids(list), (std::vector<DWORD>{2, 3}));
    EXPECT_EQ(sources, (std::vector<std::string>{"s4"}));
}

TEST(CourseListWalk, DeepNestingDoesNotExhaustTheStack) {
    CCourseList list;
    constexpr DWORD kDepth = 20000;
    for (DWORD i = 1; i <= kDepth; ++i)
        list.Append(Record(i, 1, i - 1, "d"));
    std::vector<std::size_t> indexes;
    CollectSubtree(0, list, indexes);
    EXPECT_EQ(indexes.size(), kDepth);
}

TEST(CourseListWalk, RemoveItemTakesTheFirstWithThatId) {
    CCourseList list;
    list.Append(Record(1, 1, 0, "a"));
    list.Append(Record(2, 1, 0, "b"));
    list.RemoveItem(5);
    EXPECT_EQ(list.Items().size(), 2u);
    list.RemoveItem(1);
    EXPECT_EQ(Ids(list), (std::vector<DWORD>{2}));
}

// ---------------------------------------------------------------------------------------------
// Local copies of packed courses.

class PackedCopies : public ::testing::Test {
  protected:
    PackedCopies() : recv(dir.Path() / "recv") {
        testfs::WriteFile(recv / "teach" / "c1" / "a.htm", "a");
        testfs::WriteFile(recv / "teach" / "c1" / "img.png", "p");
        testfs::WriteFile(recv / "teach" / "c1.kvz", "z");
        testfs::WriteFile(recv / "teach" / "c2" / "b.htm", "b");
        testfs::WriteFile(recv / "loose.htm", "l");
        testfs::WriteFile(dir.Path() / "outside" / "x.htm", "x");
        testfs::WriteFile(dir.Path() / "outside.kvz", "x");
    }
    testfs::TempDir dir;
    fs::path recv;
};

TEST_F(PackedCopies, FolderAndPackageOfTheFirstExistingRemainderGo) {
    CCourseList::DeletePackedFile("http://srv/course/teach/c1/a.htm", recv);
    EXPECT_FALSE(fs::exists(recv / "teach" / "c1"));
    EXPECT_FALSE(fs::exists(recv / "teach" / "c1.kvz"));
    EXPECT_TRUE(fs::exists(recv / "teach" / "c2" / "b.htm"));

    CCourseList::DeletePackedFile("C:\\x\\teach\\c2\\b.htm", recv);
    EXPECT_FALSE(fs::exists(recv / "teach" / "c2"));
    EXPECT_TRUE(fs::exists(recv / "teach"));
}

TEST_F(PackedCopies, NothingOutsideOrTheFolderItselfIsDeleted) {
    fs::create_symlink(dir.Path() / "outside", recv / "link");
    const char* sources[] = {
        "",
        "nothing-with-no-separator.htm",
        "http://srv/loose.htm",  // lies in the received-files folder itself
        "http://srv/../outside/x.htm",
        "x/../../outside/x.htm",
        "http://srv/link/x.htm",
        "http://srv/missing/a.htm",
    };
    for (const char* s : sources)
        CCourseList::DeletePackedFile(s, recv);
    EXPECT_TRUE(fs::exists(recv / "loose.htm"));
    EXPECT_TRUE(fs::exists(recv / "teach" / "c1" / "a.htm"));
    EXPECT_TRUE(fs::exists(dir.Path() / "outside" / "x.htm"));
    EXPECT_TRUE(fs::exists(dir.Path() / "outside.kvz"));
    CCourseList::DeletePackedFile("http://srv/teach/c1/a.htm", "");
    EXPECT_TRUE(fs::exists(recv / "teach" / "c1" / "a.htm"));
}

// ---------------------------------------------------------------------------------------------
// The notice of deleted courses.

TEST(CourseDeleteNotice, BothCopiesCarryTheSameBody) {
    EXPECT_EQ(kCourseDeleteServerWord, 0x01211607u);
    EXPECT_EQ(kCourseDeleteClassWord, 0x01311607u);
    const auto messages = BuildCourseDeleteMessages(21, {"http://a/x.htm", "C:\\b.doc"});
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->toServer.size(), 1u);
    const auto& server = messages->toServer[0];
    const auto& cls = messages->toClass[0];
    EXPECT_EQ(GetU32(server.data()), 0x01211607u);
    EXPECT_EQ(GetU32(cls.data()), kRelayWordToGroup);
    EXPECT_EQ(GetU32(cls.data() + 4), kGroupWholeClass);
    EXPECT_EQ(GetU32(cls.data() + 12), 0x01311607u);
    const std::vector<BYTE> body(server.begin() + 4, server.end());
    EXPECT_EQ(std::vector<BYTE>(cls.begin() + 20, cls.end()), body);
    EXPECT_EQ(GetU16(body.data()), 2u);
    EXPECT_EQ(GetU16(body.data() + 2), 14u);
    EXPECT_EQ(ParseCourseDeleteBody(body),
              (std::vector<std::string>{"http://a/x.htm", "C:\\b.doc"}));
}

TEST(CourseDeleteNotice, NoneOrTooManyAreNotSentAndBigOnesAreSplit) {
    EXPECT_FALSE(BuildCourseDeleteMessages(1, {}));
    EXPECT_FALSE(BuildCourseDeleteMessages(1, std::vector<std::string>(1001, "s")));

    const std::vector<std::string> many(1000, std::string(200, 'q'));
    const auto messages = BuildCourseDeleteMessages(1, many);
    ASSERT_TRUE(messages);
    EXPECT_GT(messages->toServer.size(), 1u);
    std::size_t total = 0;
    for (std::size_t i = 0; i < messages->toServer.size(); ++i) {
        EXPECT_LE(messages->toClass[i].size(), kCourseDeleteMessageLimit);
        const auto parsed = ParseCourseDeleteBody(
            std::span<const BYTE>(messages->toServer[i]).subspan(kHeaderWordSize));
        ASSERT_TRUE(parsed);
        total += parsed->size();
    }
    EXPECT_EQ(total, 1000u);
}

TEST(CourseDeleteNotice, DamagedBodiesAreRefused) {
    struct Case {
        const char* what;
        std::vector<BYTE> body;
    };
    const Case cases[] = {
        {"empty", {}},
        {"count zero", {0, 0}},
        {"count too big", {0xE9, 0x03}},  // 1001
        {"entry past the end", {1, 0, 5, 0, 'a'}},
        {"length missing", {2, 0, 1, 0, 'a', 0}},
        {"entry too long", {1, 0, 0, 1}},  // 256 announced
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ParseCourseDeleteBody(c.body)) << c.what;
}

}  // namespace
