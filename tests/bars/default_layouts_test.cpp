// The shipped default layouts: they name every bar of the frame, and what they show fits the
// screens they are for, the 600-pixel-high one included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bars/BarLayoutManager.h"
#include "bars/BarState.h"
#include "bars/CWLayoutDoc.h"
#include "bars/LayoutFiles.h"
#include "bars_fixture.h"
#include "platform/FileNotice.h"
#include "platform/IniFile.h"

namespace {

using barstest::Settle;
using barstest::TestFrame;

struct Screen {
    const char* file;
    QSize screen;
    QSize main;  // the skin's main window on that screen
    int topPane;
    int bottomPane;
    bool seatLeft;
};

const Screen kScreens[] = {
    {"default800L.klt", {800, 600}, {800, 572}, 52, 44, true},
    {"default800R.klt", {800, 600}, {800, 572}, 52, 44, false},
    {"defaultL.klt", {1024, 768}, {1024, 740}, 64, 52, true},
    {"defaultR.klt", {1024, 768}, {1024, 740}, 64, 52, false},
};

const std::vector<UINT> kAllIds = {109, 110, 115, 117, 500, 501, 502, 503, 504, 505, 506, 507};

std::filesystem::path Shipped(const char* name) {
    const char* source = std::getenv("QV_SOURCE_DIR");
    return std::filesystem::path(source != nullptr ? source : ".") / "resources" / "Config" / name;
}

TEST(BarsDefaultLayouts, NamesMatchTheShippedFiles) {
    const LayoutFiles::Folders folders{Shipped("").parent_path(), "/nowhere"};
    EXPECT_EQ(LayoutFiles::GetDefaultLayoutFileName(folders, 0, "x", 600, true).filename(),
              "default800L.klt");
    EXPECT_EQ(LayoutFiles::GetDefaultLayoutFileName(folders, 0, "x", 601, false).filename(),
              "defaultR.klt");
    EXPECT_EQ(LayoutFiles::GetDefaultLayoutFileName(folders, 1, "anna", 768, true),
              "/nowhere/annaL.klt");
    EXPECT_EQ(LayoutFiles::GetDefaultLayoutFileName(folders, 2, "anna", 768, true),
              "/nowhere/annaF.klt");
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x"})
        EXPECT_EQ(LayoutFiles::GetDefaultLayoutFileName(folders, 1, bad, 768, true).filename(),
                  "defaultL.klt")
            << bad;
    struct Case {
        int count;
        bool list;
        int height;
        bool left;
        const char* name;
    };
    for (const Case c :
         {Case{0, false, 768, true, "layoutSL4.klt"},
          Case{3, true, 768, false, "layoutListSR4.klt"},
          Case{4, false, 600, true, "layout800SL6.klt"}, Case{5, false, 601, true, "layoutSL6.klt"},
          Case{6, true, 600, false, "layout800ListSR9.klt"},
          Case{8, false, 768, true, "layoutSL9.klt"}})
        EXPECT_EQ(
            LayoutFiles::GetLayoutFileName(folders, c.count, c.list, c.height, c.left).filename(),
            c.name);
}

TEST(BarsDefaultLayouts, EveryBarIsPlacedAndTheShownColumnFitsTheRoom) {
    for (const Screen& s : kScreens) {
        CWLayoutDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Shipped(s.file))) << s.file;
        EXPECT_EQ(doc.m_Records.size(), CWLayoutDoc::kCapturedRecords);
        IniFile profile;
        ASSERT_TRUE(doc.ApplyToProfile(profile, BarLayoutManager::kSectionPrefix, false));
        const DockPlan plan = BarState::Load(profile, BarLayoutManager::kSectionPrefix, kAllIds);
        const UINT videoSide =
            s.seatLeft ? CZControlBar::kDockBarRight : CZControlBar::kDockBarLeft;
        const int room = s.main.height() - s.topPane - s.bottomPane;
        int column = 0;
        for (UINT id : kAllIds) {
            const BarPlace* p = plan.Find(id);
            ASSERT_NE(p, nullptr) << s.file << " " << id;
            EXPECT_FALSE(p->floating);
            if (id == 109 || id >= 500) {
                EXPECT_EQ(p->side, videoSide) << s.file << " " << id;
                if (p->visible)
                    column += profile.GetInt(
                        CZControlBar::StateSection(BarLayoutManager::kSectionPrefix, id),
                        "sizeVertCY", 0);
            }
        }
        EXPECT_GT(column, 0);
        EXPECT_LE(column, room) << s.file;
        // The frame's placement lies on the screen.
        const LayoutPlacement& pl = doc.m_Placement;
        EXPECT_GE(pl.left, 0);
        EXPECT_GE(pl.top, 0);
        EXPECT_LE(pl.right, s.screen.width()) << s.file;
        EXPECT_LE(pl.bottom, s.screen.height()) << s.file;
    }
}

