// Pen commands: the exact bytes of each family, round trips, hostile commands that must draw
// nothing, and the engine at pixels (each tool, dash, eraser, filler, text, board operations,
// local settings kept while executing, freehand buffering of a stroke).
#include <gtest/gtest.h>

#include <QPainter>
#include <cstring>
#include <vector>

#include "screen/CScreenPenEngine.h"
#include "screen/CScreenPenWnd.h"
#include "screen/ScreenPenCommand.h"

using namespace screenpen;

namespace {

using Bytes = std::vector<BYTE>;

constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGrey = 0xFF808080u;

QImage GreyScreen(int w = 200, int h = 150) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kGrey);
    return img;
}

std::vector<PenPoint> Points(int n) {
    std::vector<PenPoint> p;
    for (int i = 0; i < n; ++i)
        p.push_back({10 + i, 20 + i});
    return p;
}

void PutU32(Bytes& b, std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

TEST(ScreenPenCodec, HeaderBytesAreExact) {
    PenSettings s;
    s.tool = kToolLine;
    s.style = 1;
    s.width = 1;
    s.pen = 0x00112233;
    s.second = 0x00445566;
    const Bytes h = EncodeHeader(s);
    ASSERT_EQ(73u, h.size());
    EXPECT_EQ(5, h[0]);
    EXPECT_EQ(1, h[1]);
    EXPECT_EQ(1, h[2]);
    EXPECT_EQ((Bytes{0x33, 0x22, 0x11, 0x00, 0x66, 0x55, 0x44, 0x00}),
              Bytes(h.begin() + 3, h.begin() + 11));
    // Font height -14, weight 100, charset 1, out precision 5, face.
    EXPECT_EQ((Bytes{0xF2, 0xFF, 0xFF, 0xFF}), Bytes(h.begin() + 11, h.begin() + 15));
    EXPECT_EQ((Bytes{100, 0, 0, 0}), Bytes(h.begin() + 27, h.begin() + 31));
    EXPECT_EQ(1, h[34]);
    EXPECT_EQ(5, h[35]);
    EXPECT_EQ(0, std::memcmp(h.data() + 39, "Times New Roman", 16));
    EXPECT_EQ(1, h[71]);
    EXPECT_EQ(0, h[72]);
}

TEST(ScreenPenCodec, FamilySizesAndRoundTrips) {
    PenSettings s;
    const Bytes free100 = EncodeFreehand(s, Points(100));
    EXPECT_EQ(877u, free100.size());
    EXPECT_EQ(100u, free100[73]);
    EXPECT_EQ(77u, EncodeFreehand(s, {}).size());
    s.tool = kToolRect;
    const Bytes shape = EncodeShape(s, {1, 2}, {30, 40});
    ASSERT_EQ(91u, shape.size());
    EXPECT_EQ(2, shape[73]);
    EXPECT_EQ(0, shape[90]);
    s.tool = kToolText;
    const Bytes text = EncodeText(s, {5, 6}, {50, 60}, "Hi");
    ASSERT_EQ(93u, text.size());
    EXPECT_EQ('H', text[90]);
    EXPECT_EQ(0, text[92]);
    for (BYTE op : {kOpClear, kOpBlackBoard, kOpWhiteBoard, kOpOpened, kOpClosed}) {
        EXPECT_EQ(Bytes{op}, EncodeBoardOp(op));
        const auto c = ParsePenCommand(EncodeBoardOp(op));
        ASSERT_TRUE(c);
        EXPECT_EQ(op, c->op);
    }
    const auto t = ParsePenCommand(text);
    ASSERT_TRUE(t);
    EXPECT_EQ(s, t->settings);
    EXPECT_EQ("Hi", t->text);
    EXPECT_EQ((PenPoint{50, 60}), t->points[1]);
    const auto f = ParsePenCommand(free100);
    ASSERT_TRUE(f);
    EXPECT_EQ(Points(100), f->points);
}

TEST(ScreenPenCodec, HostileCommandsAreDropped) {
    PenSettings s;
    s.tool = kToolLine;
    const Bytes line = EncodeShape(s, {1, 1}, {50, 50});
    s.tool = kToolPencil;
    const Bytes free = EncodeFreehand(s, Points(4));
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"short header", Bytes(line.begin(), line.begin() + 72)});
    cases.push_back({"unknown op", Bytes{99}});
    {
        Bytes b = line;
        b[0] = 99;
        cases.push_back({"tool 99", b});
    }
    {
        Bytes b = free;
        PutU32(b, 73, 5);
        cases.push_back({"count past the bytes", b});
        PutU32(b, 73, 0x7FFFFFFF);
        cases.push_back({"count 0x7FFFFFFF", b});
    }
    for (BYTE n : {BYTE{0}, BYTE{1}, BYTE{255}}) {
        Bytes b = line;
        b[73] = n;
        cases.push_back({"shape n", b});
    }
    {
        Bytes b = line;
        b.pop_back();
        cases.push_back({"text without zero", b});
    }
    for (const Case& c : cases)
        EXPECT_FALSE(ParsePenCommand(c.bytes)) << c.name;

    // A face name filling its field is cut there; a huge font height is kept for the engine
    // to clamp, and drawing with it stays within the board.
    Bytes b = line;
    b[0] = kToolText;
    std::memset(b.data() + 39, 'A', 32);
    PutU32(b, 11, 0x80000000u);
    const auto c = ParsePenCommand(b);
    ASSERT_TRUE(c);
    EXPECT_EQ(32u, c->settings.font.face.size());
    CScreenPenEngine e;
    const QImage screen = GreyScreen();
    e.SetBackground(screen, screen.size());
    e.ExecuteCommand(b);
    EXPECT_EQ(kGrey, e.Display().pixel(199, 149));
}

