// The player's main view: PlayRecord routes each record by its track and channel, from any
// thread; the end notice; the clock and slider.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <functional>
#include <thread>

#include "courseware/CKvExplorer.h"
#include "courseware/WebPageSync.h"
#include "player/CKvPlayerDoc.h"
#include "player/CKvPlayerView.h"
#include "player/CTextBarDlg.h"
#include "player_fixture.h"
#include "qt_spin.h"
#include "qt_ui.h"
#include "screen/CScreenWnd.h"
#include "screen/ScreenMessages.h"
#include "temp_dir_fixture.h"
#include "whiteboard/CGraphRect.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphRecord.h"

using namespace pltest;
using Pane = CKvPlayerView::Pane;

namespace {

DWORD W(int track, BYTE channelByte = 0) {
    return (static_cast<DWORD>(channelByte) << 16) | static_cast<DWORD>(track);
}

Bytes BoxRecord() {
    CGraphRect box;
    box.Init(nullptr, 7, 1, 0, 0, 0xFF, 0, 1, kBrushSolid, DefaultWhiteboardFont(), 0);
    box.AppendPoint(10, 10);
    box.AppendPoint(60, 40);
    return BuildObjectRecord(0, box);
}

Bytes Voice(int blocks, int size, int payload = -1) {
    Bytes b = {0, static_cast<BYTE>(blocks), static_cast<BYTE>(size), static_cast<BYTE>(size >> 8)};
    b.resize(4 + static_cast<std::size_t>(payload < 0 ? blocks * size : payload), 0);
    return b;
}

class ViewTest : public ::testing::Test {
  protected:
    ViewTest() {
        PlayerViewOptions options;
        auto browser = std::make_unique<FakeBrowser>();
        browser_ = browser.get();
        options.browser = std::move(browser);
        options.voice = false;
        view_ = std::make_unique<CKvPlayerView>(std::move(options));
        view_->resize(800, 600);
        view_->SetTextBar(&text_);
        view_->SetVideoOutput(&video_);
        view_->SetChannelBarRequest([this](int channel) { bars_.push_back(channel); });
        view_->SetDocument(&doc_);
        doc_.SetView(view_.get());
        view_->show();
    }
    ~ViewTest() override { doc_.Engine().Stop(); }

    void Play(DWORD wParam, const Bytes& data) {
        view_->PlayRecord(wParam, RECORD_HOLDER(data, 0, 0));
    }

