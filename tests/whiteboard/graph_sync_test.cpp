// Whiteboard change records: their bytes for every type, two models kept alike by applying
// one's records to the other, hostile records dropped, and records applied on another thread
// while the page is painted.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <thread>

#include "temp_dir_fixture.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CGraphPicture.h"
#include "whiteboard/CTextBoxGraph.h"
#include "whiteboard/GraphFactory.h"
#include "whiteboard/GraphRecord.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

namespace {

std::vector<BYTE> Envelope(DWORD page, DWORD id1, DWORD id2, DWORD type) {
    return Bytes().u32(page).u32(id1).u32(id2).u32(type).get();
}

std::unique_ptr<CGraph> SampleObject(DWORD type, const GraphSettings& settings) {
    if (type == kGraphPicture || type == kGraphBackPicture) {
        auto g = CreateGraph(type, settings);
        g->Init(nullptr, 7, 11, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 3);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        static_cast<CGraphPicture*>(g.get())->SetBitmap(image, 40, 50, FALSE, 0, 0, FALSE);
        return g;
    }
    if (type == kGraphTextBox) {
        auto g = LoadFresh(kGraphTextBox, TextBoxRecord("hello", 10, 10, 90, 40));
        g->Init(nullptr, 7, 11, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 3);
        g->AppendPoint(10, 10);
        g->AppendPoint(90, 40);
        return g;
    }
    if (type == kGraphGroup) {
        auto g = CreateGraph(kGraphGroup);
        g->Init(nullptr, 7, 11, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 3);
        g->AppendPoint(0, 0);
        g->AppendPoint(100, 100);
        return g;
    }
    auto g = MakeShape(type, {{10, 20}, {110, 80}, {30, 40}});
    g->Init(nullptr, 7, 11, 0, 0x123456, 0xFF, 0, 3, 17, DefaultWhiteboardFont(), 3);
    g->AppendPoint(10, 20);
    g->AppendPoint(110, 80);
    return g;
}

// Two models on one page: what A sends, B applies.
class TwoBoards : public ::testing::Test {
  protected:
    TwoBoards() {
        settings_.receiveDir = dir_.Path();
        a_ = std::make_unique<CGraphManager>(settings_);
        b_ = std::make_unique<CGraphManager>(settings_);
        a_->Init(nullptr, 100, [this](const BYTE* r, int n, BOOL toNetwork) {
            sent_.emplace_back(r, r + n);
            if (toNetwork) b_->ApplyRecord(r, n, 100);
        });
        b_->Init(nullptr, 200, nullptr);
    }
    void Drag(CGraphManager& m, int tool, QPoint from, QPoint to) {
        m.tool = tool;
        m.OnLButtonDown(nullptr, 0, from.x(), from.y());
        m.OnMouseMove(nullptr, 0, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        m.OnMouseMove(nullptr, 0, to.x(), to.y());
        m.OnLButtonUp(nullptr, 0, to.x(), to.y());
    }
    // Selection marks are local: compare the pages without them.
    static QImage Plain(CGraphManager& m) {
        CGraph* current = m.GetCurrentObject();
        std::vector<DWORD> flags;
        for (int i = 0; i < m.ObjectCount(); ++i) {
            flags.push_back(m.ObjectAt(i)->GetFlags());
            m.ObjectAt(i)->SetFlags(0);
        }
        m.GotoPage(m.GetPage());
        QImage image = m.PageImage();
        for (int i = 0; i < m.ObjectCount(); ++i)
            m.ObjectAt(i)->SetFlags(flags[i]);
        m.SetCurrentObject(current);
        return image;
    }
    void ExpectSame() {
        ASSERT_EQ(a_->ObjectCount(), b_->ObjectCount());
        for (int i = 0; i < a_->ObjectCount(); ++i) {
            CGraph* x = a_->ObjectAt(i);
            CGraph* y = b_->ObjectAt(i);
            EXPECT_EQ(x->GetId1(), y->GetId1());
            EXPECT_EQ(x->GetId2(), y->GetId2());
            EXPECT_EQ(x->GetType(), y->GetType());
            EXPECT_EQ(x->Points(), y->Points());
            EXPECT_EQ(x->GetPenWidth(), y->GetPenWidth());
            EXPECT_EQ(x->GetPenColour(), y->GetPenColour());
        }
        EXPECT_TRUE(Plain(*a_) == Plain(*b_));
    }

    testfs::TempDir dir_;
    GraphSettings settings_;
    std::unique_ptr<CGraphManager> a_;
    std::unique_ptr<CGraphManager> b_;
    std::vector<std::vector<BYTE>> sent_;
};

}  // namespace

TEST(GraphRecordBytes, ObjectRecordsAreTheEnvelopeAndTheSavedObject) {
    testfs::TempDir dir;
    GraphSettings settings;
    settings.receiveDir = dir.Path();
    for (DWORD type :
         {kGraphPencil, kGraphLine, kGraphRect, kGraphRoundRect, kGraphCircle, kGraphEllipse,
          kGraphTextBox, kGraphPicture, kGraphGroup, kGraphBackPicture}) {
        SCOPED_TRACE(type);
        auto object = SampleObject(type, settings);
        auto twin = SampleObject(type, settings);
        const auto record = BuildObjectRecord(3, *object);
        auto expected = Envelope(3, 7, 11, type);
        const auto saved = SaveOf(*twin);
        expected.insert(expected.end(), saved.begin(), saved.end());
        EXPECT_EQ(record, expected);
        const auto view = ReadGraphRecord(record);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->page, 3u);
        EXPECT_EQ(view->id1, 7u);
        EXPECT_EQ(view->id2, 11u);
        EXPECT_EQ(view->type, type);
        EXPECT_EQ(view->data.size(), saved.size());
    }
}

