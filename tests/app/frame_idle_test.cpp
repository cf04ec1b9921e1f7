// The frame at rest: once it is shown and settled, nothing repaints but the login clock (once
// a second) and the bottom pane's banner inside its own rectangle while the pane is shown; the
// tab bars stay still, also with a private talk's tab open; the voice output writes nothing to
// the sound card; the courseware browser is not started until its page is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QRegion>
#include <QTabBar>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

#include "app/CMainFrame.h"
#include "app/FrameCoursePart.h"
#include "app/FrameDiscussionPart.h"
#include "app/FrameFilesPart.h"
#include "app/FrameScreenPart.h"
#include "app/FrameVideoPart.h"
#include "app/FrameVoicePart.h"
#include "app/FrameWhiteboardPart.h"
#include "config/CSysParam.h"
#include "courseware/CKvExplorer.h"
#include "courseware/LazyBrowser.h"
#include "discussion/CForumView.h"
#include "frame_world_fixture.h"
#include "media/CVocWnd.h"
#include "media/SpeechCodec.h"
#include "panes/CBottomView.h"
#include "panes/CSkinFormView.h"
#include "qt_spin.h"
#include "shell/CGifPicture.h"

namespace {

// Long enough for two clock ticks and many banner frames.
constexpr int kQuietIntervalMs = 2500;
// The frame settles (its first layouts and their repaints) before the quiet interval starts.
constexpr int kSettleMs = 3000;

struct Paint {
    QWidget* widget;
    QRect rect;
    // What was painted: the clock and the banner updated in one turn of the event loop come
    // as one paint whose bounding rectangle spans both.
    QRegion region;
};

class PaintCounter : public QObject {
  public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    std::vector<Paint> paints;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            paints.push_back({static_cast<QWidget*>(watched),
                              static_cast<QPaintEvent*>(event)->rect(),
                              static_cast<QPaintEvent*>(event)->region()});
        return false;
    }
};

// Whether a paint is one the frame may make at rest: a skinned pane's clock, or its banner
// when bannerAllowed; a widget behind the pane may repaint the same place.
bool AllowedRect(const Paint& paint, const QRect& rect, bool bannerAllowed) {
    QList<CSkinFormView*> panes = paint.widget->findChildren<CSkinFormView*>();
    if (auto* self = dynamic_cast<CSkinFormView*>(paint.widget)) panes.push_back(self);
    for (CSkinFormView* pane : panes) {
        const QRect painted = rect.translated(-pane->mapTo(paint.widget, QPoint(0, 0)));
        if (!pane->LoginTimeRect().isEmpty() && pane->LoginTimeRect().contains(painted))
            return true;
        if (bannerAllowed && !pane->BannerRect().isEmpty() && pane->BannerRect().contains(painted))
            return true;
    }
    return false;
}

// Every rectangle of the painted region lies in a clock or (when allowed) a banner.
bool Allowed(const Paint& paint, bool bannerAllowed) {
    const QRegion region = paint.region.isEmpty() ? QRegion(paint.rect) : paint.region;
    for (const QRect& rect : region)
        if (!AllowedRect(paint, rect, bannerAllowed)) return false;
    return true;
}

// Spins until the frame has been at rest for a whole window (its first layouts and their
// repaints are done), at least kSettleMs and, on a loaded machine, a bounded while longer.
void SettleAtRest(bool bannerAllowed) {
    constexpr int kWindowMs = 1000;
    constexpr int kMostWindows = 20;
    qttest::SpinUntil([] { return false; }, kSettleMs);
    for (int i = 0; i < kMostWindows; ++i) {
        PaintCounter counter;
        qttest::SpinUntil([] { return false; }, kWindowMs);
        bool quiet = true;
        for (const Paint& paint : counter.paints)
            quiet = quiet && Allowed(paint, bannerAllowed);
        if (quiet) return;
    }
}

// A sound card that counts the frames it is given (every output of the program shares one
// count).
class IdleSoundCard : public ISoundOutput {
  public:
    explicit IdleSoundCard(std::shared_ptr<std::atomic<long long>> frames)
        : frames_(std::move(frames)) {}
    bool Open(int, int) override { return open_ = true; }
    bool IsOpen() const override { return open_; }
    int Write(const std::int16_t*, int count) override {
        *frames_ += count;
        return count;
    }
    void Close() override { open_ = false; }

  private:
    std::shared_ptr<std::atomic<long long>> frames_;
    bool open_ = false;
};

VoiceDevices IdleVoiceDevices(const std::shared_ptr<std::atomic<long long>>& frames) {
    VoiceDevices d;
    d.codecs = DefaultSpeechCodecs();
    d.sound.makeOutput = [frames](const std::string&) {
        return std::make_unique<IdleSoundCard>(frames);
    };
    d.sound.makeCapture = [](const std::string&) -> std::unique_ptr<ISoundCapture> {
        return nullptr;
    };
    d.mixer = [] { return nullptr; };
    return d;
}

struct IdleWorld : frametest::World {
    // soundFrames: when given, the voice part's sound card counts what it is given there.
    explicit IdleWorld(std::shared_ptr<std::atomic<long long>> soundFrames = nullptr) {
        CSysParam& p = SysParam();
        p.m_Me.id = frametest::kTeacherId;
        p.m_Me.role = kRoleTeacher;
        std::snprintf(p.m_Me.loginName, sizeof p.m_Me.loginName, "%s", "teacher");
        NewFrame();
        // The program's parts, as AddFrameParts makes them.
        AddPart<FrameWhiteboardPart>();
        voice = soundFrames ? AddPart<FrameVoicePart>(IdleVoiceDevices(soundFrames))
                            : AddPart<FrameVoicePart>();
        AddPart<FrameVideoPart>();
        discussion = AddPart<FrameDiscussionPart>();
        AddPart<FrameFilesPart>();
        course = AddPart<FrameCoursePart>();
        AddPart<FrameScreenPart>();
    }
    FrameCoursePart* course = nullptr;
    FrameVoicePart* voice = nullptr;
    FrameDiscussionPart* discussion = nullptr;
};

