// The page image kept piece by piece: after every change, received or made with the mouse, it
// is the same, pixel for pixel, as a whole rendering of the same model; and a whole rendering
// drawn in bands on several threads is the one drawn on one.
#include <gtest/gtest.h>

#include <QImage>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir_fixture.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CGraphPicture.h"
#include "whiteboard/GraphFactory.h"
#include "whiteboard/GraphRecord.h"
#include "whiteboard/internal/BandWorkers.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

namespace {

// The first pixel where a drawing differs from what a whole rendering made.
::testing::AssertionResult SameImage(const QImage& drawn, const QImage& whole,
                                     const std::string& what) {
    if (drawn.size() != whole.size())
        return ::testing::AssertionFailure() << what << ": sizes differ";
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            if (drawn.pixel(x, y) != whole.pixel(x, y))
                return ::testing::AssertionFailure()
                       << what << ": pixel (" << x << ", " << y << ") is " << std::hex
                       << drawn.pixel(x, y) << ", a whole rendering has " << whole.pixel(x, y);
    return ::testing::AssertionSuccess();
}

class Incremental : public ::testing::Test {
  protected:
    Incremental() {
        settings_.receiveDir = dir_.Path();
        model_.Init(nullptr, 42, nullptr);
    }

    // The record of an object as its creator sends it.
    std::vector<BYTE> RecordOf(CGraph& object, DWORD page = 0) {
        return BuildObjectRecord(page, object);
    }
    CGraph* Receive(std::unique_ptr<CGraph> object, DWORD page = 0) {
        const auto record = RecordOf(*object, page);
        Apply(record);
        return model_.FindById(object->GetId1(), object->GetId2());
    }
    void Apply(const std::vector<BYTE>& record) {
        model_.ApplyRecord(record.data(), static_cast<int>(record.size()), 7);
    }
    // A busy page: wide strokes, filled, hatched and rounded figures, a line, text and a
    // picture, many of them overlapping.
    std::vector<std::pair<DWORD, DWORD>> FillPage(DWORD page = 0) {
        std::vector<std::pair<DWORD, DWORD>> ids;
        const auto keep = [&](std::unique_ptr<CGraph> g) {
            ids.emplace_back(g->GetId1(), g->GetId2());
            Receive(std::move(g), page);
        };
        keep(MakeShape(kGraphRect, {{100, 100}, {300, 260}}, Style{kRed, kRed, 0, 1, 17}));
        keep(MakeShape(kGraphEllipse, {{180, 150}, {400, 330}}, Style{kBlue, kGreen, 0, 5, 3}));
        keep(MakeShape(kGraphPencil, {{90, 120}, {150, 200}, {260, 180}, {380, 300}, {420, 200}},
                       Style{kGreen, 0, 0, 6, 16}));
        keep(MakeShape(kGraphRoundRect, {{250, 90}, {500, 210}}, Style{0, kBlue, 0, 3, 5}));
        keep(MakeShape(kGraphCircle, {{140, 220}, {260, 340}}, Style{kRed, 0x808080, 2, 1, 4}));
        keep(MakeShape(kGraphLine, {{80, 80}, {520, 360}}, Style{0x404040, 0, 1, 1, 16}));
        keep(MakeShape(kGraphPencil, {{300, 300}, {302, 303}}, Style{kBlue, 0, 3, 1, 16}));
        auto text = LoadFresh(kGraphTextBox, TextBoxRecord("overlapping text", 200, 240, 360, 290));
        text->Init(nullptr, 7, 9001, 0, 0x202020, 0, 0, 2, 16, DefaultWhiteboardFont(), page);
        text->AppendPoint(200, 240);
        text->AppendPoint(360, 290);
        keep(std::move(text));
        auto picture = CreateGraph(kGraphPicture, settings_);
        picture->Init(nullptr, 7, 9002, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), page);
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(qRgb(200, 120, 40));
        static_cast<CGraphPicture*>(picture.get())->SetBitmap(image, 330, 160, FALSE, 0, 0, FALSE);
        keep(std::move(picture));
        return ids;
    }

