// The recording dialog and the playback progress dialog under the offscreen platform: what
// they show, and that their buttons and slider reach the recorder and the player.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <thread>

#include "course_file_fixture.h"
#include "qt_spin.h"
#include "recording/CCoursePlayer.h"
#include "recording/CCourseRecorder.h"
#include "recording/CPlaybackProgressDlg.h"
#include "recording/CRecordingDlg.h"
#include "temp_dir_fixture.h"

using namespace course;
using rectest::Bytes;

namespace {

TEST(RecordingTexts, SizeAndTime) {
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.000 MB"},
        {5u * 1048576 + 524288, "5.500 MB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FormatRecordSize(bytes), text) << bytes;
    EXPECT_EQ(FormatRecordTime(0), "00:00:00");
    EXPECT_EQ(FormatRecordTime(3725), "01:02:05");
    EXPECT_EQ(FormatRecordTime(86400 + 61), "00:01:01");
}

class RecordingDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(recorder.Start(dir.Path() / "lesson.kvc"));
        dialog = std::make_unique<CRecordingDlg>(recorder, [this] { ++stops; });
        // The mouse rests on the dialog unless a test moves it away.
        dialog->SetCursorSource([this] {
            return cursorInside ? dialog->frameGeometry().center() : QPoint(-5000, -5000);
        });
        dialog->show();
    }

    testfs::TempDir dir;
    rectest::FakeClock clock;
    CCourseRecorder recorder{clock.Clock()};
    std::unique_ptr<CRecordingDlg> dialog;
    bool cursorInside = true;
    int stops = 0;
};

TEST_F(RecordingDialogTest, ShowsTimeAndSizeEverySecond) {
    EXPECT_TRUE(dialog->windowTitle().startsWith("Recording course......"));
    EXPECT_TRUE(dialog->windowTitle().endsWith("lesson.kvc"));
    EXPECT_EQ(dialog->frameGeometry().topLeft().y(), 0);
    dialog->OnTimer();
    EXPECT_EQ(dialog->TimeText()->text(), "00:00:01");
    EXPECT_EQ(dialog->SizeText()->text(), "20 B");
    const Bytes data(2000, 1);
    recorder.WriteRecord(kTagSCRN, data.data(), static_cast<DWORD>(data.size()));
    dialog->OnTimer();
    EXPECT_EQ(dialog->TimeText()->text(), "00:00:02");
    EXPECT_EQ(dialog->SizeText()->text(), "2.0 KB");
}

TEST_F(RecordingDialogTest, PauseStopsTheCountAndTheRecorder) {
    dialog->OnTimer();
    dialog->PauseButton()->click();
    EXPECT_TRUE(recorder.IsPaused());
    EXPECT_TRUE(dialog->PauseButton()->isChecked());
    const auto bytes = recorder.ByteCount();
    const BYTE one = 1;
    recorder.WriteRecord(kTagTEXT, &one, 1);
    EXPECT_EQ(recorder.ByteCount(), bytes);
    dialog->OnTimer();
    dialog->OnTimer();
    EXPECT_EQ(dialog->ElapsedSeconds(), 1);
    EXPECT_EQ(dialog->TimeText()->text(), "00:00:01");

    dialog->PauseButton()->click();
    EXPECT_FALSE(recorder.IsPaused());
    EXPECT_FALSE(dialog->PauseButton()->isChecked());
    dialog->OnTimer();
    EXPECT_EQ(dialog->TimeText()->text(), "00:00:02");
}

TEST_F(RecordingDialogTest, StopRunsTheRecordCommandAndEscapeDoesNotClose) {
    dialog->StopButton()->click();
    qttest::Settle();
    EXPECT_EQ(stops, 1);
    dialog->reject();
    dialog->close();
    qttest::Settle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(stops, 1);
}

