// The player's main frame: menu 128 with its ids, the dock bars, a video channel's bar shown
// when its video arrives, full view, and the dock state kept in its file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>

#include "platform/AppPaths.h"
#include "player/CMainFrame.h"
#include "player/CPlayerConfig.h"
#include "player_fixture.h"
#include "qt_spin.h"
#include "screen/CScreenWnd.h"
#include "shell/LangString.h"
#include "temp_dir_fixture.h"

using namespace pltest;
using namespace player;

namespace {

class FrameTest : public ::testing::Test {
  protected:
    std::unique_ptr<CMainFrame> MakeFrame() {
        return ShowTestFrame(config_, dir_.Path() / "PlayerDefault.knc");
    }

    testfs::TempDir dir_;
    testfs::ScopedEnv home_{"XDG_CONFIG_HOME", (dir_.Path() / "cfg").string()};
    CPlayerConfig config_;
};

TEST_F(FrameTest, MenuAndToolBarCarryTheCommands) {
    auto frame = MakeFrame();
    for (UINT id : {ID_FILE_OPEN, ID_OPEN_URL, ID_PLAY, ID_PAUSE, ID_STOP, ID_APP_EXIT,
                    ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_SHOW_VIDEO_WINDOW, ID_SHOW_TEXT_WINDOW,
                    ID_SETTING, ID_SELECT_CLASSROOM, ID_LOGIN_CLASS, ID_SELECT_LANGUAGE,
                    ID_APP_ABOUT, ID_SEARCH_SERVER, ID_FULL_VIEW}) {
        SCOPED_TRACE(id);
        ASSERT_NE(frame->Action(id), nullptr);
    }
    EXPECT_EQ(frame->menuBar()->actions().size(), 3);       // File, View, Help
    EXPECT_EQ(frame->ToolBar()->actions().size() - 3, 10);  // ten buttons, three separators
    // Nothing open: play, pause and stop are off.
    frame->UpdateCommandStates();
    EXPECT_FALSE(frame->Action(ID_PLAY)->isEnabled());
    EXPECT_FALSE(frame->Action(ID_PAUSE)->isEnabled());
    EXPECT_FALSE(frame->Action(ID_STOP)->isEnabled());
    EXPECT_TRUE(
        frame->Action(ID_FULL_VIEW)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F2)));
    // The bars: video and text shown, the eight channel bars hidden.
    EXPECT_TRUE(frame->VideoBar()->isVisible());
    EXPECT_TRUE(frame->TextDock()->isVisible());
    for (int c = 1; c <= 8; ++c)
        EXPECT_FALSE(frame->ChannelBar(c)->isVisible());
    EXPECT_EQ(frame->ChannelBar(1)->objectName(), QStringLiteral("Bar300"));
    EXPECT_EQ(frame->ChannelBar(8)->objectName(), QStringLiteral("Bar307"));
    frame->OnCommand(ID_SHOW_TEXT_WINDOW);
    EXPECT_FALSE(frame->TextDock()->isVisible());
    EXPECT_FALSE(frame->Action(ID_SHOW_TEXT_WINDOW)->isChecked());
}

TEST_F(FrameTest, AVideoFrameBringsItsChannelBar) {
    auto frame = MakeFrame();
    frame->View()->PlayRecord((DWORD{0x30} << 16) | 2, RECORD_HOLDER(Bytes(50, 1), 0, 0));
    ASSERT_TRUE(qttest::SpinUntil([&] { return frame->ChannelBar(3)->isVisible(); }));
    EXPECT_TRUE(frame->ChannelBar(3)->isFloating());
    EXPECT_FALSE(frame->ChannelBar(2)->isVisible());
}