    // The image as changes left it equals a whole rendering of the model, drawn on one thread
    // and drawn in bands on several.
    ::testing::AssertionResult SameAsWholeRendering(const std::string& step) {
        const QImage pieces = model_.PageImage().copy();
        for (const int threads : {1, 4}) {
            model_.SetRenderThreads(threads);
            model_.RenderPage();
            const auto same = SameImage(pieces, model_.PageImage(),
                                        step + ", threads " + std::to_string(threads));
            if (!same) return same;
        }
        model_.SetRenderThreads(0);
        return ::testing::AssertionSuccess();
    }

    void Drag(int tool, QPoint from, QPoint to) {
        model_.tool = tool;
        model_.OnLButtonDown(nullptr, 0, from.x(), from.y());
        model_.OnMouseMove(nullptr, 0, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        model_.OnMouseMove(nullptr, 0, to.x(), to.y());
        model_.OnLButtonUp(nullptr, 0, to.x(), to.y());
    }

    testfs::TempDir dir_;
    GraphSettings settings_;
    CGraphManager model_{settings_};
};

class IncrementalCases;
using Ids = std::vector<std::pair<DWORD, DWORD>>;

struct Step {
    using Run = std::function<void(IncrementalCases&, const Ids&)>;
    Step(const char* n, Run r) : name(n), run(std::move(r)) {}
    const char* name;
    Run run;
};

// Each case starts from the busy page, then runs its steps, comparing after each.
class IncrementalCases : public Incremental {
  public:
    void Run(const char* name, const std::vector<Step>& steps);
    void TestBody() override {}
    using Incremental::Apply;
    using Incremental::Drag;
    using Incremental::model_;
    using Incremental::Receive;
    using Incremental::RecordOf;
};

void IncrementalCases::Run(const char* name, const std::vector<Step>& steps) {
    const auto ids = FillPage();
    ASSERT_TRUE(SameAsWholeRendering(std::string(name) + ": filled"));
    for (const Step& s : steps) {
        s.run(*this, ids);
        ASSERT_TRUE(SameAsWholeRendering(std::string(name) + ": " + s.name));
    }
}

// The received object that ids[i] names, moved by (dx, dy) and restyled as its creator would
// send it.
std::vector<BYTE> Changed(CGraph& stored, int dx, int dy, const Style* style) {
    std::unique_ptr<CGraph> copy = CreateGraph(stored.GetType());
    const auto saved = SaveOf(stored);
    copy->Load(stored.GetPage(), nullptr, stored.GetId1(), stored.GetId2(), saved.data(),
               static_cast<int>(saved.size()));
    for (int i = 0; i < copy->PointCount(); ++i) {
        const GraphPoint p = copy->PointAt(i);
        copy->SetPoint(i, p.x + dx, p.y + dy);
    }
    if (style)
        copy->SetStyle(style->pen, style->fill, style->penStyle, style->penWidth, style->brush,
                       DefaultWhiteboardFont());
    return BuildObjectRecord(stored.GetPage(), *copy);
}

}  // namespace