TEST(ScreenPenCodec, HostileCommandsDrawNothing) {
    CScreenPenEngine e;
    const QImage screen = GreyScreen();
    e.SetBackground(screen, screen.size());
    PenSettings s;
    s.tool = kToolLine;
    for (BYTE n : {BYTE{0}, BYTE{1}, BYTE{255}}) {
        Bytes b = EncodeShape(s, {1, 1}, {150, 100});
        b[73] = n;
        e.ExecuteCommand(b);
    }
    Bytes f = EncodeFreehand(PenSettings{}, Points(2));
    PutU32(f, 73, 0x7FFFFFFF);
    e.ExecuteCommand(f);
    EXPECT_EQ(screen, e.Display());
}

// ---- the engine at pixels ----

namespace {

struct Drawn {
    CScreenPenEngine engine;
    QImage screen = GreyScreen();
    Drawn() { engine.SetBackground(screen, screen.size()); }
    QRgb At(int x, int y) const { return engine.Display().pixel(x, y); }
    void Run(const Bytes& b) { engine.ExecuteCommand(b); }
};

PenSettings Tool(int tool, int width = 2, int style = 0) {
    PenSettings s;
    s.tool = static_cast<BYTE>(tool);
    s.width = static_cast<BYTE>(width);
    s.style = static_cast<BYTE>(style);
    return s;
}

}  // namespace