TEST_F(FrameTest, FullViewHidesTheFrameAroundTheViewAndComesBack) {
    auto frame = MakeFrame();
    frame->OnCommand(ID_FULL_VIEW);
    EXPECT_TRUE(frame->InFullView());
    EXPECT_TRUE(frame->View()->FullView());
    EXPECT_FALSE(frame->ToolBar()->isVisible());
    EXPECT_FALSE(frame->TextDock()->isVisible());
    EXPECT_FALSE(frame->menuBar()->isVisible());
    EXPECT_FALSE(frame->View()->Slider()->isVisible());
    frame->OnCommand(ID_FULL_VIEW);
    EXPECT_FALSE(frame->InFullView());
    EXPECT_TRUE(frame->ToolBar()->isVisible());
    EXPECT_TRUE(frame->TextDock()->isVisible());
    EXPECT_TRUE(frame->menuBar()->isVisible());
    EXPECT_TRUE(frame->View()->Slider()->isVisible());
}

TEST_F(FrameTest, DockStateIsKeptInItsFile) {
    {
        auto frame = MakeFrame();
        frame->OnCommand(ID_SHOW_VIDEO_WINDOW);  // hidden
        EXPECT_FALSE(frame->VideoBar()->isVisible());
    }
    ASSERT_TRUE(std::filesystem::exists(dir_.Path() / "PlayerDefault.knc"));
    auto again = MakeFrame();
    EXPECT_FALSE(again->VideoBar()->isVisible());
    EXPECT_TRUE(again->TextDock()->isVisible());
    // A damaged file leaves the default layout.
    again.reset();
    WriteBytes(dir_.Path() / "PlayerDefault.knc", Bytes(300, 0xAB));
    auto third = MakeFrame();
    EXPECT_TRUE(third->VideoBar()->isVisible());
}

}  // namespace

namespace {

TEST_F(FrameTest, LanguageChangesTranslateTheMenuAgainAndAgain) {
    const auto languages = AppPaths::ProgramDataDir() / "Language";
    if (!std::filesystem::exists(languages / "KvPlayerGerman.ini"))
        GTEST_SKIP() << "no language files";
    auto frame = MakeFrame();
    frame->ApplyLanguage(languages / "KvPlayerGerman.ini");
    EXPECT_EQ(frame->menuBar()->actions().at(0)->text(), QStringLiteral("&Datei"));
    EXPECT_EQ(frame->Action(ID_PLAY)->toolTip(), QStringLiteral("Wiedergabe"));
    frame->ApplyLanguage(languages / "KvPlayerEnglish.ini");
    EXPECT_EQ(frame->menuBar()->actions().at(0)->text(), QStringLiteral("&File"));
    EXPECT_EQ(frame->Action(ID_PLAY)->toolTip(), QStringLiteral("Play"));
    // The choice is kept in the settings file, relative to the program's data.
    CPlayerConfig reread(AppPaths::ProgramDataDir());
    reread.Load(CPlayerConfig::DefaultPath());
    EXPECT_EQ(reread.LanguagePath(), languages / "KvPlayerEnglish.ini");
    // Each key of the frame is there once, so it still acts.
    int escapes = 0;
    for (QAction* a : frame->actions())
        escapes += a->shortcut() == QKeySequence(Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    LangSetFile({});
}

}  // namespace

namespace {

void SendMouse(QWidget* w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The screen picture asks the frame for full view: a double click enters it, and a click on
// the picture while it fills the screen leaves it.
TEST_F(FrameTest, TheScreenPictureTogglesFullView) {
    auto frame = MakeFrame();
    frame->View()->PlayRecord(5, RECORD_HOLDER(ScreenFrame(64, 48, 0, 0, 8, 8, 200, 0, 0), 0, 0));
    CScreenWnd* screen = frame->View()->ScreenWindow();
    ASSERT_TRUE(qttest::SpinUntil([&] { return screen->isVisible(); }));
    QWidget* picture = screen->viewport();
    SendMouse(picture, QEvent::MouseButtonDblClick, {10, 10});
    EXPECT_TRUE(frame->InFullView());
    EXPECT_TRUE(screen->FullScreen());
    SendMouse(picture, QEvent::MouseButtonPress, {10, 10});
    SendMouse(picture, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_FALSE(frame->InFullView());
    EXPECT_FALSE(screen->FullScreen());
}

}  // namespace