TEST(IncrementalRender, EveryChangeLeavesTheImageAWholeRenderingWouldMake) {
    const auto object = [](IncrementalCases& t, const Ids& ids, std::size_t i) {
        return t.model_.FindById(ids[i].first, ids[i].second);
    };
    struct Case {
        Case(const char* n, std::vector<Step> s) : name(n), steps(std::move(s)) {}
        const char* name;
        std::vector<Step> steps;
    };
    const Style restyled{kGreen, kRed, 0, 7, 2};
    const std::vector<Case> cases = {
        {"add",
         {{"a wide stroke on top",
           [](IncrementalCases& t, const Ids&) {
               t.Receive(MakeShape(kGraphPencil, {{50, 50}, {600, 400}, {120, 380}},
                                   Style{0x00AAFF, 0, 0, 4, 16}));
           }},
          {"a hatched box",
           [](IncrementalCases& t, const Ids&) {
               t.Receive(
                   MakeShape(kGraphRect, {{220, 170}, {330, 420}}, Style{0, 0x0080FF, 0, 2, 5}));
           }},
          {"drawn with the mouse",
           [](IncrementalCases& t, const Ids&) {
               t.Drag(CGraphManager::kToolEllipse, {150, 150}, {450, 260});
           }}}},
        {"move",
         {{"a figure under others, received",
           [&](IncrementalCases& t, const Ids& ids) {
               t.Apply(Changed(*object(t, ids, 1), 37, -21, nullptr));
           }},
          {"press on the top object",
           [](IncrementalCases& t, const Ids&) {
               t.model_.tool = CGraphManager::kToolObject;
               t.model_.OnLButtonDown(nullptr, 0, 105, 105);
           }},
          {"a step",
           [](IncrementalCases& t, const Ids&) { t.model_.OnMouseMove(nullptr, 0, 160, 140); }},
          {"release",
           [](IncrementalCases& t, const Ids&) { t.model_.OnLButtonUp(nullptr, 0, 160, 140); }},
          {"a press elsewhere drops it",
           [](IncrementalCases& t, const Ids&) {
               t.model_.tool = CGraphManager::kToolRect;
               t.model_.OnLButtonDown(nullptr, 0, 700, 700);
               t.model_.OnLButtonUp(nullptr, 0, 700, 700);
           }}}},
        {"restyle",
         {{"received, wider and hatched",
           [&](IncrementalCases& t, const Ids& ids) {
               t.Apply(Changed(*object(t, ids, 3), 0, 0, &restyled));
           }},
          {"a stroke received thinner",
           [&](IncrementalCases& t, const Ids& ids) {
               const Style thin{kRed, 0, 0, 1, 16};
               t.Apply(Changed(*object(t, ids, 2), 0, 0, &thin));
           }},
          {"the selected object restyled here",
           [](IncrementalCases& t, const Ids&) {
               t.Drag(CGraphManager::kToolRect, {600, 500}, {700, 600});
               t.model_.penWidth = 9;
               t.model_.brushStyle = 1;
               t.model_.ApplyStyle(nullptr);
           }}}},
        {"delete",
         {{"a received delete of an object in the middle",
           [&](IncrementalCases& t, const Ids& ids) {
               const auto del = BuildDeleteRecord(0, std::span(&ids[1], 1));
               t.Apply(del);
           }},
          {"the Delete tool",
           [](IncrementalCases& t, const Ids&) {
               t.Drag(CGraphManager::kToolDelete, {95, 95}, {110, 110});
           }}}},
        {"clear",
         {{"the page cleared",
           [](IncrementalCases& t, const Ids&) { t.Apply(BuildClearRecord(0, kClearThisPage)); }},
          {"drawn again",
           [](IncrementalCases& t, const Ids&) {
               t.Receive(MakeShape(kGraphRect, {{10, 10}, {90, 90}}, Style{0, kBlue, 0, 2, 17}));
           }}}},
        {"overlapping objects",
         {{"the lowest moved under all the others",
           [&](IncrementalCases& t, const Ids& ids) {
               t.Apply(Changed(*object(t, ids, 0), 120, 60, nullptr));
           }},
          {"a background picture comes beneath",
           [](IncrementalCases& t, const Ids&) {
               QImage grey(300, 300, QImage::Format_RGB32);
               grey.fill(qRgb(128, 128, 128));
               t.model_.AddPicture(grey, 150, 150, FALSE, 0, 0, FALSE, -1, TRUE);
               t.model_.Commit(nullptr);
           }},
          {"the topmost moved off and back",
           [&](IncrementalCases& t, const Ids& ids) {
               t.Apply(Changed(*object(t, ids, 8), -300, 0, nullptr));
               t.Apply(Changed(*object(t, ids, 8), 300, 0, nullptr));
           }}}},
        {"page switch",
         {{"records for a page not shown",
           [](IncrementalCases& t, const Ids&) {
               t.Receive(MakeShape(kGraphRect, {{100, 100}, {500, 500}}, Style{0, kRed, 0, 2, 17}),
                         3);
           }},
          {"turned to it", [](IncrementalCases& t, const Ids&) { t.model_.GotoPage(3); }},
          {"a change there",
           [](IncrementalCases& t, const Ids&) {
               t.Receive(
                   MakeShape(kGraphCircle, {{300, 300}, {400, 400}}, Style{0, kGreen, 0, 3, 0}), 3);
           }},
          {"changes to the page left",
           [&](IncrementalCases& t, const Ids& ids) {
               t.Apply(Changed(*object(t, ids, 0), 50, 50, nullptr));
               t.model_.GotoPage(0);
           }}}},
    };
    for (const Case& c : cases) {
        IncrementalCases t;
        t.Run(c.name, c.steps);
    }
}

