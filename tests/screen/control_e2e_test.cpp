// Real Quorvel programs through the loopback server, the teacher and the student each on an X
// server of his own: the teacher locks the student's computer with black (the cover is on the
// student's screen and his keyboard is taken) and unlocks it; tutors him (the teacher's screen
// page shows the student's screen, the teacher's clicks and keys reach a window there, a
// second tutor is refused, and stopping leaves nothing held down); shares a program window
// with him (the student's click reaches it); and the last teacher-side member leaving unlocks
// the student. The teacher's remote command runs a program of the program folder with its
// parameters in its work folder, and ends it.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "platform/ProcessList.h"
#include "screen_client_fixture.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"
#include "xserver_fixture.h"

// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Generous: with 30 copies of this test on two cores, the tutor's first picture of the
// student's 1600x1200 screen came after 5 to 25 s (all of them came).
constexpr int kWaitMs = 90000;
// Where the pictures are kept for a look after the test.
const std::filesystem::path kKeep =
    std::filesystem::path("/tmp") / ("control_e2e_" + std::to_string(::getpid()));

bool WaitUntil(const std::function<bool()>& done, int ms = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void Touch(const std::filesystem::path& file) {
    std::ofstream(file) << "go";
}

// The X server's whole screen as a picture.
QImage ScreenOf(Display* d) {
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage picture(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
    XDestroyImage(image);
    return picture;
}

// The share of black in the middle of the screen, where the student's main window stands.
double BlackShare(const QImage& picture) {
    if (picture.isNull()) return 0;
    const QRect middle(picture.width() / 4, picture.height() / 4, picture.width() / 2,
                       picture.height() / 2);
    int black = 0, all = 0;
    for (int y = middle.top(); y < middle.bottom(); y += 16)
        for (int x = middle.left(); x < middle.right(); x += 16, ++all)
            if ((picture.pixel(x, y) & 0xFFFFFF) == 0) ++black;
    return all ? static_cast<double>(black) / all : 0;
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
           std::abs(qBlue(a) - qBlue(b)) <= 24;
}

// Whether another client holds the keyboard of that server.
bool KeyboardTaken(Display* d) {
    const int r =
        XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (r == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    return r == AlreadyGrabbed || r == GrabFrozen;
}

// The input events that reached a window so far: "press x y", "release x y", "key c",
// "keyup c".
std::vector<std::string> Events(Display* d, Window w) {
    std::vector<std::string> got;
    XEvent e;
    XSync(d, False);
    while (XCheckWindowEvent(
        d, w, ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask, &e)) {
        if (e.type == ButtonPress || e.type == ButtonRelease) {
            got.push_back(std::string(e.type == ButtonPress ? "press " : "release ") +
                          std::to_string(e.xbutton.x) + " " + std::to_string(e.xbutton.y));
        } else {
            char text[8] = {};
            KeySym sym = 0;
            XLookupString(&e.xkey, text, sizeof text - 1, &sym, nullptr);
            got.push_back(std::string(e.type == KeyPress ? "key " : "keyup ") + text);
        }
    }
    return got;
}

bool Has(const std::vector<std::string>& events, const std::string& one) {
    return std::find(events.begin(), events.end(), one) != events.end();
}

bool NothingHeld(Display* d) {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    char keys[32] = {};
    XQueryKeymap(d, keys);
    for (char k : keys)
        if (k != 0) return false;
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) == 0;
}

TEST(StudentControl, LockTutorShareAndTheLastTeacherLeaving) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    // The teacher's X server with the program he shares, then the student's with a window the
    // tutor drives (well clear of the student's own main window in the middle).
    xtest::PrivateXServer teacherX(1024, 768);
    if (!teacherX.Running()) GTEST_SKIP() << "Xvfb cannot be started";
    xtest::PatternWindow program(QRect(120, 90, 400, 300), "Shared program");
    xtest::PrivateXServer studentX(1600, 1200);
    if (!studentX.Running()) GTEST_SKIP() << "Xvfb cannot be started";
    const QRect target(10, 10, 240, 200);
    xtest::PatternWindow desk(target, "Student window");
    ASSERT_TRUE(program.Dpy() && desk.Dpy());
    std::filesystem::create_directories(kKeep);
    testfs::TempDir dir;
    const auto go = [&](const char* name) { return (dir.Path() / name).string(); };
    // Before he shares a program the teacher waits until his own list shows the student's cast
    // for the tutor over ("waitnot Casting:"): that flag reaches him from the server on its own
    // way, after the student's "tutored 0", and no program is shared while another member casts.
    const std::string teacherScript = dir.Path() / "teacher.txt";
    std::ofstream(teacherScript) << "select Student One\n"
                                 << "command 32859\n"
                                 << "file " << go("unlock") << "\n"
                                 << "command 32840\n"
                                 << "file " << go("tutor") << "\n"
                                 << "select Student One\n"
                                 << "command 32837\n"
                                 << "mouse click 60 50\n"
                                 << "key ab\n"
                                 << "mouse press 100 120\n"
                                 << "keydown c\n"
                                 << "file " << go("stop") << "\n"
                                 << "command 32864\n"
                                 << "file " << go("share") << "\n"
                                 << "waitnot Casting:\n"
                                 << "command 32825\n"
                                 << "select Student One\n"
                                 << "command 32826\n"
                                 << "file " << go("unshare") << "\n"
                                 << "command 32826\n"
                                 << "file " << go("lock") << "\n"
                                 << "select Student One\n"
                                 << "command 32838\n";
    const std::string assistantScript = dir.Path() / "assistant.txt";
    std::ofstream(assistantScript) << "file " << go("second") << "\n"
                                   << "select Student One\n"
                                   << "command 32837\n";
    const std::string studentScript = dir.Path() / "student.txt";
    std::ofstream(studentScript) << "file " << go("share") << "\n"
                                 << "mouse click 60 80\n";

    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    const std::string studentDisplay = studentX.Name();
    const std::string teacherDisplay = teacherX.Name();
    // The student's windows are on his X server, so the cover and the input lock are real.
    ScreenClient student("s1", "p1", server.TcpPort(), {},
                         {{"DISPLAY", studentDisplay}, {"QT_QPA_PLATFORM", "xcb"}},
                         "[Format]\nImageCompressionStyle=0\n", testfs::ReadFile(studentScript));
    ASSERT_TRUE(student.WaitForNextMatch("state: .*Student One", kWaitMs)) << student.Output();
    ScreenClient assistant("assistant", "apw", server.TcpPort(), {}, {{"DISPLAY", teacherDisplay}},
                           "", testfs::ReadFile(assistantScript));
    ScreenClient teacher("teacher", "tpw", server.TcpPort(),
                         {{"screen-cast", "program:99:Shared program"}},
                         {{"DISPLAY", teacherDisplay}}, "", testfs::ReadFile(teacherScript));

    // Lock and black: the cover over the student's screen, his keyboard taken.
    ASSERT_TRUE(student.WaitForNextMatch("tools: locked 1 cover 1", kWaitMs)) << student.Output();
    QImage locked;
    EXPECT_TRUE(WaitUntil([&] {
        locked = ScreenOf(desk.Dpy());
        return BlackShare(locked) > 0.9;
    })) << BlackShare(locked);
    locked.save(QString::fromStdString((kKeep / "locked.png").string()));
    EXPECT_TRUE(KeyboardTaken(desk.Dpy()));
    Touch(go("unlock"));
    ASSERT_TRUE(student.WaitForNextMatch("tools: locked 0", kWaitMs)) << student.Output();
    QImage unlocked;
    EXPECT_TRUE(WaitUntil([&] {
        unlocked = ScreenOf(desk.Dpy());
        return BlackShare(unlocked) < 0.5 && !KeyboardTaken(desk.Dpy());
    }));
    unlocked.save(QString::fromStdString((kKeep / "unlocked.png").string()));

    // Remote tutoring: the teacher's screen page shows the student's screen.
    desk.Redraw();
    desk.Focus();
    Events(desk.Dpy(), desk.Id());
    Touch(go("tutor"));
    ASSERT_TRUE(student.WaitForNextMatch("control: tutored 1", kWaitMs)) << student.Output();
    ASSERT_TRUE(teacher.WaitForNextMatch("control: tutor answer 1", kWaitMs)) << teacher.Output();
    ASSERT_TRUE(teacher.WaitForNextMatch("screen: page=10 size=1600x1200", kWaitMs))
        << teacher.Output();
    desk.Redraw();
    QImage seen;
    EXPECT_TRUE(WaitUntil([&] {
        seen = QImage(QString::fromStdString((teacher.ShotDir() / "picture.png").string()));
        if (seen.size() != QSize(1600, 1200)) return false;
        for (QPoint at : {QPoint(30, 30), QPoint(150, 100), QPoint(200, 170)})
            if (!Near(seen.pixel(target.topLeft() + at),
                      xtest::PatternWindow::PatternAt(at.x(), at.y()).rgb()))
                return false;
        return true;
    })) << teacher.Output();
    seen.save(QString::fromStdString((kKeep / "tutor_picture.png").string()));
    std::filesystem::copy_file(teacher.ShotDir() / "page.png", kKeep / "tutor_page.png",
                               std::filesystem::copy_options::overwrite_existing);
    // His click and keys reach the window on the student's screen; the held ones are seen held.
    std::vector<std::string> events;
    EXPECT_TRUE(WaitUntil([&] {
        for (const std::string& e : Events(desk.Dpy(), desk.Id()))
            events.push_back(e);
        return Has(events, "press 50 40") && Has(events, "key a") && Has(events, "key b") &&
               Has(events, "press 90 110") && Has(events, "key c");
    })) << testing::PrintToString(events)
        << teacher.Output();
    EXPECT_FALSE(NothingHeld(desk.Dpy()));
    // A second tutor is refused while the first one tutors.
    Touch(go("second"));
    EXPECT_TRUE(assistant.WaitForNextMatch("control: tutor answer 255", kWaitMs))
        << assistant.Output();
    // The stop leaves nothing held down on the student's computer.
    Touch(go("stop"));
    ASSERT_TRUE(student.WaitForNextMatch("control: tutored 0", kWaitMs)) << student.Output();
    EXPECT_TRUE(WaitUntil([&] { return NothingHeld(desk.Dpy()); }));

    // Program sharing: the student's click on the teacher's shared window reaches it.
    program.Focus();
    Events(program.Dpy(), program.Id());
    Touch(go("share"));
    ASSERT_TRUE(student.WaitForNextMatch("control: shared 1", kWaitMs)) << student.Output();
    std::vector<std::string> shared;
    EXPECT_TRUE(WaitUntil([&] {
        program.Focus();
        for (const std::string& e : Events(program.Dpy(), program.Id()))
            shared.push_back(e);
        return Has(shared, "press 60 80") && Has(shared, "release 60 80");
    })) << testing::PrintToString(shared)
        << student.Output();
    Touch(go("unshare"));
    EXPECT_TRUE(student.WaitForNextMatch("control: shared 0", kWaitMs)) << student.Output();

    // Locked again; the teacher side leaves: the student's computer is his again.
    Touch(go("lock"));
    ASSERT_TRUE(student.WaitForNextMatch("tools: locked 1 cover 0", kWaitMs)) << student.Output();
    EXPECT_TRUE(WaitUntil([&] { return KeyboardTaken(desk.Dpy()); }));
    assistant.Stop();
    teacher.Stop();
    EXPECT_TRUE(WaitUntil([&] { return !KeyboardTaken(desk.Dpy()); })) << student.Output();
}

// The teacher's remote command names a program of the student's program folder ("%s...") with
// its parameters and the program folder as work folder; it runs there and the kill ends it.
TEST(StudentControl, RemoteCommandRunsFromTheProgramFolderAndEnds) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    testfs::TempDir dir;
    // The student's program folder: the real one's contents, and one program more.
    // The source tree's resources (CTest names the tree; else the build is taken to lie in it).
    const char* source = std::getenv("QV_SOURCE_DIR");
    const auto resources =
        (source ? std::filesystem::path(source)
                : srvtest::ClientBinary().parent_path().parent_path().parent_path()) /
        "resources";
    ASSERT_TRUE(std::filesystem::is_directory(resources));
    const auto folder = dir.Path() / "resources";
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(resources))
        std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
    const std::string name = "QvCtlE2e" + std::to_string(::getpid());
    std::filesystem::copy_file("/bin/sleep", folder / name);
    std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    const auto killWhen = dir.Path() / "kill";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    ScreenClient student("s1", "p1", server.TcpPort(), {},
                         {{"QV_SOURCE_DIR", dir.Path().string()}});
    ASSERT_TRUE(student.WaitForNextMatch("state: .*Student One", kWaitMs)) << student.Output();
    ScreenClient teacher("teacher", "tpw", server.TcpPort(),
                         {{"remote-command", "%s" + name + "|97|%s"},
                          {"remote-kill-when", killWhen.string()},
                          {"remote-unlock-when", "/nonexistent"}},
                         {});
    // The new program's name shows a moment before its arguments do (the kernel names the
    // process, then lays out its arguments): wait for both.
    ProcessEntry running;
    std::string args;
    ASSERT_TRUE(WaitUntil([&] {
        for (const ProcessEntry& e : ListProcesses())
            if (e.name == name) running = e;
        if (running.pid <= 0) return false;
        std::ifstream cmdline("/proc/" + std::to_string(running.pid) + "/cmdline");
        args.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
        return !args.empty();
    })) << teacher.Output()
        << student.Output();
    std::error_code ec;
    const auto cwd =
        std::filesystem::read_symlink("/proc/" + std::to_string(running.pid) + "/cwd", ec);
    EXPECT_EQ(std::filesystem::weakly_canonical(cwd), std::filesystem::weakly_canonical(folder));
    EXPECT_NE(args.find(std::string("97")), std::string::npos);
    Touch(killWhen);
    EXPECT_TRUE(WaitUntil([&] {
        for (const ProcessEntry& e : ListProcesses())
            if (e.name == name) return false;
        return true;
    }));
}

