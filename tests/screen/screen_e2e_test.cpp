// Real Quorvel programs through the loopback server on a private X server: the teacher casts
// his screen (a test pattern) and both students' screen pages show it exactly, with his
// pointer; a student who comes later gets the notice and a whole frame; stopping brings the
// whiteboard back. By UDP media and by TCP screen links; and the sharing of one program. A
// recording of the broadcast paused and resumed replays from a whole picture.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "recording/CRawFile.h"
#include "recording/CourseFileReader.h"
#include "recording/CourseRecordFormat.h"
#include "screen/ScreenFrameDecoder.h"
#include "screen_client_fixture.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"
#include "xserver_fixture.h"

// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int kWaitMs = 20000;
constexpr int kScreenPage = 10;
constexpr int kWhiteboardPage = 17;

std::string g_mismatch;

bool ShowsPattern(const QImage& picture, const QRect& area) {
    if (picture.size() != area.size()) {
        g_mismatch =
            "size " + std::to_string(picture.width()) + "x" + std::to_string(picture.height());
        return false;
    }
    for (int y = 0; y < area.height(); y += 37)
        for (int x = 0; x < area.width(); x += 41)
            if (picture.pixel(x, y) != xtest::PatternWindow::PatternAt(x, y).rgb()) {
                g_mismatch = "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                             std::to_string(picture.pixel(x, y)) + " not " +
                             std::to_string(xtest::PatternWindow::PatternAt(x, y).rgb());
                return false;
            }
    return true;
}

// Compressed blocks (exact pixels); media by TCP.
constexpr char kExact[] = "[Format]\nImageCompressionStyle=0\n";
constexpr char kByTcp[] = "[NETWORK]\nSendProtocol=0\nReceiveProtocol=0\n";

struct Transport {
    const char* name;
    std::string teacherSeed;
    std::string studentSeed;
};

class ScreenBroadcast : public ::testing::TestWithParam<Transport> {};

TEST_P(ScreenBroadcast, TeacherCastsTheStudentsSeeItExactly) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    REQUIRE_X_SERVER();
    xtest::PatternWindow pattern(QRect(0, 0, 1024, 768), "pattern");
    testfs::TempDir scratch;
    const auto stopFile = scratch.Path() / "stop";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    const std::string display = xtest::Server()->Name();
    ScreenClient s1("s1", "p1", server.TcpPort(), {}, {{"DISPLAY", display}},
                    GetParam().studentSeed);
    ScreenClient s2("s2", "p2", server.TcpPort(), {}, {{"DISPLAY", display}},
                    GetParam().studentSeed);
    ASSERT_TRUE(s1.WaitForLine("state: .*Student One")) << s1.Output();
    ASSERT_TRUE(s2.WaitForLine("state: .*Student Two")) << s2.Output();
    ScreenClient teacher("teacher", "tpw", server.TcpPort(),
                         {{"screen-cast", "screen:2"}, {"screen-stop-file", stopFile.string()}},
                         {{"DISPLAY", display}}, GetParam().teacherSeed);
    ASSERT_TRUE(teacher.WaitForLine("screen: cast started")) << teacher.Output();
    for (ScreenClient* s : {&s1, &s2}) {
        ASSERT_TRUE(s->WaitForLine("screen: page=10 size=1024x768")) << s->Output();
        ASSERT_TRUE(s->WaitForPicture([](const QImage& p) {
            return ShowsPattern(p, QRect(0, 0, 1024, 768));
        })) << s->Output()
            << s->Keep() << g_mismatch;
    }
    // The teacher's pointer moves; the students draw it where it is.
    Display* d = pattern.Dpy();
    XTestFakeMotionEvent(d, -1, 333, 222, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(s1.WaitForLine("cursor=333,222")) << s1.Output();
    // A change reaches them.
    pattern.Fill(QRect(500, 300, 100, 100), QColor(255, 255, 255));
    EXPECT_TRUE(s2.WaitForPicture(
        [](const QImage& p) { return p.pixelColor(550, 350) == QColor(255, 255, 255); }));
    // A student who comes later gets the notice and a whole frame.
    pattern.Redraw();
    ScreenClient s3("s3", "p3", server.TcpPort(), {}, {{"DISPLAY", display}},
                    GetParam().studentSeed);
    ASSERT_TRUE(s3.WaitForLine("screen: page=10 size=1024x768")) << s3.Output();
    EXPECT_TRUE(s3.WaitForPicture([](const QImage& p) {
        return ShowsPattern(p, QRect(0, 0, 1024, 768));
    })) << s3.Output();
    // QV_KEEP_SCREEN_SHOTS keeps a student's page for a look.
    if (std::getenv("QV_KEEP_SCREEN_SHOTS")) std::printf("%s\n", s1.Keep().c_str());
    // The stop brings the whiteboard back.
    testfs::WriteFile(stopFile, "stop");
    ASSERT_TRUE(teacher.WaitForLine("screen: cast stopped")) << teacher.Output();
    EXPECT_TRUE(s1.WaitForLine("screen: page=17")) << s1.Output();
    EXPECT_TRUE(s2.WaitForLine("screen: page=17")) << s2.Output();
}