TEST(GraphRecordBytes, OperationRecords) {
    const std::pair<DWORD, DWORD> ids[] = {{5, 6}, {0x01020304, 9}};
    EXPECT_EQ(BuildDeleteRecord(2, std::span(ids, 1)),
              Bytes().u32(2).u32(0).u32(0).u32(9).u32(1).u32(5).u32(6).get());
    EXPECT_EQ(BuildDeleteRecord(2, ids).size(), 20u + 16);
    EXPECT_EQ(BuildClearRecord(4, kClearEveryPage),
              Bytes().u32(4).u32(0).u32(0).u32(11).u8(1).get());
    EXPECT_EQ(BuildTurnPageRecord(7), Bytes().u32(7).u32(0).u32(0).u32(14).get());

    const auto del = ReadGraphRecord(BuildDeleteRecord(2, ids));
    ASSERT_TRUE(del);
    EXPECT_EQ(del->deletions, (std::vector<std::pair<DWORD, DWORD>>{{5, 6}, {0x01020304, 9}}));
    const auto clear = ReadGraphRecord(BuildClearRecord(4, kClearThisPage));
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->scope, 0);
}

TEST(GraphRecordBytes, RecordsThatDoNotHoldTogetherAreRefused) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", {}},
        {"short envelope", Bytes().u32(0).u32(0).u32(0).u16(2).get()},
        {"delete without count", Envelope(0, 0, 0, 9)},
        {"delete count beyond the record",
         Bytes().raw(Envelope(0, 0, 0, 9)).u32(2).u32(1).u32(2).get()},
        {"delete count huge",
         Bytes().raw(Envelope(0, 0, 0, 9)).u32(0xFFFFFFFF).u32(1).u32(2).get()},
        {"delete half a pair", Bytes().raw(Envelope(0, 0, 0, 9)).u32(1).u32(1).get()},
        {"clear without scope", Envelope(0, 0, 0, 11)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ReadGraphRecord(c.bytes)) << c.what;
    EXPECT_TRUE(ReadGraphRecord(Envelope(0, 0, 0, 10)));
    EXPECT_TRUE(ReadGraphRecord(Envelope(0, 0, 0, 99)));
}

TEST(GraphRecordBytes, PackageNameBody) {
    EXPECT_EQ(BuildPackageNameBody(42, "p.kvz", 3),
              Bytes().u32(42).u32(5).text("p.kvz").u32(3).get());
    // Cut to what the 256-byte message holds, at a character boundary.
    std::string name(kMaxPackageNameBytes - 1, 'a');
    name += "\xC3\xA9tail";
    const auto body = BuildPackageNameBody(1, name, 0);
    EXPECT_EQ(body.size(), 12u + kMaxPackageNameBytes - 1);
    EXPECT_EQ(body[4], kMaxPackageNameBytes - 1);
}

