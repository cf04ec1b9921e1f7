// Geometry of the drawing objects: packed points, hit tests and handle hits, dragging out,
// moving and resizing, group scaling, and the text box's sizes.
#include <gtest/gtest.h>
#include <cstdint>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWidget>

#include "whiteboard/CGraphCircle.h"
#include "whiteboard/CGraphGroup.h"
#include "whiteboard/CGraphLine.h"
#include "whiteboard/CGraphPencil.h"
#include "whiteboard/CGraphRect.h"
#include "whiteboard/CTextBoxEdit.h"
#include "whiteboard/CTextBoxGraph.h"
#include "whiteboard/GraphFactory.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

TEST(GraphGeometry, PointsPackSignedHalves) {
    EXPECT_EQ(UnpackPoint(0xFFFF0005), (GraphPoint{5, -1}));
    EXPECT_EQ(PackPoint(-3, 2), 0x0002FFFDu);
    // A coordinate outside 16 bits wraps.
    EXPECT_EQ(UnpackPoint(PackPoint(32768, -32769)), (GraphPoint{-32768, 32767}));
}

TEST(GraphGeometry, HandleSquareIsLeftTopInclusive) {
    auto line = MakeShape(kGraphLine, {{100, 100}, {200, 200}});
    EXPECT_EQ(line->HitHandle(96, 96), 0);
    EXPECT_EQ(line->HitHandle(103, 103), 0);
    EXPECT_EQ(line->HitHandle(104, 100), -1);
    EXPECT_EQ(line->HitHandle(100, 104), -1);
    EXPECT_EQ(line->HitHandle(200, 200), 1);
    // Pencil, text box and the base have no handles.
    for (DWORD type : {kGraphPencil, kGraphTextBox}) {
        auto g = MakeShape(type, {{100, 100}, {200, 200}});
        EXPECT_EQ(g->HitHandle(100, 100), -1) << type;
    }
}

TEST(GraphGeometry, EveryTypeAnswersReservedWithZero) {
    for (DWORD type : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 12u, 13u, 15u}) {
        auto g = CreateGraph(type);
        EXPECT_EQ(g->Reserved(5, 6), 0) << type;
    }
}

struct HitCase {
    const char* name;
    DWORD type;
    std::vector<std::pair<int, int>> points;
    int penWidth;
    int brush;
    int x;
    int y;
    bool hit;
};

TEST(GraphGeometry, HitTests) {
    const std::vector<HitCase> cases = {
        {"line near", kGraphLine, {{0, 0}, {100, 0}}, 20, 16, 50, 4, true},
        {"line far", kGraphLine, {{0, 0}, {100, 0}}, 20, 16, 50, 20, false},
        {"hollow rect band", kGraphRect, {{0, 0}, {100, 100}}, 2, 16, 5, 50, true},
        {"hollow rect inside band edge", kGraphRect, {{0, 0}, {100, 100}}, 2, 16, 8, 50, false},
        {"hollow rect middle", kGraphRect, {{0, 0}, {100, 100}}, 2, 16, 50, 50, false},
        {"filled rect middle", kGraphRect, {{0, 0}, {100, 100}}, 2, 17, 50, 50, true},
        {"hatched rect middle", kGraphRoundRect, {{0, 0}, {100, 100}}, 2, 2, 50, 50, true},
        {"hollow circle edge", kGraphCircle, {{0, 0}, {100, 100}}, 2, 16, 98, 50, true},
        {"hollow circle centre", kGraphCircle, {{0, 0}, {100, 100}}, 2, 16, 50, 50, false},
        {"filled circle centre", kGraphCircle, {{0, 0}, {100, 100}}, 2, 17, 50, 50, true},
        {"hollow ellipse edge", kGraphEllipse, {{0, 0}, {200, 100}}, 2, 16, 1, 50, true},
        {"hollow ellipse centre", kGraphEllipse, {{0, 0}, {200, 100}}, 2, 16, 100, 50, false},
        {"filled ellipse centre", kGraphEllipse, {{0, 0}, {200, 100}}, 2, 17, 100, 50, true},
        {"tall ellipse top", kGraphEllipse, {{0, 0}, {100, 200}}, 2, 16, 50, 1, true},
        {"tall ellipse side miss", kGraphEllipse, {{0, 0}, {100, 200}}, 2, 16, 50, 100, false},
        {"stroke segment", kGraphPencil, {{0, 0}, {50, 0}, {50, 50}}, 2, 16, 52, 30, true},
        {"stroke corner gap", kGraphPencil, {{0, 0}, {50, 0}, {50, 50}}, 2, 16, 10, 40, false},
        {"text box inside", kGraphTextBox, {{0, 0}, {100, 30}}, 2, 16, 50, 15, true},
        {"outside bounds", kGraphLine, {{0, 0}, {100, 0}}, 2, 16, 200, 0, false},
    };
    for (const auto& c : cases) {
        auto g = MakeShape(c.type, c.points, Style{0, 0, 0, c.penWidth, c.brush});
        EXPECT_EQ(g->HitTest(c.x, c.y) != FALSE, c.hit) << c.name;
    }
}

