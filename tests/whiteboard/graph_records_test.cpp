// Object records byte by byte: the layouts of every type, save → load → save unchanged, and
// hostile records refused whole.
#include <gtest/gtest.h>

#include <QImage>

#include "temp_dir_fixture.h"
#include "whiteboard/CGraphBackPicture.h"
#include "whiteboard/CGraphGroup.h"
#include "whiteboard/CGraphPicture.h"
#include "whiteboard/CTextBoxGraph.h"
#include "whiteboard/GraphFactory.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

namespace {

const Style kStyle{0x00112233, 0x00445566, 1, 3, 4};

std::vector<BYTE> LineGolden() {
    return Bytes()
        .u32(0x00112233)
        .u8(1)
        .u8(3)
        .u32(2)
        .raw({10, 0, 20, 0})
        .raw({0xFD, 0xFF, 0x02, 0x00})  // (−3, 2)
        .get();
}

std::vector<BYTE> ShapeGolden() {
    return Bytes()
        .u32(0x00112233)
        .u8(1)
        .u8(3)
        .u32(0x00445566)
        .u8(4)
        .u32(2)
        .point(10, 20)
        .point(-3, 2)
        .get();
}

}  // namespace

TEST(GraphRecords, LineAndPencilRecordsAre10Plus4n) {
    for (DWORD type : {kGraphLine, kGraphPencil}) {
        auto g = MakeShape(type, {{10, 20}, {-3, 2}}, kStyle);
        const auto record = SaveOf(*g);
        EXPECT_EQ(record, LineGolden()) << type;
        EXPECT_EQ(record.size(), 18u);
    }
    auto stroke = MakeShape(kGraphPencil, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, kStyle);
    EXPECT_EQ(SaveOf(*stroke).size(), 10u + 4 * 5);
}

TEST(GraphRecords, ShapeRecordsAre15Plus4n) {
    for (DWORD type : {kGraphRect, kGraphRoundRect, kGraphCircle, kGraphEllipse}) {
        auto g = MakeShape(type, {{10, 20}, {-3, 2}}, kStyle);
        EXPECT_EQ(SaveOf(*g), ShapeGolden()) << type;
    }
}

TEST(GraphRecords, TextBoxRecordIs75Plus4nPlusTextAndNul) {
    const auto font = LogFontBytes(-20, "DejaVu Sans");
    const auto record = Bytes()
                            .u32(0x000000FF)
                            .u8(0)
                            .u8(2)
                            .u32(0x00FF0000)
                            .u8(16)
                            .raw(font)
                            .u32(2)
                            .point(5, 6)
                            .point(105, 36)
                            .text("abc")
                            .u8(0)
                            .get();
    ASSERT_EQ(record.size(), 87u);
    auto g = LoadFresh(kGraphTextBox, record);
    ASSERT_TRUE(g);
    auto* box = static_cast<CTextBoxGraph*>(g.get());
    EXPECT_EQ(box->GetText(), "abc");
    EXPECT_EQ(box->GetLogFont().lfHeight, -20);
    EXPECT_EQ(box->GetFont().pixelSize(), 20);
    EXPECT_EQ(box->GetFont().family(), QString("DejaVu Sans"));
    EXPECT_EQ(SaveOf(*g), record);
}