TEST(ScreenPenEngine, ToolsDrawTheirShapes) {
    struct Case {
        int tool;
        QPoint inside;  // colour expected red (filled) or grey (outline)
        bool insideRed;
        QPoint edge;  // always red
    };
    const Case cases[] = {
        {kToolRect, {60, 60}, false, {20, 50}},
        {kToolFilledRect, {60, 60}, true, {20, 50}},
        {kToolEllipse, {60, 60}, false, {20, 60}},
        {kToolFilledEllipse, {60, 60}, true, {20, 60}},
        {kToolRoundRect, {60, 60}, false, {20, 60}},
        {kToolFilledRoundRect, {60, 60}, true, {20, 60}},
        {kToolLine, {60, 20}, false, {60, 60}},
    };
    for (const Case& c : cases) {
        Drawn d;
        d.Run(EncodeShape(Tool(c.tool), {20, 20}, {100, 100}));
        EXPECT_EQ(kRed, d.At(c.edge.x(), c.edge.y())) << c.tool;
        EXPECT_EQ(c.insideRed ? kRed : kGrey, d.At(c.inside.x(), c.inside.y())) << c.tool;
        EXPECT_EQ(kGrey, d.At(150, 130)) << c.tool;
    }
}

// The rectangle tools take exactly the box from p0 to p1, its right and bottom edge left out,
// whichever corner the gesture starts at.
TEST(ScreenPenEngine, RectanglesTakeTheirBoxExactly) {
    for (const int tool : {kToolRect, kToolFilledRect}) {
        for (const auto& [from, to] : {std::pair<PenPoint, PenPoint>{{10, 20}, {90, 80}},
                                       std::pair<PenPoint, PenPoint>{{90, 80}, {10, 20}}}) {
            Drawn d;
            d.Run(EncodeShape(Tool(tool, 1), from, to));
            int minX = 1000, minY = 1000, maxX = -1, maxY = -1;
            for (int y = 0; y < d.screen.height(); ++y)
                for (int x = 0; x < d.screen.width(); ++x)
                    if (d.At(x, y) == kRed) {
                        minX = std::min(minX, x);
                        maxX = std::max(maxX, x);
                        minY = std::min(minY, y);
                        maxY = std::max(maxY, y);
                    }
            EXPECT_EQ(QRect(QPoint(minX, minY), QPoint(maxX, maxY)), QRect(10, 20, 80, 60)) << tool;
            EXPECT_EQ(d.At(50, 50) == kRed, tool == kToolFilledRect) << tool;
            EXPECT_EQ(d.At(89, 50), kRed) << tool;
            EXPECT_EQ(d.At(50, 79), kRed) << tool;
        }
    }
}

// The pencil, the eraser and the paint can have pointers of their own, each with its hot spot
// inside its picture; text has the I-beam, the shapes the cross.
TEST(ScreenPenPalette, EachToolHasItsPointer) {
    std::vector<QImage> pictures;
    for (const int tool : {kToolPencil, kToolEraser, kToolFiller}) {
        const QCursor c = CScreenPenWnd::ToolCursor(tool);
        EXPECT_EQ(c.shape(), Qt::BitmapCursor) << tool;
        const QImage picture = c.pixmap().toImage();
        ASSERT_FALSE(picture.isNull()) << tool;
        EXPECT_TRUE(picture.rect().contains(c.hotSpot())) << tool;
        EXPECT_NE(qAlpha(picture.pixel(c.hotSpot())), 0) << tool << ": the hot spot is drawn";
        for (const QImage& other : pictures)
            EXPECT_NE(picture, other) << tool;
        pictures.push_back(picture);
    }
    EXPECT_EQ(CScreenPenWnd::ToolCursor(kToolText).shape(), Qt::IBeamCursor);
    EXPECT_EQ(CScreenPenWnd::ToolCursor(kToolRect).shape(), Qt::CrossCursor);
}

TEST(ScreenPenEngine, ArrowHasHeadAtEnd) {
    Drawn d;
    d.Run(EncodeShape(Tool(kToolArrow, 2), {20, 75}, {150, 75}));
    EXPECT_EQ(kRed, d.At(80, 75));
    // The head is wider than the shaft near the end point, not at the start.
    EXPECT_EQ(kRed, d.At(142, 78));
    EXPECT_EQ(kGrey, d.At(25, 79));
}