TEST_F(RecordingDialogTest, SlidesUpWhenTheMouseLeavesAndBackOnAMove) {
    dialog->OnTimer();
    EXPECT_FALSE(dialog->IsSlidUp());
    cursorInside = false;
    dialog->OnTimer();
    ASSERT_TRUE(dialog->IsSlidUp());
    const QRect frame = dialog->frameGeometry();
    EXPECT_EQ(frame.bottom() + 1, CRecordingDlg::kStripPixels);  // a 4-pixel strip shows
    EXPECT_EQ(frame.left(), 200);

    QMouseEvent move(QEvent::MouseMove, QPointF(5, dialog->height() - 2),
                     dialog->mapToGlobal(QPointF(5, dialog->height() - 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &move);
    EXPECT_FALSE(dialog->IsSlidUp());
    EXPECT_EQ(dialog->frameGeometry().top(), 0);

    // Lower down the screen it stays where it is.
    dialog->move(200, 300);
    dialog->OnTimer();
    EXPECT_FALSE(dialog->IsSlidUp());
}

// A course of 2,000,000 bytes: LENR, then TEXT records of 1000 bytes a minute apart (the last
// one 980 bytes); record k starts at byte 20 + 1000 k and carries k.
std::filesystem::path TwoMegabyteCourse(const std::filesystem::path& folder) {
    std::vector<rectest::FileRecord> records;
    for (int k = 0; k < 2000; ++k) {
        Bytes data(k == 1999 ? 964 : 984, 0);
        data[0] = static_cast<BYTE>(k);
        data[1] = static_cast<BYTE>(k >> 8);
        records.push_back({static_cast<DWORD>(k) * 60000, kTagTEXT, data});
    }
    const auto path = folder / "two.kvc";
    rectest::WriteBytes(path, rectest::BuildCourse(2000 * 60000, records));
    return path;
}

int RecordIndex(const rectest::Delivery& d) {
    return d.data.size() < 2 ? -1 : d.data[0] | d.data[1] << 8;
}

class RecordingPlaybackDialogTest : public ::testing::Test {
  protected:
    testfs::TempDir dir;
    rectest::FakeClock clock;
    rectest::RecordingSink sink;
    QWidget frame;
    CCoursePlayer player{clock.Clock()};
};

TEST_F(RecordingPlaybackDialogTest, ShowsThePositionAsSliderAndPercentage) {
    CPlaybackProgressDlg dialog;
    dialog.SetLength(2000000);
    dialog.show();
    dialog.ShowPosition(500000);
    EXPECT_EQ(dialog.Slider()->value(), 2500);
    EXPECT_EQ(dialog.PercentText()->text(), "25.0%");
    // From another thread the update arrives through the dialog's own thread.
    std::thread([&] { dialog.SetPosition(1500000); }).join();
    ASSERT_TRUE(qttest::SpinUntil([&] { return dialog.Slider()->value() == 7500; }));
    EXPECT_EQ(dialog.PercentText()->text(), "75.0%");
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(RecordingPlaybackDialogTest, OpenShowsItStopRemovesIt) {
    player.SetProgressDialogParent(&frame);
    const auto path = TwoMegabyteCourse(dir.Path());
    ASSERT_TRUE(player.Open(&sink, path));
    QPointer<CPlaybackProgressDlg> dialog = player.ProgressDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Length(), 2000000u);
    player.Stop();
    EXPECT_FALSE(dialog);
}

TEST_F(RecordingPlaybackDialogTest, ReleasingTheSliderJumpsAndDraggingHoldsTheUpdates) {
    player.SetProgressDialogParent(&frame);
    ASSERT_TRUE(player.Open(&sink, TwoMegabyteCourse(dir.Path())));
    CPlaybackProgressDlg* dialog = player.ProgressDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink.Count() == 1 && player.PacingWaitTarget(); }));

    QSlider* slider = dialog->Slider();
    slider->setSliderDown(true);
    EXPECT_TRUE(dialog->IsDragging());
    slider->setValue(5000);
    dialog->ShowPosition(200000);
    EXPECT_EQ(slider->value(), 5000);  // the user's drag wins
    slider->setSliderDown(false);
    EXPECT_FALSE(dialog->IsDragging());

    // Byte 1,000,000 lies inside record 999; the jump plays record 1000 next.
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink.Count() == 2; }));
    EXPECT_EQ(RecordIndex(sink.Deliveries()[0]), 0);
    EXPECT_EQ(RecordIndex(sink.Deliveries()[1]), 1000);
    player.Stop();
}

TEST_F(RecordingPlaybackDialogTest, StopButtonRunsTheStopCommand) {
    player.SetProgressDialogParent(&frame);
    int stops = 0;
    player.SetStopCommand([&] {
        ++stops;
        player.Stop();
    });
    ASSERT_TRUE(player.Open(&sink, TwoMegabyteCourse(dir.Path())));
    QPointer<CPlaybackProgressDlg> dialog = player.ProgressDialog();
    ASSERT_TRUE(dialog);
    dialog->StopButton()->click();
    ASSERT_TRUE(qttest::SpinUntil([&] { return stops == 1; }));
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(dialog);
}

}  // namespace
