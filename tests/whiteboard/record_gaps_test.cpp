// Drawings that never arrived: the tracker of the senders' object numbers, the window telling
// the member once the awaited numbers are overdue, and the sender numbering only what the class
// hears.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "qt_spin.h"
#include "temp_dir_fixture.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphRecord.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

namespace {

struct Heard {
    DWORD sender;
    DWORD id1;
    DWORD id2;
    std::uint32_t atMs;
};

struct GapCase {
    const char* name;
    std::vector<Heard> heard;
    std::uint32_t expireAtMs;
    int lost;     // taken for lost at expireAtMs
    int missing;  // taken for lost in the end
};

TEST(RecordGaps, CountsOnlyNumbersStillMissingWhenTheirTimeIsUp) {
    constexpr std::uint32_t late = RecordGapTracker::kGraceMs + 100;
    const GapCase cases[] = {
        {"in order", {{7, 7, 0, 0}, {7, 7, 1, 0}, {7, 7, 2, 0}}, late, 0, 0},
        {"two skipped", {{7, 7, 0, 0}, {7, 7, 3, 0}}, late, 2, 2},
        {"not yet overdue", {{7, 7, 0, 0}, {7, 7, 3, 0}}, late - 200, 0, 2},
        {"skipped ones come late",
         {{7, 7, 0, 0}, {7, 7, 4, 0}, {7, 7, 2, 10}, {7, 7, 1, 10}},
         late,
         1,
         1},
        {"the first heard is where counting starts", {{7, 7, 500, 0}, {7, 7, 501, 0}}, late, 0, 0},
        {"a change of an older object", {{7, 7, 5, 0}, {7, 7, 6, 0}, {7, 7, 2, 0}}, late, 0, 0},
        {"another creator's object moved by the sender", {{7, 7, 0, 0}, {7, 9, 40, 0}}, late, 0, 0},
        {"senders counted apart",
         {{7, 7, 0, 0}, {8, 8, 10, 0}, {8, 8, 12, 0}, {7, 7, 1, 0}},
         late,
         1,
         1},
        {"a jump beyond the bound starts anew",
         {{7, 7, 0, 0}, {7, 7, RecordGapTracker::kMaxGap + 5, 0}},
         late,
         0,
         0},
        {"a local replay (sender 0)", {{0, 0, 0, 0}, {0, 0, 9, 0}}, late, 0, 0},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordGapTracker tracker;
        int lost = 0;
        for (const Heard& h : c.heard)
            lost += tracker.NoteObject(h.sender, h.id1, h.id2, h.atMs);
        lost += tracker.Expire(c.expireAtMs);
        EXPECT_EQ(lost, c.lost);
        // Each missing number is counted once.
        EXPECT_EQ(lost + tracker.Expire(c.expireAtMs + 100000), c.missing);
        EXPECT_EQ(tracker.Expire(c.expireAtMs + 200000), 0);
        EXPECT_FALSE(tracker.Awaiting());
    }
}

TEST(RecordGaps, GapsBeyondTheBoundAreTakenForLostAtOnce) {
    RecordGapTracker tracker;
    tracker.NoteObject(7, 7, 0, 0);
    int lost = 0;
    // Every other number skipped.
    for (DWORD n = 2; n <= 2 * (RecordGapTracker::kMaxGapsPerSender + 10); n += 2)
        lost += tracker.NoteObject(7, 7, n, 0);
    EXPECT_EQ(lost, 10);
    EXPECT_EQ(tracker.Expire(RecordGapTracker::kGraceMs),
              static_cast<int>(RecordGapTracker::kMaxGapsPerSender));
}

class GapBoard : public ::testing::Test {
  protected:
    GapBoard() {
        settings_.graph.receiveDir = dir_.Path();
        settings_.ownUserId = 100;
        window_ = std::make_unique<CWhiteBoardWnd>(settings_);
        window_->CreateBoard(nullptr, QRect(0, 0, 700, 600), true);
        window_->SetRecordSender([this](const BYTE* r, int n, bool toNetwork) {
            if (toNetwork) sent_.emplace_back(r, r + n);
        });
        window_->SetGapHandler([this](int missing) { told_.push_back(missing); });
    }
    void Receive(DWORD sender, DWORD number) {
        auto line = MakeShape(kGraphLine, {{10, 10 + static_cast<int>(number)}, {60, 60}});
        std::vector<BYTE> r = Bytes().u32(0).u32(sender).u32(number).u32(kGraphLine).get();
        const auto saved = SaveOf(*line);
        r.insert(r.end(), saved.begin(), saved.end());
        window_->OnGraphData(r.data(), static_cast<int>(r.size()), sender);
    }
    testfs::TempDir dir_;
    WhiteboardSettings settings_;
    std::unique_ptr<CWhiteBoardWnd> window_;
    std::vector<std::vector<BYTE>> sent_;
    std::vector<int> told_;
};

TEST_F(GapBoard, DrawingsThatNeverArriveAreToldOnceWhenOverdueEvenIfNothingMoreComes) {
    Receive(7, 0);
    Receive(7, 1);
    Receive(7, 5);  // 2, 3 and 4 dropped on the way
    Receive(7, 3);  // one of them only late
    window_->ApplyPending();
    EXPECT_TRUE(told_.empty());
    // Nothing else arrives: the window looks again when their time is up.
    ASSERT_TRUE(qttest::SpinUntil([this] { return !told_.empty(); },
                                  static_cast<int>(RecordGapTracker::kGraceMs) * 3));
    EXPECT_EQ(told_, std::vector<int>{2});
    EXPECT_EQ(window_->Model().ObjectCount(), 4);
    qttest::RunFor(200);
    EXPECT_EQ(told_.size(), 1u);
}

TEST_F(GapBoard, TheNumbersTheClassHearsFollowOneAnother) {
    CGraphManager& m = window_->Model();
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // A background picture (never sent), a drawing given up halfway, a refused picture and
    // two drawings: the two drawings are numbered one after the other.
    ASSERT_TRUE(m.AddPicture(image, 0, 0, FALSE, 0, 0, FALSE, 0, TRUE));
    m.Commit(nullptr);
    m.tool = CGraphManager::kToolRect;
    m.OnLButtonDown(nullptr, 0, 100, 100);
    m.OnMouseMove(nullptr, 0, 150, 150);
    m.OnCancelMode();
    EXPECT_FALSE(m.AddPicture(QImage(), 0, 0, FALSE, 0, 0, FALSE, 0, FALSE));
    for (int i = 0; i < 2; ++i) {
        m.tool = CGraphManager::kToolLine;
        m.OnLButtonDown(nullptr, 0, 10 + i * 50, 10);
        m.OnMouseMove(nullptr, 0, 30 + i * 50, 40);
        m.OnLButtonUp(nullptr, 0, 30 + i * 50, 40);
    }
    std::vector<DWORD> numbers;
    for (const auto& r : sent_) {
        const auto view = ReadGraphRecord(r);
        ASSERT_TRUE(view);
        if (view->type == kGraphLine) numbers.push_back(view->id2);
    }
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    EXPECT_EQ(numbers[0], 0u);
}

}  // namespace