TEST_F(TwoBoards, DrawingMovingRestylingAndDeletingStayAlike) {
    Drag(*a_, CGraphManager::kToolPencil, {20, 20}, {200, 120});
    Drag(*a_, CGraphManager::kToolRect, {300, 300}, {400, 380});
    Drag(*a_, CGraphManager::kToolEllipse, {500, 100}, {650, 200});
    ASSERT_EQ(sent_.size(), 3u);
    const auto first = ReadGraphRecord(sent_[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, kGraphPencil);
    EXPECT_EQ(first->id1, 100u);
    EXPECT_EQ(first->id2, 0u);
    ExpectSame();

    // Move the rectangle: the same id pair, the same place in the painting order.
    Drag(*a_, CGraphManager::kToolObject, {350, 300}, {450, 340});
    ASSERT_EQ(sent_.size(), 4u);
    const auto moved = ReadGraphRecord(sent_.back());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->type, kGraphRect);
    EXPECT_EQ(moved->id1, 100u);
    EXPECT_EQ(moved->id2, 1u);
    EXPECT_EQ(b_->ObjectAt(1)->PointAt(0), (GraphPoint{400, 340}));
    ExpectSame();

    // Restyle the selected rectangle.
    a_->penColour = 0x0000FF;
    a_->penWidth = 8;
    a_->ApplyStyle(nullptr);
    ASSERT_EQ(sent_.size(), 5u);
    EXPECT_EQ(b_->ObjectAt(1)->GetPenWidth(), 8);
    ExpectSame();

    // The delete band touches the ellipse and the rectangle: only the older one goes.
    Drag(*a_, CGraphManager::kToolDelete, {390, 150}, {520, 350});
    ASSERT_EQ(sent_.size(), 6u);
    EXPECT_EQ(sent_.back(), BuildDeleteRecord(0, std::vector<std::pair<DWORD, DWORD>>{{100, 1}}));
    EXPECT_EQ(sent_.back().size(), 28u);
    EXPECT_EQ(b_->FindObject(100, 1), -1);
    EXPECT_EQ(b_->FindObject(100, 2), 1);
    ExpectSame();
}

TEST_F(TwoBoards, PastedPicturesAndTextReachTheOtherBoard) {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(a_->AddPicture(image, 30, 40, FALSE, 320, 240, TRUE, -1, FALSE));
    a_->Commit(nullptr);
    a_->AddText(nullptr, "line\tone", 500, 600);
    a_->Commit(nullptr);
    ASSERT_EQ(sent_.size(), 2u);
    ASSERT_EQ(b_->ObjectCount(), 2);
    EXPECT_EQ(b_->ObjectAt(0)->PointAt(1), (GraphPoint{350, 280}));
    EXPECT_EQ(static_cast<CTextBoxGraph*>(b_->ObjectAt(1))->GetText(), "line    one");
    EXPECT_NE(PixelAt(b_->PageImage(), 100, 100), kWhite);
    ExpectSame();
}

TEST_F(TwoBoards, BackgroundPicturesAreRecordedNotSentAndKeepTheirPage) {
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(a_->AddPicture(image, 0, 0, FALSE, 0, 0, FALSE, 4, TRUE));
    a_->Commit(nullptr);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(b_->ObjectCount(), 0);
    // Replayed from a recording, it lands on its own page.
    b_->ApplyRecord(sent_[0].data(), static_cast<int>(sent_[0].size()), 0);
    ASSERT_EQ(b_->ObjectCount(), 1);
    EXPECT_EQ(b_->ObjectAt(0)->GetPage(), 4u);
    EXPECT_TRUE(b_->ObjectAt(0)->IsBackground());
}

TEST_F(TwoBoards, ClearRecordsKeepOrDropBackgrounds) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::gray);
    a_->GotoPage(2);
    b_->GotoPage(2);
    Drag(*a_, CGraphManager::kToolLine, {10, 10}, {90, 90});
    b_->AddPicture(image, 500, 500, FALSE, 0, 0, FALSE, 2, TRUE);
    const auto clearPage = BuildClearRecord(2, kClearThisPage);
    const auto result = b_->ApplyRecord(clearPage.data(), static_cast<int>(clearPage.size()), 100);
    EXPECT_TRUE(result.accepted);
    EXPECT_FALSE(result.otherPage);
    ASSERT_EQ(b_->ObjectCount(), 1);
    EXPECT_TRUE(b_->ObjectAt(0)->IsBackground());
    const auto clearAll = BuildClearRecord(2, kClearEveryPage);
    b_->ApplyRecord(clearAll.data(), static_cast<int>(clearAll.size()), 100);
    EXPECT_EQ(b_->ObjectCount(), 0);
}

TEST_F(TwoBoards, RecordsForAnotherPageAreReportedForThePageRule) {
    const auto turn = BuildTurnPageRecord(5);
    const auto r = b_->ApplyRecord(turn.data(), static_cast<int>(turn.size()), 100);
    EXPECT_TRUE(r.accepted);
    EXPECT_TRUE(r.otherPage);
    EXPECT_EQ(r.page, 5u);
    EXPECT_EQ(b_->GetPage(), 0u);  // the window turns, the model does not on its own
}