    CKvPlayerDoc doc_;
    CTextBarDlg text_;
    FakeVideoOutput video_;
    FakeBrowser* browser_ = nullptr;
    std::vector<int> bars_;
    std::unique_ptr<CKvPlayerView> view_;
};

TEST_F(ViewTest, RoutesEveryTrackToItsWindow) {
    // Text: the line up to its NUL, appended.
    Play(W(0), {'H', 'i', ' ', 'a', 'l', 'l', 0, 'x', 'x'});
    EXPECT_EQ(text_.Text(), QStringLiteral("Hi all"));

    // Whiteboard: the object reaches the board's model, the board is shown.
    Play(W(1), BoxRecord());
    ASSERT_TRUE(qttest::SpinUntil([&] {
        view_->Whiteboard()->ApplyPending();
        std::lock_guard guard(view_->Whiteboard()->Model().Lock());
        return view_->Whiteboard()->Model().FindById(7, 1) != nullptr;
    }));
    EXPECT_EQ(view_->ShownPane(), Pane::kWhiteboard);

    // Screen: the picture takes the cast size and the screen window is shown.
    Play(W(5), ScreenFrame(640, 480, 10, 10, 20, 20, 200, 0, 0));
    ASSERT_TRUE(qttest::SpinUntil([&] { return view_->ShownPane() == Pane::kScreen; }));
    EXPECT_TRUE(view_->ScreenWindow()->isVisible());
    EXPECT_FALSE(view_->Whiteboard()->isVisible());
    EXPECT_EQ(view_->ScreenWindow()->RemoteSize(), QSize(640, 480));
    EXPECT_EQ(view_->ScreenWindow()->Picture().pixel(15, 15), qRgb(200, 0, 0));

    // Cursor.
    Play(W(7), screen::BuildCursorBody(33, 44));
    EXPECT_EQ(view_->ScreenWindow()->CursorPosition(), QPoint(33, 44));

    // Annotation commands go to the screen window (no board attached: nothing drawn, no harm).
    Play(W(28), {25, 0, 0, 0});

    // Web page: the pane is shown and the browser sent to the page.
    WEB_PAGE_SYNC sync{"http://server/Course/Page.htm", "", ""};
    const auto body = EncodeWebPageSync(sync);
    ASSERT_TRUE(body);
    Play(W(6), Bytes(body->begin(), body->end()));
    EXPECT_EQ(view_->ShownPane(), Pane::kWeb);
    EXPECT_TRUE(view_->WebPane()->isVisible());
    ASSERT_FALSE(browser_->navigations.empty());
    EXPECT_EQ(browser_->navigations.back().first, QStringLiteral("http://server/Course/Page.htm"));

    // Unknown tracks do nothing.
    Play(W(9), {1, 2, 3});
    Play(W(4), {1, 2, 3});
    EXPECT_EQ(view_->ShownPane(), Pane::kWeb);

    // The end notice: whiteboard, black picture, clock and slider at 0.
    view_->PlayRecord(player::kEndNotice, RECORD_HOLDER());
    EXPECT_EQ(view_->ShownPane(), Pane::kWhiteboard);
    EXPECT_EQ(view_->ScreenWindow()->Picture().pixel(15, 15), qRgb(0, 0, 0));
    EXPECT_EQ(view_->SliderPosition(), 0);
    EXPECT_EQ(view_->ClockText(), QStringLiteral("00:00/00:00"));
    EXPECT_EQ(video_.leaves.load(), 1);
}

TEST_F(ViewTest, VideoChannelsTable) {
    struct Case {
        BYTE channelByte;
        std::size_t size;
        int shownChannel;  // -1: dropped
    };
    const Case cases[] = {
        {0x00, 100, 0}, {0x10, 100, 1},  {0x30, 100, 3},
        {0x80, 100, 8}, {0x90, 100, -1},  // channel 9: no such window
        {0x40, 4, -1},                    // shorter than a frame header
        {0x40, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channelByte);
        const auto before = video_.Channels().size();
        bars_.clear();
        Play(W(2, c.channelByte), Bytes(c.size, 1));
        const auto channels = video_.Channels();
        if (c.shownChannel < 0) {
            EXPECT_EQ(channels.size(), before);
            EXPECT_TRUE(bars_.empty());
        } else {
            ASSERT_EQ(channels.size(), before + 1);
            EXPECT_EQ(channels.back(), c.shownChannel);
            ASSERT_EQ(bars_.size(), 1u);  // its bar appears
            EXPECT_EQ(bars_[0], c.shownChannel);
        }
    }
    // A window in full screen does not make its bar appear.
    video_.fullScreenChannel = 2;
    bars_.clear();
    Play(W(2, 0x20), Bytes(100, 1));
    EXPECT_TRUE(bars_.empty());
}

TEST_F(ViewTest, VoiceRecordBounds) {
    struct Case {
        Bytes data;
        int blocks;  // handed to the voice window
    };
    const Case cases[] = {
        {Voice(4, 24), 4},
        {Voice(10, 24), 10},
        {Voice(11, 24), 0},             // more blocks than a record holds
        {Voice(3, 24, 3 * 24 - 1), 0},  // blocks run past the record
        {Voice(2, 0), 0},
        {{0, 1}, 0},
    };
    for (const Case& c : cases) {
        const int before = view_->VoiceBlocksPlayed();
        Play(W(3), c.data);
        EXPECT_EQ(view_->VoiceBlocksPlayed() - before, c.blocks);
    }
}

TEST_F(ViewTest, ScreenSizesOutOfRangeAreRefused) {
    EXPECT_FALSE(view_->ScreenWindow()->SetRemoteSize(0, 480));
    EXPECT_FALSE(view_->ScreenWindow()->SetRemoteSize(640, -1));
    EXPECT_FALSE(view_->ScreenWindow()->SetRemoteSize(100000, 100));
    EXPECT_TRUE(view_->ScreenWindow()->SetRemoteSize(800, 600));
    EXPECT_EQ(view_->ScreenWindow()->RemoteSize(), QSize(800, 600));
    // The same size keeps the picture.
    Play(W(5), ScreenFrame(800, 600, 0, 0, 4, 4, 0, 200, 0));
    EXPECT_TRUE(view_->ScreenWindow()->SetRemoteSize(800, 600));
    EXPECT_EQ(view_->ScreenWindow()->Picture().pixel(1, 1), qRgb(0, 200, 0));
}

TEST_F(ViewTest, RecordsFromOtherThreadsReachTheInterfaceThread) {
    std::thread receiver([this] {
        Play(W(0), {'l', 'i', 'v', 'e', 0});
        Play(W(5), ScreenFrame(320, 200, 0, 0, 8, 8, 1, 2, 3));
    });
    receiver.join();
    ASSERT_TRUE(qttest::SpinUntil([&] { return text_.Text() == QStringLiteral("live"); }));
    ASSERT_TRUE(qttest::SpinUntil([&] { return view_->ShownPane() == Pane::kScreen; }));
    EXPECT_TRUE(view_->ScreenWindow()->isVisible());
}

TEST(ViewClock, FormatAndSlider) {
    EXPECT_EQ(CKvPlayerView::FormatClock(45, 90000), QStringLiteral("00:45/01:30"));
    EXPECT_EQ(CKvPlayerView::FormatClock(3, -1), QStringLiteral("00:00/00:00"));
    EXPECT_EQ(CKvPlayerView::FormatClock(3, 0), QStringLiteral("00:00/00:00"));
    EXPECT_EQ(CKvPlayerView::FormatClock(61, 3600000), QStringLiteral("01:01/60:00"));
}

TEST_F(ViewTest, ClockFollowsPlayingOfANinetySecondLesson) {
    testfs::TempDir dir;
    const auto path = dir.Path() / "l.kvc";
    WriteBytes(path, BuildCourse(90000, {{0, course::kTagTEXT, Payload(course::kTagTEXT, 1)},
                                         {89000, course::kTagTEXT, Payload(course::kTagTEXT, 2)}}));
    ASSERT_TRUE(doc_.OnOpenDocument(QString::fromStdString(path.string())));
    ASSERT_TRUE(qttest::SpinUntil([&] { return doc_.Engine().GetTotalLength() == 90000; }));
    for (int i = 0; i < 45; ++i)
        view_->OnClockTick();
    EXPECT_EQ(view_->ClockText(), QStringLiteral("00:45/01:30"));
    EXPECT_EQ(view_->SliderPosition(), 50);
    doc_.OnStop();
    EXPECT_FALSE(doc_.Engine().IsOpen());
    EXPECT_EQ(view_->ClockText(), QStringLiteral("00:00/00:00"));
    // Stop with nothing open does nothing.
    doc_.OnStop();
    EXPECT_FALSE(doc_.CanStop());
}

}  // namespace

