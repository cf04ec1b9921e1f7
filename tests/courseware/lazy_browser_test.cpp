// The lazy browser: nothing is made until its place is shown or Start is called; a whole-window
// navigation asked for meanwhile is loaded at the start, the rest waits for a document.
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

#include "courseware/LazyBrowser.h"
#include "courseware_fixture.h"
#include "qt_spin.h"

namespace {

using cwtest::FakeBrowser;

struct LazyRig {
    LazyRig() {
        lazy = std::make_unique<LazyBrowser>([this](QWidget* parent) {
            ++made;
            madeParent = parent;
            auto fake = std::make_unique<FakeBrowser>();
            fake->location = QStringLiteral("http://127.0.0.1/now.html");
            real = fake.get();
            return fake;
        });
    }
    int made = 0;
    QWidget* madeParent = nullptr;
    FakeBrowser* real = nullptr;
    std::unique_ptr<LazyBrowser> lazy;
};

TEST(LazyBrowser, NothingIsMadeBeforeItIsNeeded) {
    LazyRig rig;
    ASSERT_NE(rig.lazy->Widget(), nullptr);
    rig.lazy->Stop();
    rig.lazy->GoBack();
    rig.lazy->GoForward();
    rig.lazy->Refresh();
    rig.lazy->Navigate(QStringLiteral("http://127.0.0.1/frame.html"), QStringLiteral("main"));
    rig.lazy->Navigate(QStringLiteral("about:blank"), {});
    EXPECT_EQ(rig.made, 0);
    EXPECT_TRUE(rig.lazy->LocationUrl().isEmpty());
    EXPECT_TRUE(rig.lazy->PendingUrl().isEmpty());
}

TEST(LazyBrowser, StartsOnceAndLoadsTheLastWholeWindowAddress) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> before;  // url, frame
        QString loaded;                                   // empty: nothing navigated
    };
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"one", {{"http://127.0.0.1/a.html", ""}}, "http://127.0.0.1/a.html"},
        {"last wins",
         {{"http://127.0.0.1/a.html", ""}, {"http://127.0.0.1/b.html", ""}},
         "http://127.0.0.1/b.html"},
        {"blank clears", {{"http://127.0.0.1/a.html", ""}, {"about:blank", ""}}, {}},
        {"frame ignored",
         {{"http://127.0.0.1/a.html", ""}, {"http://127.0.0.1/f.html", "f"}},
         "http://127.0.0.1/a.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LazyRig rig;
        for (const auto& [url, frame] : c.before)
            rig.lazy->Navigate(url, frame);
        rig.lazy->Start();
        rig.lazy->Start();
        ASSERT_EQ(rig.made, 1);
        EXPECT_EQ(rig.madeParent, rig.lazy->Widget());
        const auto navs = rig.real->Navigations();
        if (c.loaded.isEmpty()) {
            EXPECT_TRUE(navs.empty());
        } else {
            ASSERT_EQ(navs.size(), 1u);
            EXPECT_EQ(navs[0].url, c.loaded);
            EXPECT_TRUE(navs[0].target.isEmpty());
        }
        // Afterwards every call goes straight through.
        rig.lazy->Navigate(QStringLiteral("http://127.0.0.1/c.html"), QStringLiteral("f"));
        rig.lazy->GoBack();
        EXPECT_EQ(rig.real->Navigations().back().target, QStringLiteral("f"));
        EXPECT_EQ(rig.real->calls.back().op, "back");
        EXPECT_EQ(rig.lazy->LocationUrl(), QStringLiteral("http://127.0.0.1/now.html"));
    }
}

TEST(LazyBrowser, AShownBlankPageNeedsNoBrowserAPageToShowDoes) {
    LazyRig rig;
    QString completed;
    BrowserControl::Events events;
    events.navigateComplete = [&](const QString& url) { completed = url; };
    rig.lazy->SetEvents(std::move(events));
    QWidget window;
    rig.lazy->Widget()->setParent(&window);
    window.show();
    qttest::Settle();
    rig.lazy->Navigate(QStringLiteral("about:blank"), {});
    EXPECT_EQ(rig.made, 0) << "the blank page is shown without a browser";
    rig.lazy->Navigate(QStringLiteral("http://127.0.0.1/x.html"), {});
    ASSERT_EQ(rig.made, 1) << "a page where it can be seen starts it";
    ASSERT_EQ(rig.real->Navigations().size(), 1u);
    EXPECT_EQ(rig.real->Navigations()[0].url, QStringLiteral("http://127.0.0.1/x.html"));
    rig.real->RaiseComplete(QStringLiteral("http://127.0.0.1/x.html"));
    EXPECT_EQ(completed, QStringLiteral("http://127.0.0.1/x.html"));
    // The place goes with the browser, before the window.
    rig.lazy.reset();
}

TEST(LazyBrowser, AKeptPageStartsItWhenItsPlaceIsShown) {
    LazyRig rig;
    QWidget window;
    rig.lazy->Widget()->setParent(&window);
    rig.lazy->Navigate(QStringLiteral("http://127.0.0.1/start.html"), {});
    EXPECT_EQ(rig.made, 0) << "not shown yet";
    window.show();
    qttest::Settle();
    ASSERT_EQ(rig.made, 1);
    ASSERT_EQ(rig.real->Navigations().size(), 1u);
    EXPECT_EQ(rig.real->Navigations()[0].url, QStringLiteral("http://127.0.0.1/start.html"));
    window.hide();
    window.show();
    qttest::Settle();
    EXPECT_EQ(rig.made, 1);
    rig.lazy.reset();
}

}  // namespace