// The assistant tutors the student and his program is killed: the student is no longer tutored
// (his screen no longer cast), so the teacher's broadcast that follows reaches him and his
// screen page shows the teacher's screen.
TEST(StudentControl, TheTutorGoneTheStudentSeesTheTeachersBroadcast) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    xtest::PrivateXServer teacherX(1024, 768);
    if (!teacherX.Running()) GTEST_SKIP() << "Xvfb cannot be started";
    const QRect shown(40, 40, 400, 300);
    xtest::PatternWindow desk(shown, "Teacher desk");
    xtest::PrivateXServer studentX(1024, 768);
    if (!studentX.Running()) GTEST_SKIP() << "Xvfb cannot be started";
    ASSERT_TRUE(desk.Dpy());
    std::filesystem::create_directories(kKeep);
    testfs::TempDir dir;
    const auto go = [&](const char* name) { return (dir.Path() / name).string(); };
    const std::string teacherSteps = "file " + go("cast") + "\ncommand 32854\n";
    const std::string assistantSteps = "select Student One\ncommand 32837\n";

    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    ScreenClient student("s1", "p1", server.TcpPort(), {},
                         {{"DISPLAY", studentX.Name()}, {"QT_QPA_PLATFORM", "xcb"}},
                         "[Format]\nImageCompressionStyle=0\n");
    ASSERT_TRUE(student.WaitForNextMatch("state: .*Student One", kWaitMs)) << student.Output();
    const std::string teacherDisplay = teacherX.Name();
    ScreenClient teacher("teacher", "tpw", server.TcpPort(), {}, {{"DISPLAY", teacherDisplay}}, "",
                         teacherSteps);
    ASSERT_TRUE(teacher.WaitForNextMatch("state: ", kWaitMs)) << teacher.Output();
    ScreenClient assistant("assistant", "apw", server.TcpPort(), {}, {{"DISPLAY", teacherDisplay}},
                           "", assistantSteps);
    ASSERT_TRUE(student.WaitForNextMatch("control: tutored 1", kWaitMs))
        << student.Output() << assistant.Output();
    ASSERT_TRUE(assistant.WaitForNextMatch("control: tutor answer 1", kWaitMs))
        << assistant.Output();

    // The tutor's program is killed: the server tells the student he left, and the student's
    // screen is cast no more (nobody is listed casting).
    ASSERT_TRUE(student.WaitForNextMatch("Casting: Student One", kWaitMs)) << student.Output();
    assistant.Kill();
    ASSERT_TRUE(student.WaitForNextMatch(
        "Members: Student One, Teacher T [|] In charge: Teacher T$", kWaitMs))
        << student.Output();

    // The teacher's broadcast now reaches the student: his screen page shows the teacher's
    // screen (the pattern window on it).
    desk.Redraw();
    Touch(go("cast"));
    QImage seen;
    EXPECT_TRUE(WaitUntil([&] {
        seen = QImage(QString::fromStdString((student.ShotDir() / "picture.png").string()));
        if (seen.size() != QSize(1024, 768)) return false;
        for (QPoint at : {QPoint(30, 30), QPoint(150, 100), QPoint(300, 250)})
            if (!Near(seen.pixel(shown.topLeft() + at),
                      xtest::PatternWindow::PatternAt(at.x(), at.y()).rgb()))
                return false;
        return true;
    })) << student.Output()
        << teacher.Output();
    seen.save(QString::fromStdString((kKeep / "after_tutor_broadcast.png").string()));
    std::filesystem::copy_file(student.ShotDir() / "page.png",
                               kKeep / "after_tutor_broadcast_page.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::printf("pictures kept in %s\n", kKeep.c_str());
}

}  // namespace