TEST(GraphRecords, BackgroundPictureBlockHoldsPaddedRows) {
    testfs::TempDir dir;
    GraphSettings settings;
    settings.receiveDir = dir.Path();
    CGraphBackPicture picture(settings);
    QImage image(101, 10, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(picture.SetBitmap(image, 50, 60, FALSE, 0, 0, FALSE));
    const auto record = SaveOf(picture);
    // n, two points, B, then the block: width, height, L = 304 × 10, rows.
    ASSERT_EQ(record.size(), 4u + 8 + 4 + 8 + 3040);
    const auto head =
        Bytes().u32(2).point(50, 60).point(151, 70).u32(8 + 3040).u16(101).u16(10).u32(3040).get();
    EXPECT_TRUE(std::equal(head.begin(), head.end(), record.begin()));
    // Blue, green, red; the last byte of each row is padding.
    EXPECT_EQ(record[head.size()], 30);
    EXPECT_EQ(record[head.size() + 1], 20);
    EXPECT_EQ(record[head.size() + 2], 10);
    EXPECT_EQ(record[head.size() + 303], 0);
    // Every later record leaves the block out.
    EXPECT_EQ(SaveOf(picture), Bytes().u32(2).point(50, 60).point(151, 70).u32(0).get());
}

TEST(GraphRecords, GroupRecordWrapsChildRecords) {
    auto group = std::make_unique<CGraphGroup>();
    group->Init(nullptr, 7, 1, 0, 0x00112233, 0x00445566, 1, 3, 4, DefaultWhiteboardFont(), 0);
    group->AppendPoint(10, 20);
    group->AppendPoint(-3, 2);
    group->AddChild(MakeShape(kGraphLine, {{10, 20}, {-3, 2}}, kStyle));
    group->AddChild(MakeShape(kGraphRect, {{10, 20}, {-3, 2}}, kStyle));
    const auto expected = Bytes()
                              .raw(ShapeGolden())
                              .u32(2)
                              .u32(kGraphLine)
                              .u32(18)
                              .raw(LineGolden())
                              .u32(kGraphRect)
                              .u32(23)
                              .raw(ShapeGolden())
                              .get();
    EXPECT_EQ(SaveOf(*group), expected);
}

// Every type: a record it saved loads into a fresh object that saves the same bytes.
TEST(GraphRecords, SaveLoadSaveIsByteIdenticalForEveryType) {
    testfs::TempDir dir;
    GraphSettings settings;
    settings.receiveDir = dir.Path();
    std::vector<std::unique_ptr<CGraph>> objects;
    for (DWORD type :
         {kGraphPencil, kGraphLine, kGraphRect, kGraphRoundRect, kGraphCircle, kGraphEllipse})
        objects.push_back(MakeShape(type, {{1, 2}, {300, -40}, {7, 8}}, kStyle));
    auto text = std::make_unique<CTextBoxGraph>();
    text->Init(nullptr, 1, 2, 0, 0xFF, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
    text->AppendPoint(0, 0);
    text->AppendPoint(80, 20);
    text->SetTextDirect("h\xC3\xA9llo\r\nw\xE2\x82\xACrld");  // UTF-8 text
    objects.push_back(std::move(text));
    auto group = std::make_unique<CGraphGroup>();
    group->Init(nullptr, 1, 3, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
    group->AppendPoint(0, 0);
    group->AppendPoint(100, 100);
    group->AddChild(MakeShape(kGraphEllipse, {{5, 5}, {50, 60}}, kStyle));
    group->AddChild(MakeShape(kGraphPencil, {{5, 5}, {6, 6}, {9, 1}}, kStyle));
    objects.push_back(std::move(group));
    for (DWORD type : {kGraphPicture, kGraphBackPicture}) {
        auto picture = CreateGraph(type, settings);
        picture->Init(nullptr, 1, 4, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
        QImage image(33, 17, QImage::Format_RGB32);
        image.fill(qRgb(200, 100, 50));
        ASSERT_TRUE(
            static_cast<CGraphPicture*>(picture.get())->SetBitmap(image, 3, 4, FALSE, 0, 0, FALSE));
        objects.push_back(std::move(picture));
    }

    for (auto& object : objects) {
        const auto first = SaveOf(*object);
        auto copy = LoadFresh(object->GetType(), first, settings);
        ASSERT_TRUE(copy) << object->GetType();
        EXPECT_EQ(copy->GetId1(), 1u);
        EXPECT_EQ(copy->GetId2(), 2u);
        EXPECT_EQ(copy->PointCount(), object->PointCount());
        const auto second = SaveOf(*copy);
        if (object->GetType() == kGraphPicture || object->GetType() == kGraphBackPicture) {
            // A received picture keeps its image and sends only its corners on.
            auto* received = static_cast<CGraphPicture*>(copy.get());
            EXPECT_TRUE(received->HasImage());
            EXPECT_FALSE(received->DecodeImage().isNull());
            EXPECT_EQ(second.size(), 16u);
            auto again = LoadFresh(object->GetType(), second, settings);
            ASSERT_TRUE(again);
            EXPECT_EQ(SaveOf(*again), second);
        } else {
            EXPECT_EQ(second, first) << object->GetType();
        }
    }
}

TEST(GraphRecords, SelectionBandAndUnknownTypesMakeNoObject) {
    for (DWORD type : {0u, 1u, 9u, 10u, 11u, 14u, 16u, 0xFFFFFFFFu})
        EXPECT_EQ(CreateGraph(type), nullptr) << type;
}

struct HostileCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> record;
};

// Records that do not hold together are refused whole: Load answers FALSE and the object
// keeps what it had.
TEST(GraphRecords, HostileRecordsAreRefusedWhole) {
    testfs::TempDir dir;
    GraphSettings settings;
    settings.receiveDir = dir.Path();
    const auto font = LogFontBytes(-14, "Serif");
    auto badFace = LogFontBytes(-14, "");
    std::fill(badFace.begin() + 28, badFace.end(), 'A');  // no terminator in the face field
    const auto textHead = Bytes().u32(0).u8(0).u8(2).u32(0).u8(16);
    const std::vector<HostileCase> cases = {
        {"empty line", kGraphLine, {}},
        {"line count past end", kGraphLine,
         Bytes().u32(0).u8(0).u8(2).u32(3).point(1, 1).point(2, 2).get()},
        {"line huge count", kGraphLine, Bytes().u32(0).u8(0).u8(2).u32(0x40000000).get()},
        {"line one point", kGraphLine, Bytes().u32(0).u8(0).u8(2).u32(1).point(1, 1).get()},
        {"pencil count past end", kGraphPencil,
         Bytes().u32(0).u8(0).u8(2).u32(2).point(1, 1).get()},
        {"rect short head", kGraphRect, Bytes().u32(0).u8(0).u8(2).u32(0).get()},
        {"ellipse no points", kGraphEllipse, Bytes().u32(0).u8(0).u8(2).u32(0).u8(16).u32(0).get()},
        {"text face unterminated", kGraphTextBox,
         Bytes(textHead).raw(badFace).u32(2).point(0, 0).point(9, 9).text("x").u8(0).get()},
        {"text short font", kGraphTextBox,
         Bytes(textHead).raw(std::vector<BYTE>(font.begin(), font.begin() + 30)).get()},
        {"text count past end", kGraphTextBox, Bytes(textHead).raw(font).u32(5).point(0, 0).get()},
        {"picture block past end", kGraphPicture,
         Bytes().u32(2).point(0, 0).point(9, 9).u32(100).u16(1).u16(1).u32(92).get()},
        {"picture not jpeg", kGraphPicture,
         Bytes()
             .u32(2)
             .point(0, 0)
             .point(9, 9)
             .u32(8 + 4)
             .u16(1)
             .u16(1)
             .u32(4)
             .u32(0xDEADBEEF)
             .get()},
        {"background rows short", kGraphBackPicture,
         Bytes().u32(2).point(0, 0).point(9, 9).u32(8 + 8).u16(2).u16(2).u32(8).zeros(8).get()},
        {"background length disagrees", kGraphBackPicture,
         Bytes().u32(2).point(0, 0).point(9, 9).u32(8 + 16).u16(2).u16(2).u32(12).zeros(16).get()},
        {"background huge", kGraphBackPicture,
         Bytes().u32(2).point(0, 0).point(9, 9).u32(8).u16(0xFFFF).u16(0xFFFF).u32(0).get()},
        {"background zero size", kGraphBackPicture,
         Bytes().u32(2).point(0, 0).point(9, 9).u32(8).u16(0).u16(5).u32(0).get()},
        {"group child past end", kGraphGroup,
         Bytes(Bytes().raw(ShapeGolden())).u32(1).u32(kGraphLine).u32(100).raw(LineGolden()).get()},
        {"group count past end", kGraphGroup, Bytes().raw(ShapeGolden()).u32(1000).get()},
        {"group bad child", kGraphGroup,
         Bytes().raw(ShapeGolden()).u32(1).u32(kGraphLine).u32(6).u32(0).u8(0).u8(1).get()},
        {"group nested group", kGraphGroup,
         Bytes().raw(ShapeGolden()).u32(1).u32(kGraphGroup).u32(4).u32(0).get()},
    };
    for (const auto& c : cases) {
        auto g = MakeShape(c.type, {{1, 1}, {50, 50}}, kStyle);
        if (!g) g = CreateGraph(c.type, settings);
        const auto before = SaveOf(*g);
        const BOOL ok =
            g->Load(3, nullptr, 9, 9, c.record.data(), static_cast<int>(c.record.size()));
        if (std::string(c.name) == "group nested group") {
            // A group inside a group is an entry of a type a group cannot hold: skipped.
            EXPECT_TRUE(ok) << c.name;
            EXPECT_EQ(static_cast<CGraphGroup*>(g.get())->ChildCount(), 0);
            continue;
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(SaveOf(*g), before) << c.name;
        EXPECT_EQ(g->GetPage(), 0u) << c.name;
    }
}

TEST(GraphRecords, TextWithoutNulEndsAtRecordEnd) {
    const auto record = TextBoxRecord("tail", 0, 0, 9, 9, false);
    auto g = LoadFresh(kGraphTextBox, record);
    ASSERT_TRUE(g);
    EXPECT_EQ(static_cast<CTextBoxGraph*>(g.get())->GetText(), "tail");
}

TEST(GraphRecords, GroupReloadReplacesChildrenInsteadOfAddingThem) {
    auto group = std::make_unique<CGraphGroup>();
    group->Init(nullptr, 1, 1, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
    group->AppendPoint(0, 0);
    group->AppendPoint(100, 100);
    group->AddChild(MakeShape(kGraphLine, {{1, 1}, {2, 2}}));
    group->AddChild(MakeShape(kGraphRect, {{1, 1}, {2, 2}}));
    // A record of one line and one entry of a type a group cannot hold.
    const auto record = Bytes()
                            .raw(ShapeGolden())
                            .u32(2)
                            .u32(kGraphLine)
                            .u32(18)
                            .raw(LineGolden())
                            .u32(12)
                            .u32(0)
                            .get();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(group->Load(0, nullptr, 1, 1, record.data(), static_cast<int>(record.size())));
        EXPECT_EQ(group->ChildCount(), 1);
        EXPECT_EQ(group->Child(0)->GetType(), kGraphLine);
        EXPECT_EQ(group->Child(0)->GetId1(), 0u);
    }
}

TEST(GraphRecords, LoadReplacesThePointsAndKeepsLineFill) {
    auto stroke = MakeShape(kGraphPencil, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, kStyle);
    const auto record =
        Bytes().u32(0xAA).u8(0).u8(5).u32(3).point(7, 7).point(8, 8).point(9, 9).get();
    ASSERT_TRUE(stroke->Load(4, nullptr, 11, 12, record.data(), static_cast<int>(record.size())));
    EXPECT_EQ(stroke->PointCount(), 3);
    EXPECT_EQ(stroke->GetPage(), 4u);
    EXPECT_EQ(stroke->GetPenWidth(), 5);
    EXPECT_EQ(stroke->GetPenColour(), 0xAAu);
    // The line record carries no fill: the object keeps its own.
    EXPECT_EQ(stroke->GetFillColour(), kStyle.fill);
    EXPECT_EQ(stroke->GetBrushStyle(), kStyle.brush);
}
