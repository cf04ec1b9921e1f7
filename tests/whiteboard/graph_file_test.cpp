// Prepared whiteboard files: read into one group on the current page, titles, and truncated,
// foreign and hostile files.
#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir_fixture.h"
#include "whiteboard/CGraphGroup.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CTextBoxGraph.h"
#include "whiteboard/GraphFileReader.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

namespace {

std::vector<BYTE> LineRecord(int x0, int y0, int x1, int y1) {
    return Bytes().u32(0xFF).u8(0).u8(2).u32(2).point(x0, y0).point(x1, y1).get();
}

std::vector<BYTE> TextRecord(const std::string& text) {
    return TextBoxRecord(text, 10, 10, 90, 30);
}

// A file with a titled header, corners (100, 50) and (300, 150), and entries of types 3, 8
// and 12.
std::vector<BYTE> SampleFile(const std::string& title = "Triangles") {
    Bytes b;
    b.u32(kGraphFileMagic).u32(36).u32(kGraphFileTitleTag).text(title).zeros(32 - title.size());
    b.point(100, 50).point(300, 150).u32(3);
    const auto line = LineRecord(0, 0, 200, 100);
    b.u32(3).u32(static_cast<std::uint32_t>(line.size())).raw(line);
    const auto text = TextRecord("hi");
    b.u32(8).u32(static_cast<std::uint32_t>(text.size())).raw(text);
    b.u32(12).u32(4).u32(0);
    return b.get();
}

class GraphFile : public ::testing::Test {
  protected:
    GraphFile() { model_.Init(nullptr, 42, nullptr); }
    QString Write(const std::vector<BYTE>& bytes, const std::string& name = "drawing.gwb") {
        const auto path = dir_.Path() / name;
        testfs::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return QString::fromStdString(path.string());
    }

    testfs::TempDir dir_;
    CGraphManager model_;
};

}  // namespace

TEST_F(GraphFile, ReadsIntoOneGroupOnTheCurrentPage) {
    model_.GotoPage(2);
    model_.TakeSequenceNumber();
    ASSERT_TRUE(model_.LoadGraphFile(Write(SampleFile())));
    ASSERT_EQ(model_.ObjectCount(), 1);
    auto* group = static_cast<CGraphGroup*>(model_.ObjectAt(0));
    EXPECT_EQ(group->GetType(), kGraphGroup);
    EXPECT_EQ(model_.GetCurrentObject(), group);
    EXPECT_EQ(group->GetId1(), 42u);
    EXPECT_EQ(group->GetId2(), 1u);
    EXPECT_EQ(group->GetPage(), 2u);
    EXPECT_EQ(group->PointAt(0), (GraphPoint{0, 0}));
    EXPECT_EQ(group->PointAt(1), (GraphPoint{200, 100}));
    ASSERT_EQ(group->ChildCount(), 2);
    EXPECT_EQ(group->Child(0)->GetType(), kGraphLine);
    EXPECT_EQ(group->Child(0)->GetId1(), 0u);
    EXPECT_EQ(group->Child(1)->GetType(), kGraphTextBox);
    EXPECT_EQ(group->Child(1)->GetId2(), 1u);
    EXPECT_EQ(static_cast<CTextBoxGraph*>(group->Child(1))->GetText(), "hi");
    EXPECT_TRUE(group->IsPrepared());
    // Stretching the group scales the children from the file's layout.
    group->SetPoint(1, 400, 200);
    group->ScaleChildren();
    EXPECT_EQ(group->Child(0)->PointAt(1), (GraphPoint{400, 200}));
}

