// The courseware pane on the real browser: a local page loads, its navigation is reported as a
// page change, and a frameset's frame reports its name. WebEngine is slow to start, so this is
// one program with few, bounded tests; where it cannot start they are skipped with the reason.
#include <gtest/gtest.h>

#include <QUrl>
#include <QWebEngineView>

#include <filesystem>
#include <memory>

#include "courseware/CKvExplorer.h"
#include "courseware/WebPageSync.h"
#include "courseware/internal/WebEngineBrowser.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kLoadTimeoutMs = 20000;

struct Reports {
    std::vector<std::pair<QString, QString>> before;
    std::vector<QString> complete;
};

class WebEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsSet("QV_SKIP_WEBENGINE"))
            GTEST_SKIP() << "QV_SKIP_WEBENGINE is set";
        state_.role = 1;
        state_.myId = 7;
        state_.inCharge = true;
        state_.receiveDir = (dir_.Path() / "recv").string();
        std::filesystem::create_directories(state_.receiveDir);
        ExplorerSeams seams;
        seams.state = [this] { return state_; };
        seams.send = [this](const std::vector<BYTE>& m) {
            sent_.push_back(m);
            return 1;
        };
        seams.addressChanged = [this](const QString& url) { addresses_.push_back(url); };
        pane_ = std::make_unique<CKvExplorer>(std::move(seams));
        pane_->resize(400, 300);
        pane_->show();
    }

    // Loads a first blank page: when even that never finishes, the browser cannot run here.
    bool BrowserStarts() {
        pane_->NavigateURL(QStringLiteral("about:blank"));
        return qttest::SpinUntil([&] { return !addresses_.empty(); }, kLoadTimeoutMs);
    }

    testfs::TempDir dir_;
    ExplorerState state_;
    std::vector<std::vector<BYTE>> sent_;
    std::vector<QString> addresses_;
    std::unique_ptr<CKvExplorer> pane_;
};

TEST_F(WebEngineTest, LocalPageLoadsAndIsSentToTheClass) {
    if (!BrowserStarts()) GTEST_SKIP() << "Qt WebEngine did not load a blank page in time here";
    const auto page = dir_.Path() / "lesson one.htm";
    testfs::WriteFile(page, "<html><body><p>Lesson</p></body></html>");
    const QString url = QUrl::fromLocalFile(QString::fromStdString(page.string())).toString();
    addresses_.clear();
    sent_.clear();

    pane_->NavigateURL(url);
    ASSERT_TRUE(qttest::SpinUntil(
        [&] { return !addresses_.empty() && addresses_.back().contains("lesson"); },
        kLoadTimeoutMs));
    EXPECT_TRUE(addresses_.back().endsWith("lesson%20one.htm")) << addresses_.back().toStdString();
    ASSERT_FALSE(sent_.empty());
    const auto sync = DecodeWebPageSync(std::span<const BYTE>(sent_.back()).subspan(20));
    ASSERT_TRUE(sync);
    EXPECT_NE(sync->page.find("lesson%20one.htm"), std::string::npos) << sync->page;
    EXPECT_EQ(sync->targetFrame, "");
    EXPECT_EQ(pane_->BackCount(), 2);
}

TEST_F(WebEngineTest, ScriptAddressIsNeverLoaded) {
    if (!BrowserStarts()) GTEST_SKIP() << "Qt WebEngine did not load a blank page in time here";
    const QString before = pane_->LocationURL();
    const int count = pane_->BackCount();
    pane_->NavigateURL(QStringLiteral("javascript:document.title='owned'"));
    // The browser itself refuses it too, whoever asks, for the window or for a frame.
    pane_->Browser().Navigate(QStringLiteral("javascript:document.title='owned'"), {});
    pane_->Browser().Navigate(QStringLiteral("javascript:document.title='owned'"),
                              QStringLiteral("x"));
    qttest::Settle(50);
    EXPECT_EQ(pane_->BackCount(), count);
    auto* view = static_cast<WebEngineBrowser&>(pane_->Browser()).View();
    EXPECT_NE(view->title(), QStringLiteral("owned"));
    EXPECT_EQ(pane_->LocationURL(), before);
}

