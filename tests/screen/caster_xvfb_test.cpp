// The caster on a real X server: the first capture is the whole area, a 100 x 100 change
// comes back as blocks that cover it and little else, a shared window is cast only while it
// is in front and the pointer is sent relative to it; the running caster sends frames and
// pointer positions that a viewer draws exactly, and Stop returns at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ByteOrder.h"
#include "screen/CScreenCaster.h"
#include "screen/CSelectProgramDlg.h"
#include "screen/RemoteInput.h"
#include "screen/ScreenFrameDecoder.h"
#include "screen/ScreenMessages.h"
#include "screen/X11Desktop.h"
#include "xserver_fixture.h"

// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace screen;

namespace {

using Bytes = std::vector<BYTE>;

// Keeps what the caster sends.
class RecordingTransport : public ScreenTransport {
  public:
    DWORD MyId() const override { return 7; }
    bool MediaByUdp() const override { return true; }
    int SendUdp(DWORD, UINT, std::span<const BYTE> m, int) override {
        std::lock_guard<std::mutex> g(lock);
        sent.emplace_back(m.begin(), m.end());
        return static_cast<int>(m.size());
    }
    bool LinkConnected(int) const override { return false; }
    bool ConnectLink(int, DWORD, UINT) override { return false; }
    int SendOnLink(int, std::span<const BYTE>, int) override { return 0; }
    void CloseLinks() override {}
    bool RelayToMulticast() const override { return false; }
    void SendMulticast(std::span<const BYTE>) override {}
    void Record(DWORD tag, std::span<const BYTE> body) override {
        std::lock_guard<std::mutex> g(lock);
        records.push_back({tag, Bytes(body.begin(), body.end())});
    }
    std::vector<Bytes> Sent() {
        std::lock_guard<std::mutex> g(lock);
        return sent;
    }
    std::mutex lock;
    std::vector<Bytes> sent;
    std::vector<std::pair<DWORD, Bytes>> records;
};

// The frame's blocks point into body, which must outlive the view.
FrameView Parse(const Bytes& body) {
    auto f = ParseScreenFrame(body);
    EXPECT_TRUE(f);
    return f ? *f : FrameView{};
}

class CasterXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!xtest::Server()->Running()) GTEST_SKIP() << "Xvfb cannot be started";
        desktop = X11Desktop::Open();
        ASSERT_TRUE(desktop);
        source = std::make_unique<DesktopScreenSource>(*desktop);
    }
    std::unique_ptr<X11Desktop> desktop;
    std::unique_ptr<DesktopScreenSource> source;
    RecordingTransport transport;
};

TEST_F(CasterXvfb, FirstCaptureFullThenOnlyTheChange) {
    EXPECT_TRUE(desktop->UsesSharedMemory());
    xtest::PatternWindow pattern(QRect(0, 0, 1024, 768), "pattern");
    CScreenCaster caster(*source, transport);
    caster.StartGetScreen();
    Bytes out(8 << 20);
    std::size_t n = caster.CaptureFrame(out, FALSE);
    ASSERT_GT(n, 0u);
    Bytes body(out.begin(), out.begin() + n);
    FrameView f = Parse(body);
    EXPECT_EQ(f.Width(), 1024);
    EXPECT_EQ(f.Height(), 768);
    long long covered = 0;
    for (const FrameBlock& b : f.blocks)
        covered += static_cast<long long>(b.width) * b.height;
    EXPECT_EQ(covered, 1024LL * 768) << "the first capture is the whole area";
    QImage picture(1024 + 50, 768 + 50, QImage::Format_RGB32);
    picture.fill(Qt::black);
    DrawScreenFrame(picture, f);
    for (QPoint p : {QPoint(5, 5), QPoint(500, 300), QPoint(1023, 767)})
        EXPECT_EQ(picture.pixelColor(p), xtest::PatternWindow::PatternAt(p.x(), p.y())) << p.x();

    EXPECT_EQ(caster.CaptureFrame(out, FALSE), 0u) << "nothing changed";

    pattern.Fill(QRect(300, 200, 100, 100), QColor(255, 255, 255));
    n = caster.CaptureFrame(out, FALSE);
    ASSERT_GT(n, 0u);
    body.assign(out.begin(), out.begin() + n);
    f = Parse(body);
    QRect united;
    long long area = 0;
    for (const FrameBlock& b : f.blocks) {
        united |= QRect(b.x, b.y, b.width, b.height);
        area += static_cast<long long>(b.width) * b.height;
    }
    EXPECT_TRUE(united.contains(QRect(300, 200, 100, 100)));
    // 100 x 100 touches at most 4 x 4 tiles of 32.
    EXPECT_LE(area, 128LL * 128);
    DrawScreenFrame(picture, f);
    EXPECT_EQ(picture.pixelColor(350, 250), QColor(255, 255, 255));
    EXPECT_EQ(picture.pixelColor(299, 250), xtest::PatternWindow::PatternAt(299, 250));
}