TEST(ScreenPenEngine, DashOnlyAtWidthOne) {
    Drawn dashed;
    dashed.Run(EncodeShape(Tool(kToolLine, 1, 1), {0, 50}, {199, 50}));
    Drawn wide;
    wide.Run(EncodeShape(Tool(kToolLine, 3, 1), {0, 50}, {199, 50}));
    int dashedRed = 0, wideRed = 0;
    for (int x = 10; x < 190; ++x) {
        dashedRed += dashed.At(x, 50) == kRed;
        wideRed += wide.At(x, 50) == kRed;
    }
    EXPECT_GT(dashedRed, 40);
    EXPECT_LT(dashedRed, 170);
    EXPECT_EQ(180, wideRed);
}

TEST(ScreenPenEngine, FreehandSegmentsAndEraserRestoresBackground) {
    Drawn d;
    // Three points: one segment; the odd last point is ignored.
    const std::vector<PenPoint> pts{{10, 10}, {100, 10}, {100, 100}};
    d.Run(EncodeFreehand(Tool(kToolPencil), pts));
    EXPECT_EQ(kRed, d.At(50, 10));
    EXPECT_EQ(kGrey, d.At(100, 60));
    d.Run(EncodeFreehand(Tool(kToolEraser, 2), std::vector<PenPoint>{{50, 10}, {50, 10}}));
    EXPECT_EQ(kGrey, d.At(50, 10));
    EXPECT_EQ(kGrey, d.At(41, 10));
    EXPECT_EQ(kRed, d.At(30, 10));
}

TEST(ScreenPenEngine, FillerFillsClosedShapeOnly) {
    Drawn d;
    d.Run(EncodeShape(Tool(kToolRect), {20, 20}, {100, 100}));
    PenSettings blue = Tool(kToolFiller);
    blue.pen = 0xFF0000;  // COLORREF blue
    d.Run(EncodeShape(blue, {60, 60}, {60, 60}));
    EXPECT_EQ(0xFF0000FFu, d.At(60, 60));
    EXPECT_EQ(0xFF0000FFu, d.At(23, 97));
    EXPECT_EQ(kRed, d.At(20, 50));
    EXPECT_EQ(kGrey, d.At(150, 130));
    EXPECT_EQ(kGrey, d.At(10, 10));
}

TEST(ScreenPenEngine, TextInItsRectangle) {
    Drawn d;
    PenSettings s = Tool(kToolText);
    s.font.height = -30;
    s.textBackground = 0;
    s.second = 0x00FF00;  // green background
    d.Run(EncodeText(s, {40, 40}, {140, 80}, "WW"));
    int red = 0;
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 140; ++x)
            red += d.At(x, y) == kRed;
    EXPECT_GT(red, 20);
    EXPECT_EQ(0xFF00FF00u, d.At(41, 78));
    EXPECT_EQ(kGrey, d.At(39, 60));
    EXPECT_EQ(kGrey, d.At(60, 81));
}

TEST(ScreenPenEngine, BoardsClearAndCloseKeepLocalSettings) {
    Drawn d;
    d.engine.settings.tool = kToolEllipse;
    d.engine.settings.pen = 0x00FF00;
    const PenSettings local = d.engine.settings;
    d.Run(EncodeBoardOp(kOpBlackBoard));
    EXPECT_EQ(0xFF000000u, d.At(5, 5));
    d.Run(EncodeShape(Tool(kToolLine), {0, 5}, {199, 5}));
    EXPECT_EQ(kRed, d.At(50, 5));  // the command's colour, not the board's pen
    EXPECT_EQ(local, d.engine.settings);
    d.Run(EncodeBoardOp(kOpClear));
    EXPECT_EQ(0xFF000000u, d.At(50, 5));
    d.Run(EncodeBoardOp(kOpClosed));
    EXPECT_FALSE(d.engine.HasLayers());
    EXPECT_EQ(local, d.engine.settings);
    // Locally a black board turns the pen white and picks the pencil.
    CScreenPenEngine e;
    e.Create(QSize(50, 50), nullptr);
    e.settings.tool = kToolEllipse;
    e.FillBoard(0);
    EXPECT_EQ(0xFFFFFFu, e.settings.pen);
    EXPECT_EQ(kToolPencil, e.settings.tool);
    e.FillBoard(0xFFFFFF);
    EXPECT_EQ(0u, e.settings.pen);
}