TEST_F(WebEngineTest, FramesetFrameReportsItsName) {
    if (!BrowserStarts()) GTEST_SKIP() << "Qt WebEngine did not load a blank page in time here";
    testfs::WriteFile(dir_.Path() / "slide.htm", "<html><body>slide</body></html>");
    testfs::WriteFile(dir_.Path() / "notes.htm", "<html><body>notes</body></html>");
    testfs::WriteFile(dir_.Path() / "set.htm",
                      "<html><frameset cols='50%,50%'><frame name='PPTSld' src='slide.htm'>"
                      "<frame name='PPTNts' src='notes.htm'></frameset></html>");
    sent_.clear();
    pane_->NavigateURL(
        QUrl::fromLocalFile(QString::fromStdString((dir_.Path() / "set.htm").string())).toString());
    auto sentFrame = [&](const std::string& name) {
        for (const auto& m : sent_) {
            const auto s = DecodeWebPageSync(std::span<const BYTE>(m).subspan(20));
            if (s && s->targetFrame == name) return true;
        }
        return false;
    };
    ASSERT_TRUE(qttest::SpinUntil([&] { return sentFrame("PPTSld"); }, kLoadTimeoutMs))
        << sent_.size() << " page changes sent";
}

TEST_F(WebEngineTest, StudentFollowsAPresentationPageAndThenItsSlide) {
    if (!BrowserStarts()) GTEST_SKIP() << "Qt WebEngine did not load a blank page in time here";
    const std::filesystem::path recv = state_.receiveDir;
    testfs::WriteFile(recv / "deck" / "slide1.htm", "<html><body>one</body></html>");
    testfs::WriteFile(recv / "deck" / "slide2.htm", "<html><body>two</body></html>");
    testfs::WriteFile(recv / "deck" / "notes.htm", "<html><body>notes</body></html>");
    testfs::WriteFile(recv / "deck" / "set.htm",
                      "<html><frameset cols='50%,50%'><frame name='PPTSld' src='slide1.htm'>"
                      "<frame name='PPTNts' src='notes.htm'></frameset></html>");
    state_.role = 2;
    state_.inCharge = false;
    state_.myId = 30;
    state_.teacherId = 7;
    pane_->SetPendingFrameDelay(50);
    sent_.clear();

    // The teacher's addresses are on the server; the copies here are used instead.
    const WEB_PAGE_SYNC change{"http://srv/course/deck/set.htm",
                               "http://srv/course/deck/slide2.htm", "PPTSld"};
    const auto body = EncodeWebPageSync(change);
    ASSERT_TRUE(body);
    pane_->OnPageSyncCommand(7, *body);

    auto* page = static_cast<WebEngineBrowser&>(pane_->Browser()).View()->page();
    // The answers outlive this test when the page goes first: they write to shared state,
    // and one question is asked at a time.
    struct Probe {
        QString source;
        bool waiting = false;
    };
    auto probe = std::make_shared<Probe>();
    const bool followed = qttest::SpinUntil(
        [&] {
            if (!probe->waiting) {
                probe->waiting = true;
                page->runJavaScript(
                    QStringLiteral("document.getElementsByName('PPTSld').length ? "
                                   "document.getElementsByName('PPTSld')[0].src : ''"),
                    [probe](const QVariant& v) {
                        probe->source = v.toString();
                        probe->waiting = false;
                    });
            }
            return probe->source.endsWith(QLatin1String("/deck/slide2.htm"));
        },
        kLoadTimeoutMs);
    const QString slideSource = probe->source;
    EXPECT_TRUE(followed) << slideSource.toStdString();
    EXPECT_TRUE(pane_->LocationURL().endsWith(QLatin1String("/deck/set.htm")))
        << pane_->LocationURL().toStdString();
    EXPECT_TRUE(pane_->LocationURL().startsWith(QLatin1String("file:///")));
    EXPECT_TRUE(sent_.empty());
}

}  // namespace
