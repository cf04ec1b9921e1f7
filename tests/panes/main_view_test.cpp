// The main view: the tool bar on top and the three pages stacked under it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include "panes/CKelvandriumView.h"
#include "panes/CToolBarView.h"
#include "panes_fixture.h"

using namespace panestest;

namespace {

// A page that counts the context menus it is asked for.
struct MenuPage : QWidget {
    int menus = 0;
    void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

// A whiteboard that counts the key presses it is given and, like most widgets, takes none.
struct KeyPage : QWidget {
    std::vector<int> keys;
    void keyPressEvent(QKeyEvent* e) override {
        keys.push_back(e->key());
        e->ignore();
    }
};

struct ViewWorld {
    SkinWorld skin;
    std::unique_ptr<CKelvandriumView> view;
    MenuPage* browser = new MenuPage;
    QWidget* screen = new QWidget;
    KeyPage* board = new KeyPage;
    QWidget* strip = new QWidget;

    explicit ViewWorld(DWORD role = kRoleTeacher) {
        EXPECT_TRUE(skin.LoadSkin(role));
        strip->resize(600, 40);
        view = std::make_unique<CKelvandriumView>(skin.Param());
        view->SetCoursewarePane(browser);
        view->SetScreenWindow(screen);
        view->SetWhiteboard(board, strip);
        view->resize(900, 600);
        view->show();
    }
    bool Pressed(UINT id) { return view->ToolBar()->FindButton(id)->pressed != 0; }
};

}  // namespace

TEST(MainViewTest, PageSwitchShowsOnePageAndMarksItsButton) {
    ViewWorld w;
    EXPECT_EQ(w.view->CurrentPage(), CKelvandriumView::kPageWhiteboard);
    EXPECT_TRUE(w.board->isVisible());
    EXPECT_TRUE(w.view->PageTabs()->isVisible());
    EXPECT_FALSE(w.browser->isVisible());
    EXPECT_FALSE(w.screen->isVisible());
    EXPECT_TRUE(w.Pressed(panecmd::kWhiteboardPage));

    struct Case {
        CKelvandriumView::Page page;
        UINT button;
        bool browser, screen, board;
    } cases[] = {
        {CKelvandriumView::kPageCourseware, panecmd::kCoursewarePage, true, false, false},
        {CKelvandriumView::kPageScreen, panecmd::kScreenPage, false, true, false},
        {CKelvandriumView::kPageWhiteboard, panecmd::kWhiteboardPage, false, false, true},
        {CKelvandriumView::kPageScreen, panecmd::kScreenPage, false, true, false},
    };
    for (const Case& c : cases) {
        w.view->ShowPage(c.page);
        EXPECT_EQ(w.browser->isVisible(), c.browser) << c.page;
        EXPECT_EQ(w.screen->isVisible(), c.screen) << c.page;
        EXPECT_EQ(w.board->isVisible(), c.board) << c.page;
        EXPECT_EQ(w.view->PageTabs()->isVisible(), c.board) << c.page;
        EXPECT_TRUE(w.view->IsPageShown(c.page));
        for (UINT id : {panecmd::kWhiteboardPage, panecmd::kCoursewarePage, panecmd::kScreenPage})
            EXPECT_EQ(w.Pressed(id), id == c.button) << c.page << " " << id;
    }
}

TEST(MainViewTest, PagesSitUnderTheToolBarAndTakeTheWholeViewInFullView) {
    ViewWorld w;
    const int bar = w.view->ToolBar()->PictureHeight();
    ASSERT_GT(bar, 0);
    EXPECT_EQ(w.view->ToolBar()->geometry(), QRect(0, 0, 900, bar));
    EXPECT_EQ(w.screen->geometry(), QRect(-1, bar - 2, 901, 600 - (bar - 2)));
    // The tabs run along the bottom of the whiteboard page, the tool strip under them.
    EXPECT_EQ(w.strip->geometry().bottom(), 599);
    EXPECT_EQ(w.view->PageTabs()->geometry().bottom() + 1, w.strip->geometry().top());
    EXPECT_EQ(w.view->PageTabs()->count(), CKelvandriumView::kPageTabCount);
    EXPECT_EQ(w.view->PageTabs()->tabText(23), QStringLiteral("24"));
    w.view->SetFullView(true);
    EXPECT_EQ(w.view->ToolBar()->height(), 0);
    EXPECT_EQ(w.screen->geometry().top(), 0);
}

TEST(MainViewTest, AutoHideToolsGivesTheBoardTheWholePageUnderTheStrip) {
    // The view laid out again with the setting on, at two sizes.
    ViewWorld w;
    w.skin.Param().m_bAutoHideTools = 1;
    for (QSize size : {QSize(800, 560), QSize(700, 500)}) {
        SCOPED_TRACE(size.width());
        w.view->resize(size);
        const QRect tabs = w.view->PageTabs()->geometry();
        // The tabs along the view's bottom edge, the board above them to the top of the page.
        EXPECT_EQ(tabs.bottom(), size.height() - 1);
        const QWidget* host = w.view->findChild<QWidget*>(QStringLiteral("SheetHost"));
        ASSERT_NE(host, nullptr);
        const QRect board = host->geometry();
        EXPECT_EQ(board.width(), size.width() + 2);
        EXPECT_EQ(board.bottom() + 1, tabs.top());
        EXPECT_EQ(board.top(), w.view->ToolBar()->PictureHeight() - 2);
        // The strip keeps its height, full width, over the board's lower edge.
        EXPECT_EQ(w.strip->geometry(), QRect(0, tabs.top() - 40, size.width() + 2, 40));
    }
}

TEST(MainViewTest, RefreshAsksFirstAndPasteGoesStraightOn) {
    ViewWorld w;
    std::vector<UINT> sent;
    w.view->SetWhiteboardCommand([&](UINT id) { sent.push_back(id); });
    w.skin.Dialogs().QueueAnswer(IDNO);
    EXPECT_TRUE(w.view->OnCommand(panecmd::kWhiteboardRefresh));
    w.skin.Dialogs().QueueAnswer(IDYES);
    EXPECT_TRUE(w.view->OnCommand(panecmd::kWhiteboardRefreshAll));
    EXPECT_TRUE(w.view->OnCommand(panecmd::kWhiteboardPaste));
    EXPECT_FALSE(w.view->OnCommand(12345));
    EXPECT_EQ(sent, (std::vector<UINT>{panecmd::kWhiteboardRefreshAll, panecmd::kWhiteboardPaste}));
    ASSERT_EQ(w.skin.Dialogs().MessageBoxes().size(), 2u);
    EXPECT_EQ(w.skin.Dialogs().MessageBoxes()[0].text, QStringLiteral("Refresh ths white board?"));
}

TEST(MainViewTest, TabChoicesReachTheWhiteboardUnlessLocked) {
    ViewWorld w;
    std::vector<int> tabs;
    w.view->SetTabChanged([&](int t) { tabs.push_back(t); });
    w.view->PageTabs()->setCurrentIndex(3);
    w.view->LockTabNotification(true);
    w.view->PageTabs()->setCurrentIndex(5);
    w.view->LockTabNotification(false);
    EXPECT_EQ(tabs, std::vector<int>{3});
}

TEST(MainViewTest, AdminModeStudentGetsNoBrowserMenu) {
    for (const DWORD role : {kRoleStudent, kRoleTeacher}) {
        ViewWorld w(role);
        w.skin.Param().m_bAdminMode = 1;
        w.view->ShowPage(CKelvandriumView::kPageCourseware);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5),
                            w.browser->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w.browser, &e);
        EXPECT_EQ(w.browser->menus, role == kRoleStudent ? 0 : 1) << role;
        // The page the browser makes inside itself later is covered too.
        auto* later = new MenuPage;
        later->setParent(w.browser);
        later->show();
        QContextMenuEvent inner(QContextMenuEvent::Mouse, QPoint(2, 2),
                                later->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(later, &inner);
        EXPECT_EQ(later->menus, role == kRoleStudent ? 0 : 1) << role;
    }
}