// While the page is not shown nothing is drawn; it is whole again when shown.
TEST_F(Incremental, APageNotShownDrawsNothingUntilShown) {
    FillPage();
    model_.TakeChangedArea();
    model_.SetShown(false);
    Receive(MakeShape(kGraphRect, {{600, 600}, {700, 700}}, Style{0, kRed, 0, 2, 17}));
    EXPECT_TRUE(model_.TakeChangedArea().isEmpty());
    model_.SetShown(true);
    EXPECT_FALSE(model_.TakeChangedArea().isEmpty());
    EXPECT_EQ(PixelAt(model_.PageImage(), 650, 650), kRed);
    EXPECT_TRUE(SameAsWholeRendering("shown again"));
}

// A new object changes only its own area; the index finds objects however many there are.
TEST_F(Incremental, AnAddedObjectChangesOnlyItsArea) {
    FillPage();
    model_.TakeChangedArea();
    Receive(MakeShape(kGraphRect, {{800, 900}, {820, 930}}, Style{0, kRed, 0, 2, 17}));
    const QRect changed = model_.TakeChangedArea();
    EXPECT_TRUE(changed.contains(QRect(800, 900, 20, 30)));
    EXPECT_LE(changed.width() * changed.height(), 60 * 70);
}

// A page drawn in bands on several threads is the page drawn on one, pixel for pixel: objects
// crossing the bands' edges, reaching off the page, too large to keep, selected, moving, a
// page of one object and pages with more bands than rows of objects. Each page is drawn first
// in bands (what objects keep is made for it), then again from what they keep.
TEST(BandedRender, EveryPageComesOutAsOneThreadDrawsIt) {
    testfs::TempDir dir;
    GraphSettings settings;
    settings.receiveDir = dir.Path();
    using Fill = std::function<void(CGraphManager&)>;
    // Pictures stored as received, never drawn before the page is.
    const auto picture = [&](CGraphManager& m, int x, int y, bool background) {
        auto g = CreateGraph(background ? kGraphBackPicture : kGraphPicture, settings);
        g->Init(nullptr, 7, static_cast<DWORD>(m.ObjectCount() + 1), 0, 0, 0, 0, 2, 16,
                DefaultWhiteboardFont(), 0);
        QImage image(70, 45, QImage::Format_RGB32);
        image.fill(qRgb(40, 160, 90));
        static_cast<CGraphPicture*>(g.get())->SetBitmap(image, x, y, FALSE, 0, 0, FALSE);
        m.AddObject(std::move(g));
    };
    const auto text = [](CGraphManager& m, int x, int y) {
        m.AddObject(
            LoadFresh(kGraphTextBox, TextBoxRecord("text across bands", x, y, x + 150, y + 60)));
    };
    // Rows where bands meet when t threads draw.
    const auto edges = [](int threads) {
        std::vector<int> rows;
        const int bands = threads * CGraphManager::kBandsPerThread;
        for (int b = 1; b < bands; ++b)
            rows.push_back(CGraphManager::kPageHeight * b / bands);
        return rows;
    };
    struct Case {
        const char* name;
        Fill fill;
    };
    const std::vector<Case> cases = {
        {"one object",
         [](CGraphManager& m) {
             m.AddObject(
                 MakeShape(kGraphRect, {{100, 100}, {300, 260}}, Style{kRed, kBlue, 0, 3, 5}));
         }},
        {"objects across every edge of bands",
         [&](CGraphManager& m) {
             for (const int threads : {2, 3, 8})
                 for (const int row : edges(threads)) {
                     const int x = (row * 7) % 900;
                     m.AddObject(MakeShape(kGraphEllipse, {{x, row - 40}, {x + 160, row + 41}},
                                           Style{kGreen, kRed, 0, 4, row % 6}));
                     m.AddObject(MakeShape(kGraphPencil,
                                           {{x, row - 1}, {x + 90, row + 1}, {x + 180, row}},
                                           Style{kBlue, 0, row % 5, 1 + row % 7, 16}));
                     m.AddObject(MakeShape(kGraphLine, {{x + 200, row}, {x + 260, row}},
                                           Style{0x404040, 0, 0, 1, 16}));
                     m.AddObject(MakeShape(kGraphRoundRect, {{x + 50, row - 2}, {x + 140, row + 3}},
                                           Style{kRed, kGreen, 0, 2, 17}));
                 }
             text(m, 400, edges(3).front() - 30);
             picture(m, 700, edges(8).back() - 20, false);
             picture(m, 20, edges(2).front() - 10, true);
         }},
        {"objects reaching off the page and one too large to keep",
         [](CGraphManager& m) {
             m.AddObject(
                 MakeShape(kGraphRect, {{-80, -60}, {150, 120}}, Style{kRed, kBlue, 0, 5, 4}));
             m.AddObject(MakeShape(kGraphEllipse, {{1100, 1600}, {1350, 1800}},
                                   Style{kGreen, kRed, 0, 3, 17}));
             m.AddObject(MakeShape(kGraphPencil, {{-40, 900}, {600, 1000}, {1300, 950}},
                                   Style{kBlue, 0, 0, 8, 16}));
             m.AddObject(
                 MakeShape(kGraphRect, {{100, 200}, {1000, 1500}}, Style{0, kGreen, 0, 2, 2}));
             m.AddObject(
                 MakeShape(kGraphCircle, {{300, 500}, {700, 900}}, Style{kRed, kBlue, 0, 6, 3}));
         }},
        {"selected objects and a moving one left out",
         [](CGraphManager& m) {
             for (int i = 0; i < 6; ++i)
                 m.AddObject(MakeShape(kGraphRect,
                                       {{100 + 150 * i, 250 * i}, {220 + 150 * i, 250 * i + 290}},
                                       Style{kRed, kBlue, 0, 2, i % 2 ? 17 : 1}))
                     ->SetFlags(i % 2 ? kFlagSelected : 0);
             CGraph* moving = m.AddObject(
                 MakeShape(kGraphEllipse, {{200, 400}, {900, 700}}, Style{kGreen, kRed, 0, 4, 17}));
             moving->SetFlags(kFlagSelected | kFlagMoving);
             m.SetCurrentObject(moving);
         }},
        {"more bands than rows of objects",
         [&](CGraphManager& m) {
             for (int i = 0; i < 40; ++i)
                 m.AddObject(MakeShape(
                     kGraphPencil, {{20 + 28 * i, 800}, {40 + 28 * i, 812}},
                     Style{static_cast<COLORREF>(0x101010 * (i % 15)), 0, i % 5, 1 + i % 4, 16}));
             text(m, 500, 790);
         }},
        {"a busy page of mixed objects",
         [&](CGraphManager& m) {
             for (int i = 0; i < 300; ++i) {
                 const int x = (i * 97) % 1000;
                 const int y = (i * 193) % 1500;
                 const Style style{static_cast<COLORREF>(i * 0x10203), 0xFF0000, i % 5, 1 + i % 6,
                                   i % 3 == 0 ? 17 : (i % 3 == 1 ? 16 : i % 6)};
                 const DWORD type = i % 4 == 0   ? kGraphPencil
                                    : i % 4 == 1 ? kGraphRect
                                    : i % 4 == 2 ? kGraphEllipse
                                                 : kGraphRoundRect;
                 if (type == kGraphPencil)
                     m.AddObject(
                         MakeShape(type, {{x, y}, {x + 60, y + 40}, {x + 120, y + 5}}, style));
                 else
                     m.AddObject(
                         MakeShape(type, {{x, y}, {x + 40 + i % 150, y + 30 + i % 120}}, style));
                 if (i % 50 == 0) text(m, x, y);
                 if (i % 100 == 0) picture(m, x + 30, y + 30, i == 0);
             }
         }},
    };
    for (const Case& c : cases)
        for (const int threads : {2, 3, 8}) {
            const std::string what = std::string(c.name) + ", threads " + std::to_string(threads);
            CGraphManager one(settings);
            one.Init(nullptr, 42, nullptr);
            one.SetRenderThreads(1);
            c.fill(one);
            one.RenderPage();
            CGraphManager banded(settings);
            banded.Init(nullptr, 42, nullptr);
            banded.SetRenderThreads(threads);
            c.fill(banded);
            banded.RenderPage();
            EXPECT_TRUE(SameImage(banded.PageImage(), one.PageImage(), what + ", made"));
            banded.RenderPage();
            EXPECT_TRUE(SameImage(banded.PageImage(), one.PageImage(), what + ", kept"));
        }
}