namespace {

class WebPaneTest : public ::testing::Test {
  protected:
    WebPaneTest() {
        PlayerViewOptions options;
        auto browser = std::make_unique<FakeBrowser>();
        browser_ = browser.get();
        options.browser = std::move(browser);
        options.voice = false;
        options.pagesFolder = dir_.Path() / "pages";
        view_ = std::make_unique<CKvPlayerView>(std::move(options));
        view_->Explorer()->SetPendingFrameDelay(0);
    }
    void Page(const std::string& page, const std::string& frame, const std::string& target) {
        const auto body = EncodeWebPageSync(WEB_PAGE_SYNC{page, frame, target});
        ASSERT_TRUE(body);
        view_->PlayRecord(W(6), RECORD_HOLDER(Bytes(body->begin(), body->end()), 0, 0));
    }

    testfs::TempDir dir_;
    FakeBrowser* browser_ = nullptr;
    std::unique_ptr<CKvPlayerView> view_;
};

TEST_F(WebPaneTest, LocalCopiesUnderThePagesFolderAreOpened) {
    testfs::WriteFile(dir_.Path() / "pages" / "Course" / "My Slides" / "Page 1.htm", "<p>x</p>");
    testfs::WriteFile(dir_.Path() / "pages" / "Course" / "My Slides" / "Frame.htm", "<p>y</p>");
    Page("http://server/Course/My Slides/Page 1.htm", "http://server/Course/My Slides/Frame.htm",
         "PPTSld");
    ASSERT_FALSE(browser_->navigations.empty());
    const QString url = browser_->navigations.back().first;
    EXPECT_TRUE(url.startsWith(QStringLiteral("file://")));
    EXPECT_TRUE(url.contains(QStringLiteral("My%20Slides/Page%201.htm")));
}

TEST_F(WebPaneTest, DotDotAddressesAreNotMapped) {
    // A copy beside the pages folder is never reached through "..".
    testfs::WriteFile(dir_.Path() / "pages" / "in.htm", "<p>x</p>");
    testfs::WriteFile(dir_.Path() / "secret.htm", "<p>x</p>");
    Page("http://server/../secret.htm", "", "");
    ASSERT_FALSE(browser_->navigations.empty());
    EXPECT_FALSE(browser_->navigations.back().first.startsWith(QStringLiteral("file:")));
}

TEST_F(WebPaneTest, PendingFrameIsLoadedAfterThePage) {
    Page("http://server/c/index.htm", "http://server/c/slide2.htm", "PPTSld");
    ASSERT_EQ(browser_->navigations.size(), 1u);
    EXPECT_EQ(browser_->navigations[0].first, QStringLiteral("http://server/c/index.htm"));
    browser_->location = QStringLiteral("http://server/c/index.htm");
    browser_->RaiseBefore(QStringLiteral("http://server/c/slide1.htm"), QStringLiteral("PPTSld"));
    browser_->RaiseComplete(QStringLiteral("http://server/c/index.htm"));
    ASSERT_TRUE(qttest::SpinUntil([&] { return browser_->navigations.size() == 2u; }));
    EXPECT_EQ(browser_->navigations[1].first, QStringLiteral("http://server/c/slide2.htm"));
    EXPECT_EQ(browser_->navigations[1].second, QStringLiteral("PPTSld"));
    // The page already shown: only the frame is navigated.
    Page("http://server/c/index.htm", "http://server/c/slide3.htm", "PPTSld");
    EXPECT_EQ(browser_->navigations.back().first, QStringLiteral("http://server/c/slide3.htm"));
    EXPECT_EQ(browser_->navigations.back().second, QStringLiteral("PPTSld"));
}

}  // namespace