// Loaded into a frame of the size the skin gives on a 600-pixel screen, every bar shown lies
// inside the frame at its stored height.
TEST(BarsDefaultLayouts, SmallScreenLayoutsFitAFrameOnA600PixelScreen) {
    for (const Screen& s : kScreens) {
        if (s.screen.height() != 600) continue;
        TestFrame t(s.main, 8);
        t.AddPanes(s.topPane, s.bottomPane);
        t.ShowAndSettle();
        BarLayoutManager manager(t.Frame(), t.AllBars(), t.Dir() / "state.ini");
        manager.SetScreenArea([&] { return QRect(QPoint(0, 0), s.screen); });
        ASSERT_TRUE(manager.LoadLayout(Shipped(s.file))) << s.file;
        Settle();
        const QRect inside = t.Frame().rect();
        int shown = 0;
        for (CZControlBar* bar : t.AllBars()) {
            if (bar->isHidden()) continue;
            EXPECT_TRUE(inside.contains(bar->geometry())) << s.file << " " << bar->GetDlgCtrlID();
            if (bar->GetDlgCtrlID() == 109 || bar->GetDlgCtrlID() >= 500) {
                ++shown;
                EXPECT_NEAR(bar->height(), bar->VertSize().height(), 4)
                    << s.file << " " << bar->GetDlgCtrlID();
                EXPECT_GE(bar->height(), 150) << s.file;
            }
        }
        EXPECT_EQ(shown, 3) << s.file;
        EXPECT_EQ(t.Top()->height(), s.topPane);
        EXPECT_EQ(t.Bottom()->height(), s.bottomPane);
        t.Frame().grab().save(QString::fromStdString(
            (barstest::OutputDir() / (std::string(s.file) + ".png")).string()));
    }
}

}  // namespace