INSTANTIATE_TEST_SUITE_P(ByUdpAndByTcp, ScreenBroadcast,
                         ::testing::Values(Transport{"udp", kExact, ""},
                                           Transport{"tcp", std::string(kExact) + kByTcp, kByTcp}),
                         [](const auto& info) { return std::string(info.param.name); });

// The teacher shares the window "Shared program" (400 x 300 at 120, 90, in front) with one
// student.
class ProgramSharing : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
        REQUIRE_X_SERVER();
        program_ =
            std::make_unique<xtest::PatternWindow>(QRect(120, 90, 400, 300), "Shared program");
        program_->Focus();
        ASSERT_TRUE(server_.Start(srvtest::TestConfig()));
        s1_ = std::make_unique<ScreenClient>("s1", "p1", server_.TcpPort(), e2e::Env{},
                                             e2e::Env{{"DISPLAY", xtest::Server()->Name()}});
        ASSERT_TRUE(s1_->WaitForLine("state: .*Student One")) << s1_->Output();
    }
    // The teacher's program, with the platform plugin given; true once his cast started.
    bool StartTeacher(const std::string& platform) {
        teacher_ = std::make_unique<ScreenClient>(
            "teacher", "tpw", server_.TcpPort(),
            e2e::Env{{"screen-cast", "program:1:Shared program"}},
            e2e::Env{{"DISPLAY", xtest::Server()->Name()}, {"QT_QPA_PLATFORM", platform}}, kExact);
        return teacher_->WaitForLine("screen: cast started");
    }

    std::unique_ptr<xtest::PatternWindow> program_;
    srvtest::ServerProcess server_;
    std::unique_ptr<ScreenClient> s1_;
    std::unique_ptr<ScreenClient> teacher_;
};

// Without an X window of the main view (offscreen) the window is cast where and as it is.
TEST_F(ProgramSharing, OneWindowIsCastWhileInFront) {
    ASSERT_TRUE(StartTeacher("offscreen")) << teacher_->Output();
    program_->Redraw();
    ASSERT_TRUE(s1_->WaitForLine("screen: page=10 size=400x300")) << s1_->Output();
    EXPECT_TRUE(s1_->WaitForPicture([](const QImage& p) {
        return ShowsPattern(p, QRect(0, 0, 400, 300));
    })) << s1_->Output();
}

// On a real X display the shared program takes the place and size of the teacher's main view
// (no window manager here: the move is the X server's own), and the student's page shows the
// window at that size.
TEST_F(ProgramSharing, TheWindowTakesTheMainViewsPlaceOnTheXScreen) {
    ASSERT_TRUE(StartTeacher("xcb")) << teacher_->Output();
    std::smatch m;
    ASSERT_TRUE(
        teacher_->WaitForMatch("screen: main view at (-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+)", &m))
        << teacher_->Output();
    const QRect view(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]));
    ASSERT_NE(view.size(), QSize(400, 300));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(program_->Dpy(), program_->Id(), &a));
    EXPECT_EQ(QRect(a.x, a.y, a.width, a.height), view);
    program_->Redraw();
    EXPECT_TRUE(s1_->WaitForLine("screen: page=10 size=" + std::to_string(view.width()) + "x" +
                                 std::to_string(view.height())))
        << s1_->Output() << teacher_->Output();
}