TEST_F(TwoBoards, HostileRecordsChangeNothing) {
    Drag(*a_, CGraphManager::kToolRect, {300, 300}, {400, 380});
    const QImage before = Plain(*b_);
    const auto garbage = Bytes().raw(Envelope(0, 9, 9, kGraphRect)).u32(0x11).u8(0).get();
    const auto textNoPoints = Bytes().raw(Envelope(0, 9, 10, kGraphTextBox)).zeros(20).get();
    const auto hugeCount = Bytes().raw(Envelope(0, 0, 0, 9)).u32(0x20000000).u32(100).u32(0).get();
    const auto badReload = Bytes().raw(Envelope(0, 100, 0, kGraphRect)).u32(1).get();
    std::vector<std::vector<BYTE>> records = {
        {},
        {1, 2, 3},
        Bytes().u32(0).u32(0).u32(0).get(),
        hugeCount,
        garbage,
        textNoPoints,
        badReload,
        Envelope(0, 4, 4, 0),            // the selection band is never a record
        Envelope(0, 4, 4, 99),           // unknown type
        Envelope(0xFFFFFFFF, 4, 4, 10),  // a page far away, no operation
    };
    for (const auto& r : records)
        b_->ApplyRecord(r.empty() ? nullptr : r.data(), static_cast<int>(r.size()), 7);
    b_->ApplyRecord(garbage.data(), -5, 7);
    ASSERT_EQ(b_->ObjectCount(), 1);
    EXPECT_EQ(b_->ObjectAt(0)->PointAt(0), (GraphPoint{300, 300}));
    EXPECT_TRUE(Plain(*b_) == before);
}

TEST_F(TwoBoards, AReusedIdPairOfAnotherTypeReplacesTheObjectInPlace) {
    Drag(*a_, CGraphManager::kToolRect, {300, 300}, {400, 380});
    Drag(*a_, CGraphManager::kToolRect, {10, 10}, {50, 50});
    // The creator started again: (100, 0) now names a line.
    auto line = MakeShape(kGraphLine, {{0, 0}, {100, 100}});
    auto record = Envelope(0, 100, 0, kGraphLine);
    const auto saved = SaveOf(*line);
    record.insert(record.end(), saved.begin(), saved.end());
    b_->ApplyRecord(record.data(), static_cast<int>(record.size()), 100);
    ASSERT_EQ(b_->ObjectCount(), 2);
    EXPECT_EQ(b_->ObjectAt(0)->GetType(), kGraphLine);
    EXPECT_EQ(b_->ObjectAt(0)->GetId2(), 0u);
    EXPECT_EQ(b_->ObjectAt(1)->GetId2(), 1u);
}

TEST_F(TwoBoards, DeletingAnUnknownPairIsHarmless) {
    Drag(*a_, CGraphManager::kToolRect, {300, 300}, {400, 380});
    const std::pair<DWORD, DWORD> ids[] = {{55, 55}, {100, 0}, {100, 0}};
    const auto del = BuildDeleteRecord(0, ids);
    b_->ApplyRecord(del.data(), static_cast<int>(del.size()), 100);
    EXPECT_EQ(b_->ObjectCount(), 0);
}

// Records applied on a receive thread while this thread draws, edits and paints: the lock
// keeps both sides whole (run under a thread sanitizer to see races).
TEST_F(TwoBoards, RecordsFromAnotherThreadWhilePainting) {
    constexpr int kRecords = 300;
    std::vector<std::vector<BYTE>> records;
    for (int i = 0; i < kRecords; ++i) {
        auto line = MakeShape(kGraphLine, {{i, 0}, {i, 300}});
        auto r = Envelope(0, 900, static_cast<DWORD>(i), kGraphLine);
        const auto saved = SaveOf(*line);
        r.insert(r.end(), saved.begin(), saved.end());
        records.push_back(std::move(r));
    }
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (const auto& r : records)
            b_->ApplyRecord(r.data(), static_cast<int>(r.size()), 900);
        const auto del = BuildDeleteRecord(0, std::vector<std::pair<DWORD, DWORD>>{{900, 0}});
        b_->ApplyRecord(del.data(), static_cast<int>(del.size()), 900);
        done = true;
    });
    QImage screen(400, 400, QImage::Format_RGB32);
    int rounds = 0;
    while (!done && rounds < 100000) {
        QPainter painter(&screen);
        b_->Paint(&painter, QRect(0, 0, 400, 400));
        b_->tool = CGraphManager::kToolPencil;
        b_->OnLButtonDown(nullptr, 0, 600, 600 + rounds % 50);
        b_->OnMouseMove(nullptr, 0, 620, 620);
        b_->OnLButtonUp(nullptr, 0, 640, 640);
        ++rounds;
    }
    receiver.join();
    b_->ReapDiscarded();
    EXPECT_EQ(b_->FindObject(900, 0), -1);
    EXPECT_NE(b_->FindObject(900, kRecords - 1), -1);
    EXPECT_EQ(b_->ObjectCount(), kRecords - 1 + rounds);
}