TEST(ScreenPenEngine, BoardNeverLargerThanPicture) {
    CScreenPenEngine e;
    const QImage small = GreyScreen(100, 80);
    e.SetBackground(small, QSize(100000, 100000));
    EXPECT_EQ(QSize(100, 80), e.Size());
    e.ExecuteCommand(EncodeShape(Tool(kToolFilledRect), {-50000, -50000}, {50000, 50000}));
    EXPECT_EQ(kRed, e.Display().pixel(99, 79));
}

TEST(ScreenPenEngine, LocalGestureBuildsItsCommand) {
    CScreenPenEngine e;
    const QImage screen = GreyScreen();
    e.Create(screen.size(), &screen);
    e.settings.tool = kToolRect;
    // No move: both points are the press point.
    e.OnLButtonDown(30, 30);
    Bytes b = e.BuildCommand(false);
    auto c = ParsePenCommand(b);
    ASSERT_TRUE(c);
    EXPECT_EQ((PenPoint{30, 30}), c->points[1]);
    e.OnLButtonUp(30, 30);
    // Moves rubber-band on the scratch layer only; the command carries the last move.
    e.OnLButtonDown(20, 20);
    e.OnMouseMove(90, 90);
    EXPECT_EQ(kGrey, e.Display().pixel(89, 50));
    b = e.BuildCommand(false);
    e.OnLButtonUp(90, 90);
    // The box leaves out its right edge: the last column drawn is 89.
    EXPECT_EQ(kRed, e.Display().pixel(89, 50));
    c = ParsePenCommand(b);
    ASSERT_TRUE(c);
    EXPECT_EQ((PenPoint{90, 90}), c->points[1]);
    // The viewer draws the same.
    CScreenPenEngine viewer;
    viewer.SetBackground(screen, screen.size());
    viewer.ExecuteCommand(b);
    EXPECT_EQ(kRed, viewer.Display().pixel(89, 50));
}

// ---- the palette ----

#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolButton>

TEST(ScreenPenPalette, ButtonsSetTheEngine) {
    struct Case {
        const char* name;
        std::vector<UINT> buttons;
        int tool, width, style;
        DWORD pen;
    };
    const Case cases[] = {
        {"defaults", {}, kToolPencil, 2, 0, 0x0000FF},
        {"dash then width 5 is solid 5", {33243, 33242}, kToolPencil, 5, 0, 0x0000FF},
        {"dash then width 1 stays dashed", {33243, 33240}, kToolPencil, 1, 1, 0x0000FF},
        {"black board turns the pen white", {33208, 33183}, kToolPencil, 2, 0, 0xFFFFFF},
        {"colour after black board", {33183, 33228}, kToolPencil, 2, 0, 0x008000},
        {"white board, then ellipse", {33184, 33208}, kToolEllipse, 2, 0, 0x000000},
        {"text tool, width 1", {33204, 33240}, kToolText, 1, 0, 0x0000FF},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<BYTE>> sent;
        CScreenPenWnd overlay(
            QRect(0, 0, 120, 90), GreyScreen(120, 90),
            [&](std::span<const BYTE> b) { sent.emplace_back(b.begin(), b.end()); });
        CScreenPenDlg* palette = overlay.Palette();
        ASSERT_NE(palette, nullptr);
        for (UINT id : c.buttons)
            palette->Button(id)->click();
        const PenSettings& s = overlay.Engine().settings;
        EXPECT_EQ(c.tool, s.tool) << c.name;
        EXPECT_EQ(c.width, s.width) << c.name;
        EXPECT_EQ(c.style, s.style) << c.name;
        EXPECT_EQ(c.pen, s.pen) << c.name;
        // The dash button shows whether the pen is dashed (a wider pen releases it).
        EXPECT_EQ(c.style == 1, palette->Button(33243)->isChecked()) << c.name;
        if (std::string(c.name) == "colour after black board") {
            EXPECT_EQ(0xFF000000u, overlay.Engine().Display().pixel(5, 5))
                << "the board stays black";
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(std::vector<BYTE>{kOpBlackBoard}, sent.back());
        }
        // Closing the palette closes the overlay and tells the viewers.
        palette->close();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(std::vector<BYTE>{kOpClosed}, sent.back()) << c.name;
    }
}