// A shared program's window is moved and sized where it is asked; the desktop itself stays.
TEST_F(CasterXvfb, AWindowIsPlacedWhereAskedTheDesktopNever) {
    xtest::PatternWindow shared(QRect(100, 80, 300, 200), "shared program");
    desktop->Place(shared.Id(), QRect(40, 60, 500, 400));
    EXPECT_EQ(desktop->WindowRect(shared.Id()), QRect(40, 60, 500, 400));
    const unsigned long root = DefaultRootWindow(shared.Dpy());
    desktop->Place(root, QRect(40, 60, 500, 400));
    EXPECT_EQ(desktop->WindowRect(root), QRect(0, 0, 1024, 768));
}

// The program list shows the visible titled top-level windows, not hidden or untitled ones and
// not the program's own; "Share" needs a chosen row; a double click shares that row's window.
TEST_F(CasterXvfb, TheProgramListShowsTitledVisibleWindowsOnly) {
    xtest::PatternWindow editor(QRect(10, 10, 200, 100), "Editor");
    xtest::PatternWindow own(QRect(20, 20, 200, 100), "Quorvel");
    xtest::PatternWindow untitled(QRect(30, 30, 200, 100), "");
    Display* d = editor.Dpy();
    const Window hidden = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 40, 50, 50, 0, 0, 0);
    XStoreName(d, hidden, "Hidden");
    XSync(d, False);
    CSelectProgramDlg dialog(desktop->TopLevelWindows(own.Id()));
    QStringList titles;
    for (int i = 0; i < dialog.List()->count(); ++i)
        titles << dialog.List()->item(i)->text();
    EXPECT_TRUE(titles.contains("Editor")) << titles.join(",").toStdString();
    EXPECT_FALSE(titles.contains("Quorvel"));
    EXPECT_FALSE(titles.contains("Hidden"));
    EXPECT_FALSE(titles.contains(""));
    // Nothing chosen: the dialog stays open with no result.
    dialog.show();
    dialog.List()->clearSelection();
    dialog.OnOK();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Result(), 0u);
    const QList<QListWidgetItem*> found = dialog.List()->findItems("Editor", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QWidget* rows = dialog.List()->viewport();
    const QPoint at = dialog.List()->visualItemRect(found.front()).center();
    for (const QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
        QMouseEvent e(type, QPointF(at), rows->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(rows, &e);
    }
    EXPECT_EQ(dialog.Result(), editor.Id());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    XDestroyWindow(d, hidden);
    XSync(d, False);
}

TEST_F(CasterXvfb, SharedWindowOnlyWhileInFrontAndPointerRelative) {
    xtest::PatternWindow back(QRect(0, 0, 1024, 768), "back");
    xtest::PatternWindow shared(QRect(100, 80, 300, 200), "shared program");
    CScreenCaster caster(*source, transport);
    caster.SetArea(CScreenCaster::kAreaWindow, shared.Id());
    caster.StartGetScreen();
    Bytes out(4 << 20);
    back.Focus();
    EXPECT_EQ(caster.CaptureFrame(out, FALSE), 0u) << "another window is in front";
    shared.Focus();
    shared.Redraw();  // raised again: nobody else repaints what the other window covered
    const std::size_t n = caster.CaptureFrame(out, FALSE);
    ASSERT_GT(n, 0u);
    const Bytes body(out.begin(), out.begin() + n);
    const FrameView f = Parse(body);
    EXPECT_EQ(f.Width(), 300);
    EXPECT_EQ(f.Height(), 200);
    QImage picture(350, 250, QImage::Format_RGB32);
    DrawScreenFrame(picture, f);
    EXPECT_EQ(picture.pixelColor(45, 45), xtest::PatternWindow::PatternAt(45, 45));

    // The running caster: the pointer over the window goes out relative to it.
    XTestFakeMotionEvent(shared.Dpy(), -1, 150, 100, CurrentTime);
    XSync(shared.Dpy(), False);
    CScreenCaster::StartParams p;
    p.intervalMs = 40;
    p.areaMode = CScreenCaster::kAreaWindow;
    p.window = shared.Id();
    ASSERT_TRUE(caster.Start(p));
    bool cursorSeen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cursorSeen && std::chrono::steady_clock::now() < end) {
        for (const Bytes& m : transport.Sent()) {
            if (m.size() != kRelayHeaderSize + kInputBodyBytes ||
                GetU32(m.data() + 12) != kCursorWord)
                continue;
            const auto in = ParseInputBody(std::span<const BYTE>(m).subspan(kRelayHeaderSize));
            ASSERT_TRUE(in);
            EXPECT_EQ(LParamX(in->msg.lParam), 50);
            EXPECT_EQ(LParamY(in->msg.lParam), 20);
            cursorSeen = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto before = std::chrono::steady_clock::now();
    caster.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_TRUE(cursorSeen);
}

TEST_F(CasterXvfb, RunningCasterSendsFramesBlockByBlockAndRecordsThem) {
    xtest::PatternWindow pattern(QRect(0, 0, 1024, 768), "pattern");
    CScreenCaster caster(*source, transport);
    CScreenCaster::StartParams p;
    p.intervalMs = 30;
    p.quality = 80;
    ASSERT_TRUE(caster.Start(p));
    EXPECT_EQ(caster.Quality(), 65) << "compressed style caps the quality";
    EXPECT_GE(caster.SlotBytes(), 1024u * 768 * 4) << "a slot holds a raw frame of the screen";
    QImage picture(1074, 818, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool whole = false;
    while (!whole && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QRect drawn;
        for (const Bytes& m : transport.Sent()) {
            if (GetU32(m.data() + 12) != kFrameWord) continue;
            const auto body = std::span<const BYTE>(m).subspan(kRelayHeaderSize);
            const auto f = ParseScreenFrame(body);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->blocks.size(), 1u) << "block by block";
            drawn |= DrawScreenFrame(picture, *f);
        }
        whole = drawn == QRect(0, 0, 1024, 768);
    }
    caster.Stop();
    EXPECT_TRUE(whole);
    for (int y = 0; y < 768; y += 97)
        for (int x = 0; x < 1024; x += 89)
            ASSERT_EQ(picture.pixelColor(x, y), xtest::PatternWindow::PatternAt(x, y))
                << x << "," << y;
    std::lock_guard<std::mutex> g(transport.lock);
    bool frameRecorded = false, cursorRecorded = false;
    for (const auto& [tag, body] : transport.records) {
        frameRecorded = frameRecorded || (tag == kRecordFrame && ParseScreenFrame(body));
        cursorRecorded = cursorRecorded || (tag == kRecordCursor && body.size() == kInputBodyBytes);
    }
    EXPECT_TRUE(frameRecorded);
    EXPECT_TRUE(cursorRecorded);
}

// XTest injection as a test window sees it: absolute motion, each press and release of every
// button, a key down and up.
TEST_F(CasterXvfb, InjectedInputReachesTheWindow) {
    xtest::PatternWindow target(QRect(50, 50, 400, 300), "target");
    target.Focus();
    auto injector = OpenXTestInjector();
    ASSERT_TRUE(injector);
    Display* d = target.Dpy();
    XSync(d, False);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
    injector->MoveTo(150, 120);
    for (int b : {1, 2, 3}) {
        injector->Button(b, true);
        injector->Button(b, false);
    }
    injector->Key(0x41, true);
    injector->Key(0x41, false);
    std::vector<std::string> seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.size() < 8 && std::chrono::steady_clock::now() < end) {
        if (!XPending(d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ButtonPress || e.type == ButtonRelease) {
            seen.push_back((e.type == ButtonPress ? "press " : "release ") +
                           std::to_string(e.xbutton.button) + " at " + std::to_string(e.xbutton.x) +
                           "," + std::to_string(e.xbutton.y));
        } else if (e.type == KeyPress || e.type == KeyRelease) {
            const KeySym sym = XLookupKeysym(&e.xkey, 0);
            seen.push_back(std::string(e.type == KeyPress ? "key down " : "key up ") +
                           (sym == XK_a ? "a" : "?"));
        }
    }
    const std::vector<std::string> expect = {
        "press 1 at 100,70", "release 1 at 100,70", "press 2 at 100,70", "release 2 at 100,70",
        "press 3 at 100,70", "release 3 at 100,70", "key down a",        "key up a"};
    EXPECT_EQ(seen, expect);
}

}  // namespace

namespace {

int g_errorsSeen = 0;

int CountError(Display*, XErrorEvent*) {
    ++g_errorsSeen;
    return 0;
}

}  // namespace

// The desktop drops the errors of windows that went away on its own connection only: an error
// of any other connection still reaches the handler that was there before.
TEST(DesktopErrors, OnlyTheDesktopsOwnWindowErrorsAreDropped) {
    REQUIRE_X_SERVER();
    const XErrorHandler before = XSetErrorHandler(&CountError);
    {
        std::unique_ptr<X11Desktop> desktop = X11Desktop::Open();
        ASSERT_TRUE(desktop);
        constexpr unsigned long kNoSuchWindow = 0x3FFFFF;
        EXPECT_TRUE(desktop->WindowRect(kNoSuchWindow).isEmpty());
        EXPECT_EQ(g_errorsSeen, 0);
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        XMapWindow(other, kNoSuchWindow);
        XSync(other, False);
        EXPECT_EQ(g_errorsSeen, 1);
        XCloseDisplay(other);
    }
    XSetErrorHandler(before);
}