TEST(GraphGeometry, SelectedObjectsAreHitAnywhereInBounds) {
    auto g = MakeShape(kGraphRect, {{0, 0}, {100, 100}});
    g->SetFlags(kFlagSelected);
    EXPECT_TRUE(g->HitTest(50, 50));
    auto dot = MakeShape(kGraphPencil, {{10, 10}});
    EXPECT_FALSE(dot->HitTest(10, 10));
    dot->SetFlags(kFlagSelected);
    EXPECT_TRUE(dot->HitTest(10, 10));
}

TEST(GraphGeometry, BoundsOfShapesAndStrokes) {
    auto rect = MakeShape(kGraphRect, {{100, 50}, {10, 20}}, Style{0, 0, 0, 3, 16});
    EXPECT_EQ(rect->Bounds(), (GraphRect{3, 13, 107, 57}));
    auto stroke = MakeShape(kGraphPencil, {{10, 10}, {30, 5}, {20, 40}}, Style{0, 0, 0, 2, 16});
    const GraphRect b = stroke->Bounds();
    EXPECT_EQ(b, (GraphRect{4, -1, 36, 46}));
    EXPECT_TRUE(b.Contains(20, 40));
    EXPECT_TRUE(MakeShape(kGraphPencil, {})->Bounds().IsEmpty());
}

TEST(GraphGeometry, DraggingOutShapes) {
    CGraphLine line;
    line.SetFlags(kFlagCreating);
    EXPECT_TRUE(line.OnLButtonDown(nullptr, 0, 10, 10));
    EXPECT_TRUE(line.OnMouseMove(nullptr, 0, 40, 70));
    EXPECT_FALSE(line.OnLButtonUp(nullptr, 0, 40, 70));
    EXPECT_EQ(line.GetFlags(), 0u);
    EXPECT_EQ(line.PointAt(1), (GraphPoint{40, 70}));

    CGraphCircle circle;
    circle.SetFlags(kFlagCreating);
    circle.OnLButtonDown(nullptr, 0, 10, 10);
    circle.OnMouseMove(nullptr, 0, 50, 20);
    EXPECT_EQ(circle.PointAt(0), (GraphPoint{10, 10}));
    EXPECT_EQ(circle.PointAt(1), (GraphPoint{50, 50}));

    CGraphPencil pencil;
    pencil.SetFlags(kFlagCreating);
    pencil.OnLButtonDown(nullptr, 0, 1, 1);
    pencil.OnMouseMove(nullptr, 0, 2, 3);
    EXPECT_FALSE(pencil.OnLButtonUp(nullptr, 0, 4, 5));
    EXPECT_EQ(pencil.PointCount(), 3);
    EXPECT_TRUE(pencil.Bounds().Contains(4, 5));
}