// The teacher annotates while casting (the panel's button, then gestures on the overlay); both
// students' boards show each drawing where he drew it over the frozen picture, and closing
// brings the live screen back.
TEST(ScreenAnnotation, StudentsSeeTheTeachersDrawing) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    REQUIRE_X_SERVER();
    xtest::PatternWindow pattern(QRect(0, 0, 1024, 768), "pattern");
    testfs::TempDir scratch;
    const auto script = scratch.Path() / "annotate";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    const std::string display = xtest::Server()->Name();
    ScreenClient s1("s1", "p1", server.TcpPort(), {}, {{"DISPLAY", display}});
    ScreenClient s2("s2", "p2", server.TcpPort(), {}, {{"DISPLAY", display}});
    ASSERT_TRUE(s1.WaitForLine("state: .*Student One")) << s1.Output();
    ASSERT_TRUE(s2.WaitForLine("state: .*Student Two")) << s2.Output();
    ScreenClient teacher("teacher", "tpw", server.TcpPort(),
                         {{"screen-cast", "screen:2"}, {"screen-annotate-file", script.string()}},
                         {{"DISPLAY", display}}, kExact);
    ASSERT_TRUE(teacher.WaitForLine("screen: cast started")) << teacher.Output();
    for (ScreenClient* s : {&s1, &s2})
        ASSERT_TRUE(s->WaitForPicture([](const QImage& p) {
            return ShowsPattern(p, QRect(0, 0, 1024, 768));
        })) << s->Output();
    const QColor red(255, 0, 0), white(255, 255, 255), black(0, 0, 0);
    // One script at a time, so each state of the board can be looked at (the teacher's output is
    // read between the steps: a full pipe would stop him).
    const std::string go1 = (scratch.Path() / "go1").string();
    const std::string go2 = (scratch.Path() / "go2").string();
    testfs::WriteFile(script,
                      "rect 100 100 300 200\nstroke 400 400 600 400\ntext 600 100 Hello\n"
                      "wait " +
                          go1 +
                          "\nblack\nrect 100 100 300 200\nfill 200 150\n"
                          "wait " +
                          go2 + "\nrefresh\nclose\n");
    ASSERT_TRUE(teacher.WaitForLine("screen: annotate opened")) << teacher.Output();
    ASSERT_TRUE(teacher.WaitForLine("screen: annotate text")) << teacher.Output();
    for (ScreenClient* s : {&s1, &s2}) {
        // Rectangle and stroke in red where drawn, the picture around them.
        EXPECT_TRUE(s->WaitForBoard([&](const QImage& b) {
            return b.size() == QSize(1024, 768) && b.pixelColor(100, 150) == red &&
                   b.pixelColor(500, 400) == red &&
                   b.pixel(50, 50) == xtest::PatternWindow::PatternAt(50, 50).rgb();
        })) << s->Output()
            << s->Keep();
    }
    teacher.Output();
    testfs::WriteFile(go1, "go");
    ASSERT_TRUE(teacher.WaitForLine("screen: annotate fill")) << teacher.Output();
    // Black board, a white rectangle, filled white inside.
    for (ScreenClient* s : {&s1, &s2})
        EXPECT_TRUE(s->WaitForBoard([&](const QImage& b) {
            return b.pixelColor(200, 150) == white && b.pixelColor(100, 150) == white &&
                   b.pixelColor(50, 50) == black && b.pixelColor(500, 400) == black;
        })) << s->Output()
            << s->Keep();
    if (std::getenv("QV_KEEP_SCREEN_SHOTS")) std::printf("%s\n", s1.Keep().c_str());
    teacher.Output();
    testfs::WriteFile(go2, "go");
    ASSERT_TRUE(teacher.WaitForLine("screen: annotate close")) << teacher.Output();
    // Close: the board goes, new screen blocks show again.
    EXPECT_TRUE(s1.WaitForLine("screen: board=[0-9]+ shown=0")) << s1.Output();
    pattern.Fill(QRect(500, 300, 100, 100), QColor(255, 255, 255));
    EXPECT_TRUE(s1.WaitForPicture([](const QImage& p) {
        return p.pixelColor(550, 350) == QColor(255, 255, 255);
    })) << s1.Output()
        << teacher.Output();
}

// Every record of the course file so far (none while it cannot be read).
std::vector<course::Record> ReadCourse(const std::filesystem::path& file) {
    std::vector<course::Record> records;
    CRawFile raw;
    if (!raw.Open(file, CRawFile::kGenericRead)) return records;
    course::CourseFileReader reader(raw);
    course::Record r;
    while (reader.Next(r) == course::ReadStatus::kRecord)
        records.push_back(r);
    return records;
}

