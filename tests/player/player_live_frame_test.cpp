// The live-class parts inside the player's frame: a joined class's whiteboard and video records
// reach the view and the channel's video window, leaving clears them, and the setting and
// language commands change the settings.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QTimer>
#include <random>

#include "media/VideoFrame.h"
#include "platform/CJpeg.h"
#include "player/CMainFrame.h"
#include "player/CPlayerConfig.h"
#include "player/parts/CPlayerSettingDlg.h"
#include "player/parts/CPlayerVideoWnd.h"
#include "player/parts/CSelectLanguageDlg.h"
#include "player_fixture.h"
#include "protocol/ProtocolHeaders.h"
#include "qt_spin.h"
#include "qt_ui.h"
#include "shell/LangString.h"
#include "temp_dir_fixture.h"
#include "transport/CMultiCastSocket.h"
#include "whiteboard/CGraphRect.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphRecord.h"

using namespace pltest;

namespace {

using qttest::WhenModal;

std::string RandomGroup() {
    std::random_device rd;
    return "239.255." + std::to_string(rd() % 256) + "." + std::to_string(1 + rd() % 254);
}

unsigned RandomPort() {
    std::random_device rd;
    return 20000 + rd() % 30000;
}

Bytes Relayed(BYTE deliveryClass, BYTE command, BYTE subCode, DWORD sender, const Bytes& payload) {
    const auto head = MakeRelayHeader(kRelayWordToGroup, kGroupWholeClass, sender,
                                      MakePeerWord(command, subCode, deliveryClass));
    Bytes m(head.size() + payload.size());
    std::copy(head.begin(), head.end(), m.begin());
    std::copy(payload.begin(), payload.end(), m.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return m;
}

Bytes BoxRecord(DWORD owner) {
    CGraphRect box;
    box.Init(nullptr, owner, 1, 0, 0, 0xFF, 0, 2, kBrushSolid, DefaultWhiteboardFont(), 0);
    box.AppendPoint(50, 50);
    box.AppendPoint(250, 180);
    return BuildObjectRecord(0, box);
}

Bytes JpegFrame(int w, int h) {
    std::vector<BYTE> pixels(CJpeg::RowBytes(w) * static_cast<std::size_t>(h), 0x80);
    std::vector<BYTE> jpeg(static_cast<std::size_t>(w) * h * 3 + 1024);
    const int n = CJpeg::RGB2Jpeg(jpeg, pixels, w, h, 1, 80);
    Bytes frame;
    video::AppendFrameHead(frame, video::kCodecJpeg, w, h);
    frame.insert(frame.end(), jpeg.begin(), jpeg.begin() + std::max(0, n));
    return frame;
}

class LiveFrameTest : public ::testing::Test {
  protected:
    std::unique_ptr<CMainFrame> MakeFrame() { return ShowTestFrame(config_); }

    testfs::TempDir dir_;
    testfs::ScopedEnv home_{"XDG_CONFIG_HOME", (dir_.Path() / "cfg").string()};
    CPlayerConfig config_{dir_.Path()};
};

}  // namespace

TEST_F(LiveFrameTest, AJoinedClassIsShownAndLeavingClearsIt) {
    config_.bindIp = "127.0.0.1";
    auto frame = MakeFrame();
    const std::string group = RandomGroup();
    const unsigned port = RandomPort();
    frame->JoinLiveClass(QString::fromStdString(group), static_cast<int>(port));
    EXPECT_TRUE(frame->Document().Receiving());

    CMultiCastSocket sender;
    ASSERT_TRUE(sender.Create(nullptr, group.c_str(), htons(static_cast<uint16_t>(port)),
                              "127.0.0.1", 0, 0, 1));
    auto send = [&](const Bytes& m) {
        ASSERT_GT(sender.Send(0, m.data(), static_cast<int>(m.size()), 1, 1), 0);
    };
    // A whiteboard record (class 2) and a video frame of channel 2 (class 0).
    const Bytes record = BoxRecord(7);
    send(Relayed(2, 1, 0, 7, record));
    const Bytes video = JpegFrame(176, 144);
    for (int i = 0; i < 3; ++i)
        send(Relayed(0, 2, 0x20, 7, video));
    CWhiteBoardWnd* board = frame->View()->Whiteboard();
    ASSERT_TRUE(qttest::SpinUntil([&] { return board->Model().ObjectCount() == 1; }));
    ASSERT_TRUE(qttest::SpinUntil([&] { return frame->VideoShown(2); }));
    // The bar is shown by the interface thread's turn after the frame reached the window.
    EXPECT_TRUE(qttest::SpinUntil([&] { return frame->ChannelBar(2)->isVisible(); }));
    EXPECT_FALSE(frame->VideoShown(0));

    frame->LeaveLiveClass();
    EXPECT_FALSE(frame->Document().Receiving());
    EXPECT_FALSE(frame->VideoShown(2));
    ASSERT_TRUE(qttest::SpinUntil([&] { return board->Model().ObjectCount() == 0; }));
    // Nothing more arrives once left.
    send(Relayed(2, 1, 0, 7, record));
    qttest::SpinUntil([] { return false; }, 300);
    EXPECT_EQ(board->Model().ObjectCount(), 0);
}

TEST_F(LiveFrameTest, TheSettingCommandChangesTheSettingsClamped) {
    auto frame = MakeFrame();
    WhenModal<CPlayerSettingDlg>([](CPlayerSettingDlg* d) {
        d->SeekTempEdit()->setText("42");
        d->SecondMonitorCheck()->setChecked(true);
        d->UserNameEdit()->setText("anna");
        d->accept();
    });
    frame->OnCommand(player::ID_SETTING);
    EXPECT_EQ(config_.seekTemp, 10);
    EXPECT_EQ(config_.monitorIndex, 2);
    EXPECT_EQ(config_.userName, "anna");
}

TEST_F(LiveFrameTest, TheLanguageCommandAppliesThePickedLanguage) {
    std::filesystem::create_directories(dir_.Path() / "Language");
    testfs::WriteFile(dir_.Path() / "Language" / "KvPlayerEnglish.ini",
                      "[LanguageName]\nName=English\n[Language]\nOK=OK\n");
    testfs::WriteFile(dir_.Path() / "Language" / "KvPlayerGerman.ini",
                      "[LanguageName]\nName=Deutsch\n[Language]\nOK=Gut\n");
    LangSetFile(dir_.Path() / "Language" / "KvPlayerEnglish.ini");
    auto frame = MakeFrame();
    WhenModal<CSelectLanguageDlg>([](CSelectLanguageDlg* d) {
        d->Combo()->setCurrentText("Deutsch");
        d->accept();
    });
    frame->OnCommand(player::ID_SELECT_LANGUAGE);
    EXPECT_EQ(LangGetLanguageName(), "Deutsch");
    LangSetFile({});
}

namespace {

// A video window in full screen on the first monitor floats the bars out of its way (its own
// hidden, the others undockable at their picture's size); leaving it brings the layout back.
TEST_F(LiveFrameTest, AVideoInFullScreenFloatsTheBarsAndLeavingRestoresThem) {
    config_.monitorIndex = 1;
    auto frame = MakeFrame();
    const Bytes video = JpegFrame(176, 144);
    for (int i = 0; i < 3; ++i)
        for (BYTE channelByte : {BYTE{0x20}, BYTE{0x30}})
            frame->View()->PlayRecord((DWORD{channelByte} << 16) | 2, RECORD_HOLDER(video, 0, 7));
    ASSERT_TRUE(qttest::SpinUntil([&] {
        return frame->VideoPictureSize(2) == QSize(176, 144) &&
               frame->VideoPictureSize(3) == QSize(176, 144) && frame->ChannelBar(2)->isVisible() &&
               frame->ChannelBar(3)->isVisible();
    }));
    ASSERT_TRUE(frame->VideoBar()->isVisible());

    CPlayerVideoWnd* full = frame->VideoWindow(2);
    ASSERT_NE(full, nullptr);
    full->ToggleFullScreen();
    ASSERT_TRUE(full->IsFullScreen());
    EXPECT_FALSE(frame->ChannelBar(2)->isVisible()) << "its video fills the screen";
    EXPECT_FALSE(frame->VideoBar()->isVisible()) << "no video on channel 0";
    QDockWidget* other = frame->ChannelBar(3);
    EXPECT_TRUE(other->isVisible());
    EXPECT_TRUE(other->isFloating());
    EXPECT_EQ(other->allowedAreas(), Qt::NoDockWidgetArea);
    EXPECT_EQ(other->size(), QSize(176 + 10, 144 + 35));

    full->ToggleFullScreen();
    EXPECT_FALSE(full->IsFullScreen());
    EXPECT_TRUE(frame->VideoBar()->isVisible());
    EXPECT_TRUE(frame->ChannelBar(2)->isVisible());
    EXPECT_EQ(other->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
}

}  // namespace

namespace {

// Closed while a video fills the screen, the frame keeps the layout the user had.
TEST_F(LiveFrameTest, TheLayoutKeptIsTheOneBeforeAVideosFullScreen) {
    config_.monitorIndex = 1;
    const auto dockFile = dir_.Path() / "PlayerDefault.knc";
    auto make = [&] {
        PlayerFrameOptions options;
        options.view.browser = std::make_unique<FakeBrowser>();
        options.view.voice = false;
        options.dockStateFile = dockFile;
        auto frame = std::make_unique<CMainFrame>(config_, std::move(options));
        frame->resize(1000, 700);
        frame->show();
        return frame;
    };
    {
        auto frame = make();
        const Bytes video = JpegFrame(176, 144);
        for (int i = 0; i < 3; ++i)
            frame->View()->PlayRecord((DWORD{0x20} << 16) | 2, RECORD_HOLDER(video, 0, 7));
        ASSERT_TRUE(qttest::SpinUntil([&] {
            return frame->VideoPictureSize(2) == QSize(176, 144) &&
                   frame->ChannelBar(2)->isVisible();
        }));
        frame->VideoWindow(2)->ToggleFullScreen();
        ASSERT_TRUE(frame->VideoWindow(2)->IsFullScreen());
        ASSERT_FALSE(frame->ChannelBar(2)->isVisible());
    }
    auto again = make();
    EXPECT_TRUE(again->ChannelBar(2)->isVisible());
    EXPECT_TRUE(again->VideoBar()->isVisible());
}

}  // namespace