// A stroke or figure paints only inside the area that decides which bands and redrawn areas
// draw it (tighter than its bounds with handles), whatever its kind, pen, brush and points; a
// selected one is given its handles.
TEST(InkArea, HoldsEveryPixelAnObjectPaints) {
    struct Shape {
        DWORD type;
        std::vector<std::pair<int, int>> points;
    };
    const std::vector<Shape> shapes = {
        {kGraphPencil, {{300, 300}, {340, 260}, {341, 330}, {420, 300}, {300, 301}}},
        {kGraphPencil, {{300, 300}, {300, 300}}},              // a dot
        {kGraphPencil, {{300, 300}, {500, 300}, {300, 300}}},  // back on itself
        {kGraphLine, {{300, 300}, {470, 410}}},
        {kGraphLine, {{470, 300}, {300, 301}}},
        {kGraphLine, {{300, 300}, {300, 300}}},
        {kGraphRect, {{450, 420}, {300, 300}}},
        {kGraphRect, {{300, 300}, {301, 500}}},
        {kGraphRoundRect, {{300, 300}, {460, 380}}},
        {kGraphCircle, {{300, 300}, {420, 420}}},
        {kGraphEllipse, {{300, 300}, {500, 350}}},
        {kGraphEllipse, {{300, 300}, {302, 303}}},
    };
    testfs::TempDir dir;
    GraphSettings settings;
    settings.receiveDir = dir.Path();
    int checked = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i)
        for (const int width : {1, 2, 3, 6, 9, 20})
            for (const int penStyle : {0, 2})
                for (const int brush : {16, 17})
                    for (const bool selected : {false, true}) {
                        CGraphManager model(settings);
                        model.Init(nullptr, 42, nullptr);
                        model.SetRenderThreads(1);
                        CGraph* g =
                            model.AddObject(MakeShape(shapes[i].type, shapes[i].points,
                                                      Style{kBlue, kRed, penStyle, width, brush}));
                        if (selected) g->SetFlags(kFlagSelected);
                        model.RenderPage();
                        const QImage& page = model.PageImage();
                        const QRgb empty = page.pixel(0, 0);
                        const QRect ink = CGraphManager::InkArea(*g);
                        // Every shape lies well inside this window.
                        QRect painted;
                        for (int y = 150; y < 650; ++y) {
                            const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
                            for (int x = 150; x < 650; ++x)
                                if (row[x] != empty) painted |= QRect(x, y, 1, 1);
                        }
                        const std::string what =
                            "shape " + std::to_string(i) + ", width " + std::to_string(width) +
                            ", pen " + std::to_string(penStyle) + ", brush " +
                            std::to_string(brush) + (selected ? ", selected" : "");
                        if (painted.isEmpty()) continue;  // a thin dot draws nothing
                        ++checked;
                        EXPECT_TRUE(ink.contains(painted)) << what;
                    }
    EXPECT_GT(checked, 500);
}