// The teacher records his broadcast, pauses, his screen changes meanwhile, he resumes and
// stops. Replayed, the screen frames recorded from the resume on paint, by themselves, the
// whole changed screen (not only the blocks that changed while paused), as those of the start
// paint the whole first one.
TEST(ScreenRecording, ARecordingResumedMidBroadcastReplaysFromAWholePicture) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    REQUIRE_X_SERVER();
    const QRect area(0, 0, 1024, 768);
    const QRect changed(500, 300, 100, 100);
    const QColor white(255, 255, 255);
    xtest::PatternWindow pattern(area, "pattern");
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    const std::string display = xtest::Server()->Name();
    ScreenClient s1("s1", "p1", server.TcpPort(), {}, {{"DISPLAY", display}}, kExact);
    ASSERT_TRUE(s1.WaitForLine("state: .*Student One")) << s1.Output();
    const std::string steps =
        "file {home}/record\n"
        "answer-file {home}/lesson.kvc\n"
        "command 32790\n"
        "shown CRecordingDlg\n"
        "sleep 2000\n"
        "click CRecordingDlg Pause\n"
        "file {home}/resume\n"
        "click CRecordingDlg Pause\n"
        "sleep 3000\n"
        "command 32790\n";
    ScreenClient teacher("teacher", "tpw", server.TcpPort(), {{"screen-cast", "screen:1"}},
                         {{"DISPLAY", display}}, kExact, steps);
    ASSERT_TRUE(teacher.WaitForLine("screen: cast started")) << teacher.Output();
    ASSERT_TRUE(s1.WaitForPicture([&](const QImage& p) { return ShowsPattern(p, area); }))
        << s1.Output() << g_mismatch;
    testfs::WriteFile(teacher.Home() / "record", "go");
    ASSERT_TRUE(teacher.WaitForStep("step click CRecordingDlg Pause")) << teacher.Output();
    // Paused: the change goes out to the class (the student sees all of it) but not into the
    // file.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pattern.Fill(changed, white);
    ASSERT_TRUE(s1.WaitForPicture([&](const QImage& p) {
        return p.pixelColor(changed.topLeft()) == white &&
               p.pixelColor(changed.bottomRight()) == white;
    })) << s1.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    testfs::WriteFile(teacher.Home() / "resume", "go");
    const std::filesystem::path file = teacher.Home() / "lesson.kvc";
    std::vector<course::Record> records;
    ASSERT_TRUE(teacher.WaitUntil([&] {
        records = ReadCourse(file);
        return !records.empty() && records.back().header.type == course::kTagSCLK;
    })) << teacher.Output();

    // The recorded frames, and the pause: the longest silence between two of them.
    std::vector<const course::Record*> frames;
    for (const course::Record& r : records)
        if (r.header.type == course::kTagSCRN) frames.push_back(&r);
    ASSERT_GE(frames.size(), 2u) << "a frame at the start and one after the resume, at least"
                                 << teacher.Output();
    std::size_t resume = 1;
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (frames[i]->header.time - frames[i - 1]->header.time >
            frames[resume]->header.time - frames[resume - 1]->header.time)
            resume = i;
    ASSERT_GE(frames[resume]->header.time - frames[resume - 1]->header.time, 1000u)
        << "no frame recorded after the resume (" << frames.size() << " frames)";

    struct Part {
        const char* name;
        std::size_t from, to;
        bool changedShown;
    };
    for (const Part& part :
         {Part{"start", 0, resume, false}, Part{"resume", resume, frames.size(), true}}) {
        SCOPED_TRACE(part.name);
        // Drawn over a colour the pattern never has: a pixel left out shows.
        QImage picture(area.size(), QImage::Format_RGB32);
        picture.fill(QColor(255, 0, 255));
        QRect drawn;
        for (std::size_t i = part.from; i < part.to; ++i)
            drawn |= screen::DrawScreenFrame(picture, frames[i]->data);
        if (std::getenv("QV_KEEP_SCREEN_SHOTS")) {
            const std::string to =
                "/tmp/screen_e2e_" + std::to_string(::getpid()) + "_recorded_" + part.name + ".png";
            picture.save(QString::fromStdString(to));
            std::printf("recorded %s picture kept in %s\n", part.name, to.c_str());
        }
        EXPECT_EQ(drawn, area);
        long wrong = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const QRgb want = part.changedShown && changed.contains(x, y)
                                      ? white.rgb()
                                      : xtest::PatternWindow::PatternAt(x, y).rgb();
                if (picture.pixel(x, y) == want) continue;
                if (wrong++ == 0) first = QPoint(x, y);
            }
        EXPECT_EQ(wrong, 0) << "first at " << first.x() << "," << first.y();
    }
}

}  // namespace