namespace {

TEST_F(ViewTest, SliderReleaseSeeksAndSetsTheClock) {
    testfs::TempDir dir;
    const auto path = dir.Path() / "l.kvc";
    std::vector<Rec> recs;
    for (int i = 0; i < 90; ++i)
        recs.push_back({static_cast<DWORD>(i * 1000), course::kTagSCRN,
                        ScreenFrame(64, 48, 0, 0, 8, 8, static_cast<BYTE>(i), 0, 0)});
    WriteBytes(path, BuildCourse(90000, recs));
    ASSERT_TRUE(doc_.OnOpenDocument(QString::fromStdString(path.string())));
    ASSERT_TRUE(qttest::SpinUntil([&] { return doc_.Engine().GetTotalLength() == 90000; }));
    // Dragging pauses; the release seeks (a seek plays on) and the clock follows.
    view_->OnSliderMoved();
    EXPECT_FALSE(doc_.Engine().IsPlaying());
    view_->Slider()->setValue(50);
    const int resets = video_.resets.load();
    view_->OnSliderReleased();
    EXPECT_TRUE(doc_.Engine().IsPlaying());
    EXPECT_EQ(video_.resets.load(), resets + 1);
    EXPECT_EQ(doc_.Engine().ElapsedSeconds(), 45u);
    view_->OnClockTick();
    EXPECT_EQ(view_->ClockText(), QStringLiteral("00:46/01:30"));
}

}  // namespace