TEST(GraphGeometry, MovingAndResizing) {
    auto rect = MakeShape(kGraphRect, {{100, 100}, {200, 150}});
    // Grabbed inside: the whole object follows the mouse without drift.
    rect->SetFlags(kFlagSelected | kFlagMoving);
    rect->OnLButtonDown(nullptr, 0, 150, 120);
    EXPECT_EQ(rect->GetGrabbedHandle(), -1);
    rect->OnMouseMove(nullptr, 0, 155, 121);
    rect->OnMouseMove(nullptr, 0, 160, 130);
    EXPECT_FALSE(rect->OnLButtonUp(nullptr, 0, 160, 130));
    EXPECT_EQ(rect->GetFlags(), kFlagSelected);
    EXPECT_EQ(rect->PointAt(0), (GraphPoint{110, 110}));
    EXPECT_EQ(rect->PointAt(1), (GraphPoint{210, 160}));
    // Grabbed at a handle: only that corner moves.
    rect->SetFlags(kFlagSelected | kFlagMoving);
    rect->OnLButtonDown(nullptr, 0, 211, 161);
    EXPECT_EQ(rect->GetGrabbedHandle(), 1);
    rect->OnMouseMove(nullptr, 0, 251, 191);
    EXPECT_EQ(rect->PointAt(0), (GraphPoint{110, 110}));
    EXPECT_EQ(rect->PointAt(1), (GraphPoint{250, 190}));

    // A circle resized by a handle stays square.
    auto circle = MakeShape(kGraphCircle, {{0, 0}, {50, 50}});
    circle->SetFlags(kFlagSelected | kFlagMoving);
    circle->OnLButtonDown(nullptr, 0, 50, 50);
    circle->OnMouseMove(nullptr, 0, 80, 60);
    EXPECT_EQ(circle->PointAt(1), (GraphPoint{80, 80}));
}

TEST(GraphGeometry, BackgroundPicturesAreNeverHitOrMoved) {
    auto back = MakeShape(kGraphBackPicture, {{0, 0}, {100, 100}});
    EXPECT_FALSE(back->HitTest(50, 50));
    back->SetFlags(kFlagMoving);
    back->OnLButtonDown(nullptr, 0, 50, 50);
    back->OnMouseMove(nullptr, 0, 80, 80);
    EXPECT_TRUE(back->OnLButtonUp(nullptr, 0, 80, 80));
    EXPECT_EQ(back->PointAt(0), (GraphPoint{0, 0}));
    auto picture = MakeShape(kGraphPicture, {{0, 0}, {100, 100}});
    EXPECT_TRUE(picture->HitTest(50, 50));
}

