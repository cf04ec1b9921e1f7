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

#include <X11/keysym.h>

#include "bytes_fixture.h"
#include "qt_spin.h"
#include "screen/CScreenWnd.h"
#include "screen/RemoteInput.h"
#include "screen/ScreenMessages.h"
#include "screen/ScreenViewMath.h"
#include "screen/VirtualKeys.h"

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

// A cast area smaller than the pane is drawn 1:1 at the origin, the rest of the pane black:
// the frame's 4 x 4 block stays 4 x 4 on the screen (stretched to the pane, 480 x 360 into
// 800 x 600, it would take 6 x 6). Fitting keeps the area at its size too (it fits), centred.
TEST(ScreenWindow, ASmallCastAreaIsDrawnAtItsOwnSize) {
    CScreenWnd wnd(nullptr, QSize(1280, 1024));
    wnd.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wnd.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wnd.resize(800 + wnd.frameWidth() * 2, 600 + wnd.frameWidth() * 2);
    wnd.show();
    const QRgb grey = qRgb(128, 128, 128);
    const QRgb black = qRgb(0, 0, 0);
    wnd.OnScreenData(FrameOf(480, 360, grey));
    ASSERT_TRUE(wnd.WaitForFrames(5000));
    ASSERT_EQ(wnd.RemoteSize(), QSize(480, 360));
    QCoreApplication::processEvents();
    ASSERT_EQ(wnd.viewport()->size(), QSize(800, 600));
    const QImage shown = wnd.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), grey);
    EXPECT_EQ(shown.pixel(3, 3), grey);
    EXPECT_EQ(shown.pixel(4, 1), black) << "stretched to the pane's width";
    EXPECT_EQ(shown.pixel(1, 4), black) << "stretched to the pane's height";
    // A repaint of a part only (as after a frame) draws that part 1:1 as well.
    const QImage part = wnd.viewport()->grab(QRect(2, 2, 100, 100)).toImage();
    EXPECT_EQ(part.pixel(1, 1), grey);
    EXPECT_EQ(part.pixel(2, 1), black);
    EXPECT_EQ(part.pixel(1, 2), black);
    wnd.ToggleFitToWindow();
    const QImage fitted = wnd.viewport()->grab().toImage();
    EXPECT_EQ(fitted.pixel(160, 120), grey);
    EXPECT_EQ(fitted.pixel(163, 123), grey);
    EXPECT_EQ(fitted.pixel(164, 123), black);
    EXPECT_EQ(fitted.pixel(159, 120), black);
}