TEST(ScreenPenOverlay, StrokeSendsFullBufferThenRestWithLastSegment) {
    std::vector<std::vector<BYTE>> sent;
    const QImage screen = GreyScreen(300, 200);
    CScreenPenWnd overlay(
        QRect(0, 0, 300, 200), screen,
        [&](std::span<const BYTE> b) { sent.emplace_back(b.begin(), b.end()); }, false);
    auto mouse = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), QPointF(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&overlay, &e);
    };
    mouse(QEvent::MouseButtonPress, {10, 100});
    for (int i = 1; i <= 60; ++i)
        mouse(QEvent::MouseMove, {10 + 4 * i, 100});
    mouse(QEvent::MouseButtonRelease, {260, 110});
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(877u, sent[0].size());
    EXPECT_EQ(253u, sent[1].size());
    // The release segment reaches a viewer with this stroke.
    CScreenPenEngine viewer;
    viewer.SetBackground(screen, screen.size());
    for (const auto& c : sent)
        viewer.ExecuteCommand(c);
    EXPECT_EQ(kRed, viewer.Display().pixel(255, 105));
    EXPECT_EQ(kRed, viewer.Display().pixel(100, 100));
    // A click with no move sends the release segment alone: two points.
    sent.clear();
    mouse(QEvent::MouseButtonPress, {50, 50});
    mouse(QEvent::MouseButtonRelease, {50, 50});
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(93u, sent[0].size());
}

TEST(ScreenPenOverlay, TextEntrySendsItsTextOnce) {
    std::vector<std::vector<BYTE>> sent;
    const QImage screen = GreyScreen(300, 200);
    CScreenPenWnd overlay(QRect(0, 0, 300, 200), screen,
                          [&](std::span<const BYTE> b) { sent.emplace_back(b.begin(), b.end()); });
    auto mouse = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), QPointF(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&overlay, &e);
    };
    overlay.Palette()->OnCommand(33204);
    mouse(QEvent::MouseButtonPress, {40, 40});
    mouse(QEvent::MouseMove, {40, 40});
    mouse(QEvent::MouseButtonRelease, {40, 40});
    EXPECT_TRUE(sent.empty());
    ASSERT_NE(overlay.Edit(), nullptr);
    overlay.Edit()->setPlainText("Hi");
    // A click while typing only ends the entry.
    mouse(QEvent::MouseButtonPress, {200, 150});
    mouse(QEvent::MouseButtonRelease, {200, 150});
    ASSERT_EQ(1u, sent.size());
    const auto c = ParsePenCommand(sent[0]);
    ASSERT_TRUE(c);
    EXPECT_EQ(kToolText, c->settings.tool);
    EXPECT_EQ("Hi", c->text);
    EXPECT_FALSE(overlay.Engine().TextEntry());
    // The next gesture draws again.
    overlay.Palette()->OnCommand(33206);
    mouse(QEvent::MouseButtonPress, {100, 100});
    mouse(QEvent::MouseMove, {150, 150});
    mouse(QEvent::MouseButtonRelease, {150, 150});
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(91u, sent[1].size());
}