namespace {

std::unique_ptr<CGraphGroup> PreparedGroup() {
    auto group = std::make_unique<CGraphGroup>();
    group->Init(nullptr, 1, 1, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
    group->AppendPoint(0, 0);
    group->AppendPoint(200, 100);
    group->AddChild(MakeShape(kGraphLine, {{50, 50}, {200, 100}}));
    group->Prepare();
    return group;
}

}  // namespace

TEST(GraphGeometry, GroupScalesChildrenFromReference) {
    auto group = PreparedGroup();
    group->SetPoint(0, 10, 10);
    group->SetPoint(1, 410, 210);
    group->ScaleChildren();
    EXPECT_EQ(group->Child(0)->PointAt(0), (GraphPoint{110, 110}));
    EXPECT_EQ(group->Child(0)->PointAt(1), (GraphPoint{410, 210}));
}

TEST(GraphGeometry, GroupRoundingKeepsHalvesDown) {
    auto group = std::make_unique<CGraphGroup>();
    group->Init(nullptr, 1, 1, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
    group->AppendPoint(0, 0);
    group->AppendPoint(10, 10);
    group->AddChild(MakeShape(kGraphLine, {{5, 5}, {-5, 5}}));
    group->Prepare();
    group->SetPoint(1, 21, 22);  // 5 × 2.1 = 10.5 → 10; 5 × 2.2 = 11; −5 × 2.1 = −10.5 → −10
    group->ScaleChildren();
    EXPECT_EQ(group->Child(0)->PointAt(0), (GraphPoint{10, 11}));
    EXPECT_EQ(group->Child(0)->PointAt(1), (GraphPoint{-10, 11}));
}

TEST(GraphGeometry, GroupDragMovesChildrenAndHandleScales) {
    auto group = PreparedGroup();
    group->SetFlags(kFlagSelected | kFlagMoving);
    group->OnLButtonDown(nullptr, 0, 100, 50);
    group->OnMouseMove(nullptr, 0, 130, 70);
    EXPECT_FALSE(group->OnLButtonUp(nullptr, 0, 130, 70));
    EXPECT_EQ(group->PointAt(0), (GraphPoint{30, 20}));
    EXPECT_EQ(group->Child(0)->PointAt(0), (GraphPoint{80, 70}));

    // A group prepared away from the origin scales about its own corner.
    auto moved = std::make_unique<CGraphGroup>();
    const auto record = SaveOf(*group);
    ASSERT_TRUE(moved->Load(0, nullptr, 2, 2, record.data(), static_cast<int>(record.size())));
    moved->SetFlags(kFlagSelected | kFlagMoving);
    moved->OnLButtonDown(nullptr, 0, 230, 120);  // handle 1 at (230, 120)
    ASSERT_EQ(moved->GetGrabbedHandle(), 1);
    moved->OnMouseMove(nullptr, 0, 430, 220);  // twice as large
    EXPECT_EQ(moved->Child(0)->PointAt(0), (GraphPoint{130, 120}));
    EXPECT_EQ(moved->Child(0)->PointAt(1), (GraphPoint{430, 220}));

    // Shift keeps the aspect ratio of the reference (2 : 1).
    moved->OnMouseMove(nullptr, MK_SHIFT, 630, 500);
    EXPECT_EQ(moved->PointAt(1), (GraphPoint{630, 320}));
}

TEST(GraphGeometry, TextBoxSizes) {
    LOGFONTA font = DefaultWhiteboardFont();
    font.lfHeight = -20;
    CTextBoxGraph box;
    box.Init(nullptr, 1, 1, kFlagCreating | kFlagSelected, 0, 0, 0, 2, 16, font, 0);
    box.OnLButtonDown(nullptr, 0, 10, 10);
    EXPECT_EQ(box.PointAt(1), (GraphPoint{80, 30}));  // 70 × 20
    EXPECT_TRUE(box.OnLButtonUp(nullptr, 0, 10, 10));
    EXPECT_EQ(box.GetFlags() & kFlagEditing, kFlagEditing);
    EXPECT_TRUE(box.Edit().IsOpen());
    // Two lines: 1.2 × 20 + 1.2 × 20 + 1 = 49.
    box.Edit().text = "ab\r\ncd";
    box.Edit().OnChange();
    EXPECT_FALSE(box.EndEdit());
    EXPECT_EQ(box.PointAt(1).y - box.PointAt(0).y, 49);
    EXPECT_EQ(box.GetFlags() & (kFlagSelected | kFlagMoving), 0u);
    // Editing counts until the model deselects the box.
    EXPECT_EQ(box.GetFlags() & kFlagEditing, kFlagEditing);
    box.SetFlags(0);
    EXPECT_TRUE(box.EndEdit());

    const QFont qfont = FontFromLogFont(font);
    EXPECT_FALSE(CTextBoxEdit::GrownSize(std::string(1000, 'x'), qfont, 20).has_value());
    EXPECT_TRUE(CTextBoxEdit::GrownSize(std::string(999, 'x'), qfont, 20).has_value());
    // A character beyond ASCII counts one basis wide.
    EXPECT_EQ(CTextBoxEdit::GrownSize("\xE2\x82\xAC\xE2\x82\xAC", qfont, 20)->width(), 60);
}

TEST(GraphGeometry, AGrowingTextBoxShowsEveryLineWhileTyping) {
    QWidget board;
    board.resize(600, 400);
    board.show();
    const QFont qfont = FontFromLogFont(DefaultWhiteboardFont());
    for (int lines : {1, 2, 3, 5}) {
        SCOPED_TRACE(lines);
        CTextBoxEdit edit;
        edit.Create(&board, GraphRect{10, 10, 80, 30}, qfont, 1);
        auto* window = qobject_cast<QPlainTextEdit*>(edit.Window());
        ASSERT_NE(window, nullptr);
        window->setFocus();
        for (int i = 0; i < lines; ++i) {
            if (i > 0) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &enter);
            }
            QKeyEvent key(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("W"));
            QCoreApplication::sendEvent(window, &key);
        }
        QCoreApplication::processEvents();
        // The first line is still at the top and the last one wholly inside.
        EXPECT_EQ(window->verticalScrollBar()->value(), 0);
        // The cursor stands on the last line: wholly inside the box.
        const QRect lastLine = window->cursorRect();
        EXPECT_GE(lastLine.top(), 0);
        EXPECT_LE(lastLine.bottom(), window->viewport()->height()) << lastLine.bottom();
        EXPECT_EQ(window->blockCount(), lines);
    }
}