// The first drawing of a page received while hidden draws its strokes and figures straight
// onto the page image, making nothing they keep; what they keep, made afterwards in idle time
// or by the next whole rendering, draws the same pixels.
TEST_F(Incremental, AFirstDrawWithoutKeptDrawingsHasThePixelsOfOneWithThem) {
    const auto keepers = [&] {
        std::vector<CGraph*> found;
        for (int i = 0; i < model_.ObjectCount(); ++i)
            if (model_.ObjectAt(i)->GetType() >= kGraphPencil &&
                model_.ObjectAt(i)->GetType() <= kGraphEllipse)
                found.push_back(model_.ObjectAt(i));
        return found;
    };
    model_.SetShown(false);
    FillPage();
    for (int i = 0; i < 120; ++i) {
        const int x = (i * 97) % 1000;
        const int y = (i * 193) % 1500;
        const Style style{static_cast<COLORREF>(i * 0x10203), 0xFF0000, i % 5, 1 + i % 6,
                          i % 3 == 0 ? 17 : (i % 3 == 1 ? 16 : i % 6)};
        const DWORD type = kGraphPencil + static_cast<DWORD>(i % 6);
        std::vector<std::pair<int, int>> points{{x, y}, {x + 40 + i % 150, y + 30 + i % 120}};
        if (type == kGraphPencil) points.emplace_back(x + 20, y + 9);
        Receive(MakeShape(type, points, style));
    }
    ASSERT_GT(keepers().size(), 100u);
    struct Way {
        const char* name;
        int threads;
        bool idle;  // made by KeepDrawings, else by the next whole rendering
    };
    for (const Way& way : {Way{"one thread, idle", 1, true}, Way{"one thread, redrawn", 1, false},
                           Way{"bands, idle", 4, true}, Way{"bands, redrawn", 4, false}}) {
        model_.SetRenderThreads(way.threads);
        // Every object changed: nothing of it kept, nothing drawn yet as it is.
        for (CGraph* g : keepers())
            g->SetPoint(0, g->PointAt(0).x, g->PointAt(0).y);
        model_.SetShown(false);
        model_.RenderPage();
        model_.SetShown(true);
        for (CGraph* g : keepers())
            EXPECT_FALSE(g->KeptUpToDate()) << way.name;
        const QImage first = model_.PageImage().copy();
        if (way.idle) {
            int steps = 0;
            while (model_.KeepDrawings(16))
                ASSERT_LT(++steps, 100) << way.name;
        } else {
            model_.RenderPage();
        }
        for (CGraph* g : keepers())
            EXPECT_TRUE(g->KeptUpToDate()) << way.name;
        model_.RenderPage();
        EXPECT_TRUE(SameImage(model_.PageImage(), first, way.name));
        EXPECT_FALSE(model_.KeepDrawings(16)) << way.name;
    }
}