TEST_F(GraphFile, Titles) {
    EXPECT_EQ(ReadGraphFileTitle(SampleFile("Lesson 1")), "Lesson 1");
    Bytes shortHeader;
    shortHeader.u32(kGraphFileMagic).u32(4).u32(0).point(0, 0).point(10, 10).u32(0);
    EXPECT_FALSE(ReadGraphFileTitle(shortHeader.get()).has_value());
    auto untagged = SampleFile();
    untagged[8] = 0;
    EXPECT_FALSE(ReadGraphFileTitle(untagged).has_value());
    // A title filling all 32 bytes ends with the field.
    EXPECT_EQ(ReadGraphFileTitle(SampleFile(std::string(32, 'T'))), std::string(32, 'T'));

    ASSERT_TRUE(model_.LoadGraphFile(Write(shortHeader.get())));  // 4-byte header skipped
    EXPECT_EQ(model_.ObjectCount(), 0);                           // no entries: nothing added
}

TEST_F(GraphFile, ForeignAndMissingFilesLeaveTheModelUnchanged) {
    CGraph* current = model_.AddObject(MakeShape(kGraphLine, {{0, 0}, {5, 5}}));
    current->SetFlags(kFlagSelected);
    model_.SetCurrentObject(current);
    auto foreign = SampleFile();
    foreign[0] ^= 1;
    EXPECT_FALSE(model_.LoadGraphFile(Write(foreign)));
    EXPECT_FALSE(model_.LoadGraphFile(QString::fromStdString((dir_.Path() / "none.kgp").string())));
    EXPECT_EQ(model_.GetCurrentObject(), current);
    EXPECT_EQ(current->GetFlags(), kFlagSelected);
    EXPECT_EQ(model_.ObjectCount(), 1);
}

TEST_F(GraphFile, TruncatedFilesAddNothing) {
    const auto file = SampleFile();
    // Every cut short of the whole file: before the corners, inside the count, inside an
    // entry's head or bytes.
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        const std::vector<BYTE> part(file.begin(), file.begin() + cut);
        const auto content = ReadGraphFile(part, 0, nullptr);
        if (content) {
            // Only a cut right after the corners reads as a file without entries.
            EXPECT_EQ(content->entryCount, 0u) << cut;
            EXPECT_TRUE(content->children.empty()) << cut;
        }
        if (cut >= 8 + 36 + 8) continue;
        EXPECT_FALSE(model_.LoadGraphFile(Write(part, "cut.gwb"))) << cut;
    }
    EXPECT_EQ(model_.ObjectCount(), 0);
}

TEST_F(GraphFile, HostileLengthsAndCounts) {
    Bytes hugeHeader;
    hugeHeader.u32(kGraphFileMagic).u32(0xFFFFFFF0).point(0, 0).point(1, 1).u32(1);
    EXPECT_FALSE(ReadGraphFile(hugeHeader.get(), 0, nullptr).has_value());

    Bytes hugeCount;
    hugeCount.u32(kGraphFileMagic).u32(0).point(0, 0).point(1, 1).u32(0x7FFFFFFF);
    EXPECT_FALSE(ReadGraphFile(hugeCount.get(), 0, nullptr).has_value());

    Bytes longEntry;
    longEntry.u32(kGraphFileMagic).u32(0).point(0, 0).point(1, 1).u32(1).u32(3).u32(1000);
    longEntry.raw(LineRecord(0, 0, 1, 1));
    EXPECT_FALSE(ReadGraphFile(longEntry.get(), 0, nullptr).has_value());

    // An entry whose own record does not hold together makes no object; the rest load.
    Bytes badEntry;
    const auto line = LineRecord(0, 0, 9, 9);
    badEntry.u32(kGraphFileMagic).u32(0).point(0, 0).point(10, 10).u32(2);
    badEntry.u32(3).u32(10).u32(0).u8(0).u8(2).u32(7);  // seven points announced, none there
    badEntry.u32(3).u32(static_cast<std::uint32_t>(line.size())).raw(line);
    const auto content = ReadGraphFile(badEntry.get(), 0, nullptr);
    ASSERT_TRUE(content.has_value());
    ASSERT_EQ(content->children.size(), 1u);
    EXPECT_EQ(content->children[0]->GetId1(), 1u);
}