namespace {

// Every id a shipped layout may name: the bars of the frame and the four dock sides.
bool IsFrameBarOrSide(std::int32_t id) {
    return std::find(kAllIds.begin(), kAllIds.end(), static_cast<UINT>(id)) != kAllIds.end() ||
           (id >= static_cast<std::int32_t>(CZControlBar::kDockBarTop) &&
            id <= static_cast<std::int32_t>(CZControlBar::kDockBarBottom));
}

struct GridScreen {
    int height;  // screen height the names are made for
    QSize main;
    int topPane;
    int bottomPane;
};

// The grid layouts of every size, side and form are shipped; each names only the frame's
// bars, and loaded into a frame of the skin's size on its screen it shows the main view and
// one fewer video bars than its windows, each inside the frame and big enough to watch.
TEST(BarsDefaultLayouts, EveryGridLayoutIsShippedAndFitsItsScreen) {
    const LayoutFiles::Folders folders{Shipped("").parent_path(), "/nowhere"};
    const GridScreen screens[] = {{600, {800, 572}, 52, 44}, {768, {1024, 740}, 64, 52}};
    for (const GridScreen& s : screens) {
        for (int count : {3, 5, 8}) {
            for (bool list : {false, true}) {
                for (bool left : {true, false}) {
                    const auto file =
                        LayoutFiles::GetLayoutFileName(folders, count, list, s.height, left);
                    SCOPED_TRACE(file.filename().string());
                    CWLayoutDoc doc;
                    ASSERT_TRUE(doc.OnOpenDocument(file));
                    EXPECT_EQ(doc.m_Records.size(), CWLayoutDoc::kCapturedRecords);
                    for (const CWRegKey& r : doc.m_Records) {
                        if (r.value == CWRegKey::kAbsent) continue;
                        const bool names = r.entry == "BarID" || r.entry == "MRUDockID" ||
                                           (r.entry.rfind("Bar#", 0) == 0 && r.value != 0);
                        if (names) {
                            EXPECT_TRUE(IsFrameBarOrSide(r.value)) << r.section << " " << r.value;
                        }
                    }
                    EXPECT_LE(doc.m_Placement.bottom, s.height);

                    TestFrame t(s.main, 8);
                    t.AddPanes(s.topPane, s.bottomPane);
                    t.ShowAndSettle();
                    BarLayoutManager manager(t.Frame(), t.AllBars(), t.Dir() / "state.ini");
                    manager.SetScreenArea(
                        [&] { return QRect(0, 0, s.height == 600 ? 800 : 1024, s.height); });
                    ASSERT_TRUE(manager.LoadLayout(file));
                    Settle();
                    const QRect inside = t.Frame().rect();
                    int videos = 0;
                    for (CZControlBar* bar : t.AllBars()) {
                        if (bar->isHidden()) continue;
                        const UINT id = bar->GetDlgCtrlID();
                        EXPECT_FALSE(bar->IsFloating()) << id;
                        EXPECT_TRUE(inside.contains(bar->geometry()))
                            << id << " " << bar->geometry().x() << "," << bar->geometry().y() << " "
                            << bar->width() << "x" << bar->height();
                        if (id >= 500) {
                            ++videos;
                            EXPECT_GE(bar->width(), 100) << id;
                            EXPECT_GE(bar->height(), 80) << id;
                        }
                    }
                    EXPECT_EQ(videos, count);
                    EXPECT_FALSE(t.MemberList()->isHidden());
                    EXPECT_EQ(t.Top()->isHidden(), !list);
                    const QRect centre = t.Frame().centralWidget() != nullptr
                                             ? t.Frame().centralWidget()->geometry()
                                             : QRect();
                    EXPECT_GE(centre.width(), 100);
                    EXPECT_GE(centre.height(), 80);
                }
            }
        }
    }
}

// A layout file cut short or of garbage is refused whole, said once on standard error, and the
// bars keep their places; a missing one is refused quietly.
TEST(BarsDefaultLayouts, ADamagedLayoutIsSaidOnceAndTheBarsStay) {
    TestFrame t(QSize(1024, 740), 8);
    t.AddPanes(64, 52);
    t.ShowAndSettle();
    BarLayoutManager manager(t.Frame(), t.AllBars(), t.Dir() / "state.ini");
    manager.SetScreenArea([] { return QRect(0, 0, 1024, 768); });
    std::ifstream in(Shipped("defaultL.klt"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 1000u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut.klt", whole.substr(0, whole.size() / 2)},
        {"garbage.klt", std::string(4000, '\x5a')},
        {"empty.klt", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileNotice::ForgetForTesting();
        const std::filesystem::path file = t.Dir() / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        std::vector<QRect> before;
        for (CZControlBar* bar : t.AllBars())
            before.push_back(bar->geometry());
        EXPECT_FALSE(manager.LoadLayout(file));
        EXPECT_FALSE(manager.LoadLayout(file));  // again: nothing more is said
        Settle();
        std::vector<QRect> after;
        for (CZControlBar* bar : t.AllBars())
            after.push_back(bar->geometry());
        EXPECT_EQ(after, before);
        const std::vector<std::string> said = FileNotice::Said();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(file.string()), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("the bars keep their places"), std::string::npos) << said[0];
    }
    FileNotice::ForgetForTesting();
    EXPECT_FALSE(manager.LoadLayout(t.Dir() / "missing.klt"));
    EXPECT_TRUE(FileNotice::Said().empty());
}

}  // namespace