namespace {

using qttest::ClickAt;

QStyleOptionSlider SliderOption(const QSlider* s) {
    QStyleOptionSlider o;
    o.initFrom(s);
    o.subControls = QStyle::SC_None;
    o.activeSubControls = QStyle::SC_None;
    o.orientation = s->orientation();
    o.maximum = s->maximum();
    o.minimum = s->minimum();
    o.tickPosition = s->tickPosition();
    o.tickInterval = s->tickInterval();
    o.upsideDown = s->invertedAppearance();
    o.direction = s->layoutDirection();
    o.sliderPosition = s->sliderPosition();
    o.sliderValue = s->value();
    o.singleStep = s->singleStep();
    o.pageStep = s->pageStep();
    return o;
}

// A click anywhere on the position slider moves it there and seeks on release, as a drag of
// its handle does; the clock follows the new position.
TEST_F(ViewTest, SliderClicksSeekWhereTheyLand) {
    testfs::TempDir dir;
    const auto path = dir.Path() / "l.kvc";
    std::vector<Rec> recs;
    for (int i = 0; i < 90; ++i)
        recs.push_back(
            {static_cast<DWORD>(i * 1000), course::kTagTEXT, Payload(course::kTagTEXT, i)});
    WriteBytes(path, BuildCourse(90000, recs));
    ASSERT_TRUE(doc_.OnOpenDocument(QString::fromStdString(path.string())));
    ASSERT_TRUE(qttest::SpinUntil([&] { return doc_.Engine().GetTotalLength() == 90000; }));
    QSlider* slider = view_->Slider();
    ASSERT_GT(slider->width(), 200);

    struct Case {
        const char* what;
        int startAt;      // slider position before the click
        double fraction;  // where on the groove (-1: on the handle)
        int expected;
        int tolerance;
    };
    const Case cases[] = {
        {"groove at a quarter", 80, 0.25, 25, 2}, {"groove at three quarters", 10, 0.75, 75, 2},
        {"the handle itself", 50, -1, 50, 0},     {"left end", 60, 0.0, 0, 0},
        {"right end", 20, 1.0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        slider->setValue(c.startAt);
        doc_.OnPause();
        const QStyleOptionSlider option = SliderOption(slider);
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                             QStyle::SC_SliderHandle, slider);
        QPoint at = handle.center();
        if (c.fraction >= 0) {
            // The handle's centre travels from half a handle in from the left to half a handle
            // in from the right.
            const int span = slider->width() - handle.width();
            at = QPoint(handle.width() / 2 + static_cast<int>(c.fraction * span),
                        handle.center().y());
            if (c.fraction == 0.0) at.setX(0);
            if (c.fraction == 1.0) at.setX(slider->width() - 1);
        }
        const int resets = video_.resets.load();
        ClickAt(slider, at);
        EXPECT_NEAR(view_->SliderPosition(), c.expected, c.tolerance);
        EXPECT_TRUE(doc_.Engine().IsPlaying()) << "the release seeks, which plays on";
        EXPECT_EQ(video_.resets.load(), resets + 1) << "a seek resets the video windows";
        EXPECT_EQ(doc_.Engine().ElapsedSeconds(),
                  static_cast<DWORD>(view_->SliderPosition() * 90000 / 100000));
    }
}

// Stop ends the source with the end notice's display: the whiteboard instead of the screen,
// the screen picture black and out of its full-view display, no video in full screen, slider
// and clock at 0. Opening another source does the same for the one it replaces.
TEST_F(ViewTest, StopGivesTheEndNotice) {
    testfs::TempDir dir;
    const auto screenLesson = dir.Path() / "screen.kvc";
    WriteBytes(
        screenLesson,
        BuildCourse(90000, {{0, course::kTagSCRN, ScreenFrame(64, 48, 0, 0, 16, 16, 200, 0, 0)},
                            {60000, course::kTagTEXT, Payload(course::kTagTEXT, 1)}}));
    const auto textLesson = dir.Path() / "text.kvc";
    WriteBytes(textLesson,
               BuildCourse(90000, {{60000, course::kTagTEXT, Payload(course::kTagTEXT, 2)}}));

    struct Case {
        const char* what;
        std::function<void()> stop;
    };
    const Case cases[] = {
        {"Stop", [&] { doc_.OnStop(); }},
        {"another file opened",
         [&] { ASSERT_TRUE(doc_.OnOpenDocument(QString::fromStdString(textLesson.string()))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(doc_.OnOpenDocument(QString::fromStdString(screenLesson.string())));
        ASSERT_TRUE(qttest::SpinUntil([&] { return view_->ShownPane() == Pane::kScreen; }));
        ASSERT_TRUE(qttest::SpinUntil(
            [&] { return view_->ScreenWindow()->Picture().pixel(4, 4) == qRgb(200, 0, 0); }));
        view_->SetFullView(true);
        ASSERT_TRUE(view_->ScreenWindow()->FullScreen());
        for (int i = 0; i < 3; ++i)
            view_->OnClockTick();
        const int leaves = video_.leaves.load();
        const int clears = video_.clears.load();
        c.stop();
        EXPECT_EQ(view_->ShownPane(), Pane::kWhiteboard);
        EXPECT_TRUE(view_->Whiteboard()->isVisible());
        EXPECT_FALSE(view_->ScreenWindow()->isVisible());
        EXPECT_EQ(view_->ScreenWindow()->Picture().pixel(4, 4), qRgb(0, 0, 0));
        EXPECT_FALSE(view_->ScreenWindow()->FullScreen());
        EXPECT_EQ(video_.leaves.load(), leaves + 1);
        EXPECT_EQ(video_.clears.load(), clears + 1);
        EXPECT_EQ(view_->SliderPosition(), 0);
        EXPECT_EQ(view_->ClockText(), QStringLiteral("00:00/00:00"));
        view_->SetFullView(false);
    }
    EXPECT_TRUE(doc_.Engine().IsOpen()) << "the second file plays";
    doc_.OnStop();
    EXPECT_EQ(doc_.Title(), QStringLiteral("untile-1"));
}

}  // namespace