// A job's pieces are shared between the caller and the application pool's threads (a fill Qt's
// raster engine makes on a pool thread is not split again among the same threads), each piece
// runs once, nothing of a job runs after Run returns, and the same workers take job after job.
struct BandJob {
    int threads;
    int count;
};
class BandWorkersJobs : public ::testing::TestWithParam<BandJob> {};

TEST_P(BandWorkersJobs, EveryPieceOnceSharedWithThePoolAndNoneAfterReturn) {
    const BandJob job = GetParam();
    const bool shared = job.threads > 1 && job.count > 1;
    BandWorkers workers(job.threads);
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(job.count));
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<int> onPool{0};
    std::atomic<int> afterReturn{0};
    std::atomic<bool> returned{false};
    constexpr int kJobs = 3;
    for (int round = 0; round < kJobs; ++round) {
        returned = false;
        std::atomic<bool> poolCame{false};
        workers.Run(job.count, [&](int i) {
            const int now = ++inside;
            for (int most = mostInside.load();
                 now > most && !mostInside.compare_exchange_weak(most, now);) {
            }
            ++runs[static_cast<std::size_t>(i)];
            if (BandWorkers::Pool()->contains(QThread::currentThread())) {
                ++onPool;
                poolCame = true;
            } else if (shared) {
                // The caller's pieces wait (bounded) for a helper, so that the job is shared
                // however slowly the pool's threads start.
                for (int k = 0; k < 5000 && !poolCame; ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (returned) ++afterReturn;
            --inside;
        });
        returned = true;
        EXPECT_EQ(inside.load(), 0);
    }
    for (const auto& r : runs)
        EXPECT_EQ(r.load(), kJobs);
    EXPECT_EQ(afterReturn.load(), 0);
    EXPECT_LE(mostInside.load(), std::max(job.threads, 1));
    if (shared)
        EXPECT_GT(onPool.load(), 0);
    else
        EXPECT_EQ(onPool.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Jobs, BandWorkersJobs,
                         ::testing::Values(BandJob{1, 5}, BandJob{2, 1}, BandJob{2, 6},
                                           BandJob{4, 16}, BandJob{8, 3}, BandJob{3, 0}));

// When every thread of the pool is busy with other work the caller draws the whole job itself
// and returns without waiting for room; the helpers it queued are taken back and never run.
TEST(BandWorkers, ABusyPoolLeavesTheJobToTheCaller) {
    QThreadPool* pool = BandWorkers::Pool();
    const int poolThreads = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < poolThreads; ++i)
        pool->start([&] {
            started.release();
            release.acquire();
        });
    ASSERT_TRUE(started.tryAcquire(poolThreads, 10000));
    std::vector<int> runs(8, 0);
    std::atomic<int> elsewhere{0};
    {
        BandWorkers workers(4);
        const std::thread::id caller = std::this_thread::get_id();
        workers.Run(8, [&](int i) {
            if (std::this_thread::get_id() != caller) {
                ++elsewhere;
                return;
            }
            ++runs[static_cast<std::size_t>(i)];
        });
        EXPECT_EQ(runs, std::vector<int>(8, 1));
    }
    release.release(poolThreads);
    EXPECT_TRUE(pool->waitForDone(10000));
    EXPECT_EQ(elsewhere.load(), 0);
}
