// End to end: a real teacher program logged into qv-testserver (announcing on a search group)
// draws on its whiteboard; the player's live receiver searches, the class selection takes the
// announced class, and the teacher's strokes arrive over the class's group and are drawn by a
// whiteboard window as the player's view draws them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "e2e_fixture.h"
#include "live_fixture.h"
#include "platform/ScriptedDialogService.h"
#include "player/parts/CClassListDlg.h"
#include "player/parts/CLiveClassController.h"
#include "player/parts/CLiveClassReceiver.h"
#include "player/parts/CPlayerVideoWnd.h"
#include "qt_spin.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"
#include "whiteboard/CWhiteBoardWnd.h"

namespace {

constexpr int kStartMs = 60000;

using livetest::RandomGroup;
using livetest::RandomPort;

// The teacher's program with its script (the player's side runs in this test's own loop).
class ClientProgram : public e2e::Program {
  public:
    ClientProgram(const std::string& login, const std::string& password, unsigned port,
                  const std::string& script, const e2e::Env& env = {})
        : e2e::Program(login, password, port, script, env) {}
    bool Has(const std::string& text) { return Output().find(text) != std::string::npos; }
};

}  // namespace

TEST(LiveClassEndToEnd, TheTeachersDrawingArrivesLiveThroughTheAnnouncedClass) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    const std::string searchGroup = RandomGroup();
    const UINT searchPort = RandomPort();
    const std::string config = livetest::ConfigOnGroup(RandomGroup(), RandomPort());
    ASSERT_FALSE(config.empty());
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(config, {"--announce", searchGroup + ":" + std::to_string(searchPort),
                                      "--announce-ms", "500"}));

    // The player's side: receiver, search command, and a whiteboard as the view has it.
    ScriptedDialogService dialogs;
    ScopedDialogService scoped(&dialogs);
    CLiveClassReceiver receiver;
    receiver.SetSettingsSource([&] {
        LiveSettings s;
        s.bindIp = "127.0.0.1";
        s.searchGroup = searchGroup;
        s.searchPort = searchPort;
        return s;
    });
    WhiteboardSettings settings;
    CWhiteBoardWnd board(settings);
    board.CreateBoard(nullptr, QRect(0, 0, 640, 480), true);
    receiver.SetRecordHandler([&](DWORD wParam, DWORD source, std::span<const BYTE> data) {
        if ((wParam & 0xFFFF) != 1) return;
        std::vector<BYTE> copy(data.begin(), data.end());
        QMetaObject::invokeMethod(
            &board,
            [&board, copy, source] {
                board.OnGraphData(copy.data(), static_cast<int>(copy.size()), source);
            },
            Qt::QueuedConnection);
    });
    receiver.SetReady(true);
    QWidget owner;
    CLiveClassController controller(receiver, &owner, LiveClassHooks{});
    controller.SetSearchTimeoutMs(kStartMs);
    auto* picker = new QTimer(&owner);
    picker->setInterval(20);
    QObject::connect(picker, &QTimer::timeout, [picker] {
        if (auto* d = qobject_cast<CClassListDlg*>(QApplication::activeModalWidget())) {
            if (d->List()->topLevelItemCount() == 0) return;
            d->List()->setCurrentItem(d->List()->topLevelItem(0));
            picker->stop();
            d->accept();
        }
    });
    picker->start();
    controller.OnSearchServer();
    ASSERT_TRUE(qttest::SpinUntil([&] { return receiver.IsReceiving(); }, kStartMs));

    // The teacher draws two strokes once in the classroom.
    testfs::TempDir scripts;
    ClientProgram teacher("teacher", "tpw", server.TcpPort(),
                          "wait Members: Teacher T\n"
                          "command 32776\n"
                          "drag 80 80 420 300\n"
                          "drag 80 300 420 80\n");
    ASSERT_TRUE(qttest::SpinUntil(
        [&] { return teacher.Has("script done") || teacher.Has("script failed"); }, kStartMs))
        << teacher.Output();
    ASSERT_TRUE(teacher.Has("script done")) << teacher.Output();
    ASSERT_TRUE(qttest::SpinUntil([&] { return board.Model().ObjectCount() >= 2; }, kStartMs));
    board.RedrawAll();
    qttest::Settle();
    const QImage face = board.grab().toImage();
    const auto shot = testfs::ScreenshotDir(scripts) / "player_live_whiteboard.png";
    face.save(QString::fromStdString(shot.string()));
    int inked = 0;
    for (int y = 0; y < face.height(); y += 2)
        for (int x = 0; x < face.width(); x += 2)
            if (qGray(face.pixel(x, y)) < 128) ++inked;
    EXPECT_GT(inked, 50) << "the strokes are drawn";
}

// The teacher casts his camera (the synthetic one) once a student is in; the player joins the
// class by its typed group and port and its video window shows the pictures.
TEST(LiveClassEndToEnd, TheTeachersCameraIsShownLiveInTheVideoWindow) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    const std::string classGroup = RandomGroup();
    const UINT classPort = RandomPort();
    const std::string config = livetest::ConfigOnGroup(classGroup, classPort);
    ASSERT_FALSE(config.empty());
    srvtest::ServerProcess server;
    ASSERT_TRUE(
        server.Start(config, {"--announce", RandomGroup() + ":" + std::to_string(RandomPort())}));

    VideoCodecSettings codec;
    codec.headerFile =
        (std::filesystem::path(srvtest::ServerProcess::Binary()).parent_path() / "mpg4head.dat")
            .string();
    CPlayerVideoWnd video(nullptr, codec);
    video.resize(320, 240);
    video.show();
    CLiveClassReceiver receiver;
    receiver.SetSettingsSource([] {
        LiveSettings s;
        s.bindIp = "127.0.0.1";
        return s;
    });
    receiver.SetRecordHandler([&](DWORD wParam, DWORD source, std::span<const BYTE> data) {
        if ((wParam & 0xFFFF) == 2)
            video.PutFrame(data.data(), static_cast<int>(data.size()), source);
    });
    receiver.SetReady(true);
    receiver.JoinClass(classGroup, classPort);

    srvtest::Member student;
    ASSERT_TRUE(student.Connect(server.TcpPort()));
    ASSERT_EQ(0, student.Login({"s1", "p1"}));
    ASSERT_TRUE(student.Enter(srvtest::kClassroomId));
    testfs::TempDir scripts;
    ClientProgram teacher("teacher", "tpw", server.TcpPort(),
                          e2e::Settings({{"cast-video", "1"}}) + "wait Members: Teacher T\n",
                          {{"QV_CAMERA", "pattern"}});
    ASSERT_TRUE(qttest::SpinUntil([&] { return video.ShownPictures() >= 10; }, kStartMs))
        << teacher.Output();
    EXPECT_EQ(video.SourceId(), srvtest::kTeacherId);
    qttest::Settle();
    const QImage face = video.grab().toImage();
    face.save(QString::fromStdString(
        (testfs::ScreenshotDir(scripts) / "player_live_video.png").string()));
    const QImage picture = video.LastPicture();
    ASSERT_FALSE(picture.isNull());
    // The synthetic camera's first bar is white, its last black.
    const QRgb first = picture.pixel(picture.width() / 16, picture.height() / 4);
    EXPECT_GT(qGray(first), 180);
}