TEST(FrameIdle, NothingRepaintsButTheClockAndTheShownBanner) {
    IdleWorld w;
    ASSERT_TRUE(w.frame->Create());
    w.frame->show();
    CBottomView* bottom = w.frame->BottomView();
    ASSERT_NE(bottom, nullptr);
    bottom->StartBanner();
    SettleAtRest(bottom->isVisible() && bottom->Banner() != nullptr);

    const bool bannerShown = bottom->isVisible() && bottom->Banner() != nullptr;
    {
        PaintCounter counter;
        qttest::SpinUntil([] { return false; }, kQuietIntervalMs);
        int clockOrBanner = 0;
        for (const Paint& paint : counter.paints) {
            EXPECT_TRUE(Allowed(paint, bannerShown))
                << paint.widget->metaObject()->className() << " "
                << paint.widget->objectName().toStdString() << " repainted " << paint.rect.x()
                << "," << paint.rect.y() << " " << paint.rect.width() << "x" << paint.rect.height();
            ++clockOrBanner;
        }
        if (bannerShown && bottom->Banner()->GetFrameCount() > 1) {
            EXPECT_GT(clockOrBanner, 0) << "the banner of a shown pane animates";
        }
    }

    // A hidden pane's banner stands still and nothing of it repaints.
    bottom->hide();
    SettleAtRest(false);
    if (bottom->Banner() != nullptr) {
        EXPECT_FALSE(bottom->Banner()->IsAnimating());
    }
    {
        PaintCounter counter;
        qttest::SpinUntil([] { return false; }, kQuietIntervalMs);
        for (const Paint& paint : counter.paints) {
            EXPECT_NE(paint.widget, bottom);
            EXPECT_TRUE(Allowed(paint, false)) << paint.widget->metaObject()->className();
        }
    }
    bottom->show();
    if (bottom->Banner() != nullptr && bottom->Banner()->GetFrameCount() > 0) {
        EXPECT_TRUE(bottom->Banner()->IsAnimating());
    }
}

// A private talk's tab in front and the mailbox's tab behind it: the forum's blink timer looks
// at them every second, yet no tab changes and no tab bar repaints. The voice window's output
// (its software mixer's stream plays all the while, empty) gives the sound card nothing.
TEST(FrameIdle, TabBarsAndTheSoundCardRestWhenNothingChanges) {
    auto soundFrames = std::make_shared<std::atomic<long long>>(0);
    IdleWorld w(soundFrames);
    frametest::AddMember(frametest::kStudentId, kRoleStudent);
    ASSERT_TRUE(w.frame->Create());
    w.frame->show();
    CForumView* forum = w.discussion->Forum();
    ASSERT_NE(forum, nullptr);
    forum->ShowPrivateTab(frametest::kStudentId, true, false);
    ASSERT_TRUE(qttest::SpinUntil([&] { return forum->HasPrivateTab(frametest::kStudentId); },
                                  frametest::kWaitMs));
    CBottomView* bottom = w.frame->BottomView();
    const bool bannerShown = bottom && bottom->isVisible() && bottom->Banner() != nullptr;
    SettleAtRest(bannerShown);
    CSoundMixOutput* output = w.voice->Voice().Output();
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(qttest::SpinUntil([&] { return output->Resting(); }, frametest::kWaitMs));
    const long long framesAtRest = soundFrames->load();

    PaintCounter counter;
    qttest::SpinUntil([] { return false; }, kQuietIntervalMs);
    for (const Paint& paint : counter.paints) {
        EXPECT_EQ(qobject_cast<QTabBar*>(paint.widget), nullptr)
            << "tab bar " << paint.widget->objectName().toStdString() << " repainted";
        EXPECT_TRUE(Allowed(paint, bannerShown)) << paint.widget->metaObject()->className();
    }
    EXPECT_TRUE(output->Resting());
    EXPECT_EQ(soundFrames->load(), framesAtRest) << "a resting voice output writes nothing";
}

TEST(FrameIdle, CoursewareBrowserStartsWithItsPageNotWithTheFrame) {
    IdleWorld w;
    ASSERT_TRUE(w.frame->Create());
    w.frame->show();
    qttest::Settle();
    FrameCoursePart* part = w.course;
    ASSERT_NE(part->Explorer(), nullptr);
    auto* lazy = dynamic_cast<LazyBrowser*>(&part->Explorer()->Browser());
    ASSERT_NE(lazy, nullptr);
    EXPECT_FALSE(lazy->Started()) << "the blank courseware page needs no browser";
    // A start page asked for while another page is shown waits for the courseware page.
    w.frame->ShowMainPage(0x10000 | CMainFrame::kPageWhiteboard);
    qttest::Settle();
    part->Explorer()->NavigateURL(QStringLiteral("http://127.0.0.1:9/start.html"));
    EXPECT_FALSE(lazy->Started());
    EXPECT_EQ(lazy->PendingUrl(), QStringLiteral("http://127.0.0.1:9/start.html"));
    w.frame->ShowMainPage(0x10000 | CMainFrame::kPageCourseware);
    qttest::Settle();
    EXPECT_TRUE(lazy->Started());
}

}  // namespace