TEST(MainViewTest, KeysGoToTheControlledScreenButNeverAltF4) {
    ViewWorld w;
    std::vector<int> keys;
    bool controlling = true;
    w.view->SetRemoteInput([&](const QKeyEvent& k) { keys.push_back(k.key()); },
                           [&] { return controlling; });
    w.view->ShowPage(CKelvandriumView::kPageScreen);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    QApplication::sendEvent(w.screen, &a);
    QApplication::sendEvent(w.screen, &altF4);
    EXPECT_EQ(keys, std::vector<int>{Qt::Key_A});
}

// A key typed beside the shown whiteboard is handed to it once, also when the whiteboard does not
// take it (then it goes on to the whiteboard's parents); with no member controlled it goes to no
// remote control.
TEST(MainViewTest, AKeyTypedBesideTheWhiteboardReachesItOnce) {
    ViewWorld w;
    std::vector<int> offered;
    w.view->SetRemoteInput([&](const QKeyEvent& k) { offered.push_back(k.key()); },
                           [] { return false; });
    ASSERT_TRUE(w.board->isVisible());
    QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c", true);
    QApplication::sendEvent(w.strip, &c);
    EXPECT_EQ(w.board->keys, std::vector<int>{Qt::Key_C});
    EXPECT_TRUE(offered.empty());
}

TEST(MainViewTest, TheScrollBarBesideTheTabsScrollsTheWhiteboard) {
    SkinWorld skin;
    ASSERT_TRUE(skin.LoadSkin(kRoleTeacher));
    CKelvandriumView view(skin.Param());
    auto* board = new QScrollArea;
    auto* sheet = new QWidget;
    sheet->resize(1200, 1700);
    board->setWidget(sheet);
    view.SetWhiteboard(board, nullptr);
    view.resize(700, 500);
    view.show();
    QScrollBar* own = board->horizontalScrollBar();
    ASSERT_GT(own->maximum(), 0);
    EXPECT_EQ(view.PageScrollBar()->maximum(), own->maximum());
    view.PageScrollBar()->setValue(120);
    EXPECT_EQ(own->value(), 120);
    own->setValue(40);
    EXPECT_EQ(view.PageScrollBar()->value(), 40);
    // The whiteboard's own bar lies below the visible part of the sheet host.
    EXPECT_GE(board->geometry().bottom() - own->height() + 1, view.SheetHost()->height());
    view.ShowPage(CKelvandriumView::kPageCourseware);
    EXPECT_FALSE(view.PageScrollBar()->isVisible());
}
