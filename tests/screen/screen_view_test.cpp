// The screen window: fitting keeps the aspect, clicks map back to the cast area, the back
// buffer follows the caster's area, the pointer is not drawn while controlling, and input
// goes out only while controlling. The injection rules at the caster, with a recording
// injector: only inside the shared window below its title bar and while it is in front, each
// press and release once, held keys and buttons let go when control ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <vector>

#include "bytes_fixture.h"
#include "qt_spin.h"
#include "screen/CScreenWnd.h"
#include "screen/RemoteInput.h"
#include "screen/ScreenMessages.h"
#include "screen/ScreenViewMath.h"

using namespace screen;

namespace {

using Bytes = std::vector<BYTE>;

Bytes FrameOf(int w, int h, QRgb colour) {
    Bytes b;
    const auto u16 = [&b](unsigned v) { testbytes::PutU16(b, v); };
    const auto u32 = [&b](DWORD v) { testbytes::PutU32(b, v); };
    b.push_back(0);
    for (DWORD v : {40u, static_cast<DWORD>(w), static_cast<DWORD>(h)})
        u32(v);
    u16(1);
    u16(24);
    for (int i = 0; i < 6; ++i)
        u32(0);
    b.push_back(1);
    u16(0);
    u16(0);
    u16(4);
    u16(4);
    const int stride = DibBytesPerLine(4, 24);
    u32(static_cast<DWORD>(stride * 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            b.push_back(static_cast<BYTE>(qBlue(colour)));
            b.push_back(static_cast<BYTE>(qGreen(colour)));
            b.push_back(static_cast<BYTE>(qRed(colour)));
        }
        for (int p = 12; p < stride; ++p)
            b.push_back(0);
    }
    return b;
}

void Click(QWidget* w, QPoint at) {
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        QCoreApplication::sendEvent(w, &e);
    }
}

void Type(QWidget* w, int key) {
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(t, key, {});
        QCoreApplication::sendEvent(w, &e);
    }
}

TEST(ScreenViewMath, FitKeepsTheAspectAndClicksMapBack) {
    const QRect f = FitRectToAspect(1024, 768, QRect(0, 0, 800, 800));
    EXPECT_EQ(f, QRect(QPoint(0, 100), QPoint(799, 699)));
    EXPECT_EQ(FittedToRemote(QPoint(400, 400), f, QSize(1024, 768)), QPoint(512, 384));
    // Fits as it is: centred.
    EXPECT_EQ(FitRectToAspect(400, 300, QRect(0, 0, 800, 800)), QRect(200, 250, 400, 300));
    // Wider area: the height fills.
    EXPECT_EQ(FitRectToAspect(1000, 1000, QRect(0, 0, 800, 400)), QRect(200, 0, 400, 400));
}

TEST(ScreenWindow, BackBufferFollowsTheCastAreaAndInputGoesOutOnlyWhileControlling) {
    CScreenWnd wnd(nullptr, QSize(1280, 1024));
    wnd.resize(800 + wnd.frameWidth() * 2, 800 + wnd.frameWidth() * 2);
    wnd.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wnd.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wnd.show();
    EXPECT_EQ(wnd.RemoteSize(), QSize(1280, 1024));
    wnd.OnScreenData(FrameOf(1024, 768, qRgb(9, 8, 7)));
    ASSERT_TRUE(wnd.WaitForFrames(5000));
    EXPECT_EQ(wnd.RemoteSize(), QSize(1024, 768));
    EXPECT_EQ(wnd.Picture().size(), QSize(1024, 768));
    EXPECT_EQ(wnd.Picture().pixel(0, 0), qRgb(9, 8, 7));

    std::vector<std::pair<BYTE, WireMsg>> sent;
    wnd.SetInputSink([&](BYTE kind, const WireMsg& m) { sent.emplace_back(kind, m); });
    wnd.ToggleFitToWindow();
    ASSERT_EQ(wnd.viewport()->size(), QSize(800, 800));
    Click(wnd.viewport(), QPoint(400, 400));
    EXPECT_TRUE(sent.empty()) << "not controlling";

    wnd.WatchUser(11);
    EXPECT_TRUE(wnd.Controlling());
    Click(wnd.viewport(), QPoint(400, 400));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, kInputMouse);
    EXPECT_EQ(sent[0].second.message, kWmLButtonDown);
    EXPECT_EQ(LParamX(sent[0].second.lParam), 512);
    EXPECT_EQ(LParamY(sent[0].second.lParam), 384);
    EXPECT_EQ(sent[1].second.message, kWmLButtonUp);
    sent.clear();
    Type(&wnd, Qt::Key_A);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, kInputKey);
    EXPECT_EQ(sent[0].second.message, kWmKeyDown);
    EXPECT_EQ(sent[0].second.wParam, 0x41u);
    EXPECT_EQ(sent[1].second.message, kWmKeyUp);

    // The caster's pointer is not drawn while controlling.
    wnd.OnCursorData(BuildCursorBody(10, 20));
    EXPECT_EQ(wnd.CursorPosition(), QPoint(-1, -1));
    wnd.Reset();
    wnd.OnCursorData(BuildCursorBody(10, 20));
    EXPECT_EQ(wnd.CursorPosition(), QPoint(10, 20));
    // Short cursor bodies are dropped.
    wnd.OnCursorData(std::span<const BYTE>(BuildCursorBody(30, 30)).first(28));
    EXPECT_EQ(wnd.CursorPosition(), QPoint(10, 20));
    sent.clear();
    Click(wnd.viewport(), QPoint(400, 400));
    EXPECT_TRUE(sent.empty());
}