TEST(GraphGeometry, FontSizesFromOutsideStayWithinAScreen) {
    LOGFONTA font = DefaultWhiteboardFont();
    const struct {
        std::int32_t height;
        int pixels;
    } cases[] = {{-14, 14}, {30, 30}, {-2048, 2048}, {-2049, 2048}, {0x7FFE, 2048}};
    for (const auto& c : cases) {
        font.lfHeight = c.height;
        EXPECT_EQ(FontFromLogFont(font).pixelSize(), c.pixels) << c.height;
    }
}

TEST(GraphGeometry, PastedText) {
    CTextBoxGraph box;
    box.Init(nullptr, 1, 1, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
    box.SetText(nullptr, "a\tb", 5, 5);
    EXPECT_EQ(box.GetText(), "a    b");
    EXPECT_EQ(box.PointAt(0), (GraphPoint{5, 5}));
    EXPECT_EQ(box.PointAt(1).y, 5 + static_cast<int>(1.2 * 14 + 1));

    CTextBoxGraph longBox;
    longBox.Init(nullptr, 1, 1, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
    longBox.SetText(nullptr, std::string(1500, 'q'), 0, 0);
    EXPECT_EQ(longBox.GetText().size(), 1000u);
    // Too long to grow: the box keeps the pasted size.
    EXPECT_EQ(longBox.PointAt(1), (GraphPoint{100, 30}));
}

TEST(GraphGeometry, EscapeEmptiesTheEditedText) {
    CTextBoxGraph box;
    box.Init(nullptr, 1, 1, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
    box.SetText(nullptr, "hello", 0, 0);
    box.OnLButtonDblClk(nullptr, 0, 1, 1);
    box.Edit().OnEscape();
    EXPECT_FALSE(box.Edit().IsOpen());
    EXPECT_FALSE(box.EndEdit());
    EXPECT_EQ(box.GetText(), "");
}

// With an owner window the edit is a real child window over the box that grows as the user
// types; Escape empties it and closes it.
TEST(GraphGeometry, EditWindowOverTheBox) {
    QWidget owner;
    owner.resize(400, 300);
    LOGFONTA font = DefaultWhiteboardFont();
    font.lfHeight = -20;
    CTextBoxGraph box;
    box.Init(&owner, 1, 1, kFlagCreating | kFlagSelected, 0, 0, 0, 2, 16, font, 0);
    box.OnLButtonDown(nullptr, 0, 10, 10);
    box.OnLButtonUp(nullptr, 0, 10, 10);
    auto* edit = qobject_cast<QPlainTextEdit*>(box.Edit().Window());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->parentWidget(), &owner);
    // Over the box, and never shorter than its lines need (the box itself keeps its size).
    EXPECT_EQ(edit->geometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(edit->width(), 20);
    EXPECT_GE(edit->height(), 1 + static_cast<int>(1.2 * 20));
    edit->setPlainText("one\ntwo");
    EXPECT_EQ(box.GetText(), "one\r\ntwo");
    EXPECT_GE(edit->height(), static_cast<int>(2 * 1.2 * 20 + 1));
    EXPECT_GE(edit->height(), 2 * edit->fontMetrics().lineSpacing() + 2 * edit->frameWidth());
    EXPECT_FALSE(box.EndEdit());
    EXPECT_EQ(box.Edit().Window(), nullptr);
    EXPECT_EQ(box.PointAt(1).y - box.PointAt(0).y, static_cast<int>(2 * 1.2 * 20 + 1));
    EXPECT_EQ(box.GetText(), "one\r\ntwo");

    box.SetFlags(0);
    box.OnLButtonDblClk(nullptr, 0, 20, 20);
    edit = qobject_cast<QPlainTextEdit*>(box.Edit().Window());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), QString("one\ntwo"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &escape);
    EXPECT_EQ(box.Edit().Window(), nullptr);
    EXPECT_FALSE(box.EndEdit());
    EXPECT_EQ(box.GetText(), "");
}