// The key map both ways: the key the viewer types (as the window gets it) becomes this code,
// and the caster injects the code as this X key symbol.
TEST(RemoteKeys, EachKeyGroupAndEachModifierSide) {
    struct Row {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        unsigned long typedSym;  // the X key symbol of the key as typed (0: none given)
        BYTE vk;                 // 0: not sent
        unsigned long injected;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
    const std::vector<Row> rows = {
        {"letter", Qt::Key_Q, none, XK_q, 'Q', XK_q},
        {"digit", Qt::Key_7, none, XK_7, '7', XK_7},
        {"shifted digit", Qt::Key_Exclam, Qt::ShiftModifier, XK_exclam, '1', XK_1},
        {"shifted punctuation", Qt::Key_Question, Qt::ShiftModifier, XK_question, 0xBF, XK_slash},
        {"punctuation", Qt::Key_BracketLeft, none, XK_bracketleft, 0xDB, XK_bracketleft},
        {"F1", Qt::Key_F1, none, XK_F1, 0x70, XK_F1},
        {"F12", Qt::Key_F12, none, XK_F12, 0x7B, XK_F12},
        {"F13", Qt::Key_F13, none, XK_F13, 0x7C, XK_F13},
        {"F24", Qt::Key_F24, none, XK_F24, 0x87, XK_F24},
        {"keypad 0", Qt::Key_0, pad, XK_KP_0, 0x60, XK_KP_0},
        {"keypad 9", Qt::Key_9, pad, XK_KP_9, 0x69, XK_KP_9},
        {"keypad *", Qt::Key_Asterisk, pad, XK_KP_Multiply, 0x6A, XK_KP_Multiply},
        {"keypad +", Qt::Key_Plus, pad, XK_KP_Add, 0x6B, XK_KP_Add},
        {"keypad -", Qt::Key_Minus, pad, XK_KP_Subtract, 0x6D, XK_KP_Subtract},
        {"keypad .", Qt::Key_Period, pad, XK_KP_Decimal, 0x6E, XK_KP_Decimal},
        {"keypad /", Qt::Key_Slash, pad, XK_KP_Divide, 0x6F, XK_KP_Divide},
        {"keypad Enter", Qt::Key_Enter, pad, XK_KP_Enter, 0x0D, XK_Return},
        {"keypad Home, Num Lock off", Qt::Key_Home, pad, XK_KP_Home, 0x24, XK_Home},
        {"keypad 5, Num Lock off", Qt::Key_Clear, pad, XK_KP_Begin, 0x0C, XK_Clear},
        {"Num Lock", Qt::Key_NumLock, none, XK_Num_Lock, 0x90, XK_Num_Lock},
        {"left Shift", Qt::Key_Shift, Qt::ShiftModifier, XK_Shift_L, 0x10, XK_Shift_L},
        {"right Shift", Qt::Key_Shift, Qt::ShiftModifier, XK_Shift_R, 0xA1, XK_Shift_R},
        {"left Control", Qt::Key_Control, Qt::ControlModifier, XK_Control_L, 0x11, XK_Control_L},
        {"right Control", Qt::Key_Control, Qt::ControlModifier, XK_Control_R, 0xA3, XK_Control_R},
        {"left Alt", Qt::Key_Alt, Qt::AltModifier, XK_Alt_L, 0x12, XK_Alt_L},
        {"right Alt", Qt::Key_Alt, Qt::AltModifier, XK_Alt_R, 0xA5, XK_Alt_R},
        {"AltGr", Qt::Key_AltGr, none, XK_ISO_Level3_Shift, 0xA5, XK_Alt_R},
        {"left Windows key", Qt::Key_Meta, Qt::MetaModifier, XK_Super_L, 0x5B, XK_Super_L},
        {"right Windows key", Qt::Key_Meta, Qt::MetaModifier, XK_Super_R, 0x5C, XK_Super_R},
        {"menu key", Qt::Key_Menu, none, XK_Menu, 0x5D, XK_Menu},
        {"Alt+F4", Qt::Key_F4, Qt::AltModifier, XK_F4, 0, 0},
        {"a key with no code", Qt::Key_VolumeUp, none, 0, 0, 0},
    };
    for (const Row& r : rows) {
        for (const bool down : {true, false}) {
            const QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, r.key, r.modifiers, 0,
                              static_cast<quint32>(r.typedSym), 0);
            WireMsg m;
            const bool sent = CScreenWnd::KeyMessage(e, down, &m);
            EXPECT_EQ(sent, r.vk != 0) << r.name;
            if (!sent) continue;
            EXPECT_EQ(m.wParam, r.vk) << r.name;
            EXPECT_EQ(m.message, down ? kWmKeyDown : kWmKeyUp) << r.name;
        }
        if (r.vk != 0) {
            EXPECT_EQ(KeySymOfVirtualKey(r.vk), r.injected) << r.name;
        }
    }
    // The generic and the left-hand codes a Windows viewer sends are injected as the left keys.
    EXPECT_EQ(KeySymOfVirtualKey(0xA0), static_cast<unsigned long>(XK_Shift_L));
    EXPECT_EQ(KeySymOfVirtualKey(0xA2), static_cast<unsigned long>(XK_Control_L));
    EXPECT_EQ(KeySymOfVirtualKey(0xA4), static_cast<unsigned long>(XK_Alt_L));
    EXPECT_EQ(KeySymOfVirtualKey(0xFF), 0ul);
}

}  // namespace