// Records what would be injected.
class RecordingInjector : public InputInjector {
  public:
    void MoveTo(int x, int y) override {
        events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void Button(int b, bool down) override {
        events.push_back((down ? "press " : "release ") + std::to_string(b));
    }
    void Key(BYTE vk, bool down) override {
        events.push_back((down ? "key down " : "key up ") + std::to_string(vk));
    }
    std::vector<std::string> events;
};

Bytes Mouse(DWORD message, int x, int y) {
    WireMsg m;
    m.message = message;
    m.lParam = MakeLParam(x, y);
    return BuildInputBody(kInputMouse, m);
}
Bytes Key(DWORD message, BYTE vk) {
    WireMsg m;
    m.message = message;
    m.wParam = vk;
    return BuildInputBody(kInputKey, m);
}

TEST(RemoteInput, InjectionRules) {
    RecordingInjector injector;
    RemoteInputApplier applier(injector);
    RemoteInputApplier::Context shared;
    shared.window = QRect(100, 50, 400, 300);
    shared.windowInFront = true;
    struct Case {
        const char* name;
        Bytes body;
        std::vector<std::string> expect;
    };
    const std::vector<Case> cases = {
        {"move inside", Mouse(kWmMouseMove, 20, 40), {"move 120,90"}},
        {"click in the title bar", Mouse(kWmLButtonDown, 20, 10), {}},
        {"left press", Mouse(kWmLButtonDown, 20, 40), {"move 120,90", "press 1"}},
        {"left release", Mouse(kWmLButtonUp, 20, 40), {"move 120,90", "release 1"}},
        {"left double click is one press",
         Mouse(kWmLButtonDblClk, 20, 40),
         {"move 120,90", "press 1"}},
        {"its release", Mouse(kWmLButtonUp, 20, 40), {"move 120,90", "release 1"}},
        {"middle press", Mouse(kWmMButtonDown, 30, 40), {"move 130,90", "press 2"}},
        {"middle release", Mouse(kWmMButtonUp, 30, 40), {"move 130,90", "release 2"}},
        {"right double click", Mouse(kWmRButtonDblClk, 30, 40), {"move 130,90", "press 3"}},
        {"right release", Mouse(kWmRButtonUp, 30, 40), {"move 130,90", "release 3"}},
        {"a second release is not sent", Mouse(kWmRButtonUp, 30, 40), {"move 130,90"}},
        {"key down", Key(kWmKeyDown, 0x41), {"key down 65"}},
        {"key up", Key(kWmKeyUp, 0x41), {"key up 65"}},
        {"short body", Bytes(28, 0), {}},
    };
    for (const Case& c : cases) {
        injector.events.clear();
        applier.Apply(c.body, shared);
        EXPECT_EQ(injector.events, c.expect) << c.name;
    }
    // Not in front: nothing.
    RemoteInputApplier::Context behind = shared;
    behind.windowInFront = false;
    injector.events.clear();
    EXPECT_FALSE(applier.Apply(Key(kWmKeyDown, 0x42), behind));
    EXPECT_TRUE(injector.events.empty());
    // One viewer: screen coordinates, no window test.
    RemoteInputApplier::Context single;
    single.singleViewer = true;
    injector.events.clear();
    applier.Apply(Mouse(kWmLButtonDown, 5, 5), single);
    applier.Apply(Key(kWmKeyDown, 0x10), single);
    EXPECT_EQ(injector.events, (std::vector<std::string>{"move 5,5", "press 1", "key down 16"}));
    // Control ends: what is held is let go.
    injector.events.clear();
    applier.ReleaseAll();
    EXPECT_EQ(injector.events, (std::vector<std::string>{"key up 16", "release 1"}));
}

}  // namespace
