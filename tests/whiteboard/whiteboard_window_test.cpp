// The whiteboard window on the offscreen screen: editing through mouse events, the drawing
// right, page commands and their records, the page rule for received records, paste, file
// opening, the late joiner's package name, and records arriving on another thread.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <atomic>
#include <fstream>
#include <thread>

#include "platform/ScriptedDialogService.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"
#include "whiteboard/CTextBoxGraph.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphFileReader.h"
#include "whiteboard/GraphRecord.h"
#include "whiteboard/GraphTypes.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

namespace {

struct Sent {
    std::vector<BYTE> record;
    bool toNetwork = false;
};

WhiteboardRights Teacher() {
    WhiteboardRights r;
    r.inClassroom = true;
    r.inCharge = true;
    r.role = WhiteboardRights::kRoleTeacher;
    return r;
}

WhiteboardRights Student() {
    WhiteboardRights r;
    r.inClassroom = true;
    r.role = WhiteboardRights::kRoleStudent;
    return r;
}

std::vector<BYTE> PageLineRecord(DWORD page, DWORD id1, DWORD id2, int x) {
    auto line = MakeShape(kGraphLine, {{x, 0}, {x, 200}});
    auto r = Bytes().u32(page).u32(id1).u32(id2).u32(kGraphLine).get();
    const auto saved = SaveOf(*line);
    r.insert(r.end(), saved.begin(), saved.end());
    return r;
}

class Board : public ::testing::Test {
  protected:
    Board() {
        settings_.graph.receiveDir = dir_.Path();
        settings_.ownUserId = 100;
        window_ = std::make_unique<CWhiteBoardWnd>(settings_);
        window_->CreateBoard(nullptr, QRect(0, 0, 700, 600), true);
        window_->SetRecordSender([this](const BYTE* r, int n, bool toNetwork) {
            sent_.push_back({std::vector<BYTE>(r, r + n), toNetwork});
        });
        window_->SetRecordTap([this](const BYTE*, int) { ++tapped_; });
        window_->SetRights(Teacher());
    }

    QPoint Device(QPoint page) const { return window_->PrepareTransform().map(page); }
    void Mouse(QEvent::Type type, QPoint page, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local(Device(page));
        const QPointF global(window_->viewport()->mapToGlobal(Device(page)));
        QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window_->viewport(), &event);
    }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        Mouse(QEvent::MouseButtonPress, p, b, b);
    }
    void Move(QPoint p) { Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint p) { Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void Drag(int tool, QPoint from, QPoint to) {
        window_->Model().tool = tool;
        Press(from);
        Move((from + to) / 2);
        Move(to);
        Release(to);
    }
    std::optional<GraphRecordView> Last() const {
        if (sent_.empty()) return std::nullopt;
        return ReadGraphRecord(sent_.back().record);
    }
    QString WriteFile(const std::string& name, const std::vector<BYTE>& bytes) {
        const auto path = dir_.Path() / name;
        testfs::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return QString::fromStdString(path.string());
    }

    testfs::TempDir dir_;
    WhiteboardSettings settings_;
    std::unique_ptr<CWhiteBoardWnd> window_;
    std::vector<Sent> sent_;
    int tapped_ = 0;
};

}  // namespace

TEST_F(Board, AStrokeDrawnWithTheMouseIsSentOnceAndRecorded) {
    Drag(CGraphManager::kToolPencil, {50, 50}, {250, 150});
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_TRUE(sent_[0].toNetwork);
    EXPECT_EQ(tapped_, 1);
    const auto r = Last();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, kGraphPencil);
    EXPECT_EQ(r->id1, 100u);
    EXPECT_EQ(r->id2, 0u);
    ASSERT_EQ(window_->Model().ObjectCount(), 1);
    EXPECT_EQ(window_->Model().ObjectAt(0)->PointAt(0), (GraphPoint{50, 50}));
    EXPECT_EQ(PixelAt(window_->Model().PageImage(), 150, 100), 0u);
    // The window paints the page image.
    const QImage shown = window_->viewport()->grab().toImage();
    const QPoint at = Device({150, 100});
    EXPECT_EQ(RefFromRgb(shown.pixel(at)), 0u);
}

TEST_F(Board, TheDrawingRightGatesThePress) {
    struct Case {
        const char* who;
        WhiteboardRights rights;
        bool draws;
    };
    WhiteboardRights outside = Teacher();
    outside.inClassroom = false;
    WhiteboardRights forbidden = Student();
    forbidden.memberFlags = kMemberFlagWhiteboardForbidden;
    WhiteboardRights forbiddenInCharge = forbidden;
    forbiddenInCharge.inCharge = true;
    WhiteboardRights adminStudent = Student();
    adminStudent.adminMode = true;
    WhiteboardRights adminTeacher = Teacher();
    adminTeacher.inCharge = false;
    adminTeacher.adminMode = true;
    const Case cases[] = {
        {"outside a classroom", outside, false},
        {"forbidden", forbidden, false},
        {"forbidden in charge", forbiddenInCharge, true},
        {"student, admin mode", adminStudent, false},
        {"teacher, admin mode", adminTeacher, true},
        {"student", Student(), true},
    };
    for (const auto& c : cases) {
        window_->Model().ClearAll();
        window_->SetRights(c.rights);
        sent_.clear();
        Drag(CGraphManager::kToolRect, {100, 100}, {200, 200});
        EXPECT_EQ(window_->Model().ObjectCount(), c.draws ? 1 : 0) << c.who;
        EXPECT_EQ(sent_.size(), c.draws ? 1u : 0u) << c.who;
    }
    // The rights are asked for at every use.
    bool allowed = false;
    window_->SetRightsProvider([&] { return allowed ? Teacher() : Student(); });
    EXPECT_TRUE(window_->Rights().inCharge == false);
    allowed = true;
    EXPECT_TRUE(window_->Rights().inCharge);
}

TEST_F(Board, LosingTheRightEndsAStrokeInProgress) {
    window_->Model().tool = CGraphManager::kToolPencil;
    Press({100, 100});
    Move({150, 130});
    EXPECT_TRUE(sent_.empty());
    QCursor::setPos(window_->viewport()->mapToGlobal(Device({180, 160})));
    window_->EnableDrawing(FALSE);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(Last()->type, kGraphPencil);
    Move({300, 300});
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(Board, TheObjectToolMovesTheObjectOnTop) {
    Drag(CGraphManager::kToolRect, {100, 100}, {300, 300});
    Drag(CGraphManager::kToolRect, {200, 200}, {400, 400});
    window_->Model().tool = CGraphManager::kToolPencil;  // let go of the selection
    Press({600, 600});
    Release({600, 600});
    sent_.clear();
    Drag(CGraphManager::kToolObject, {250, 200}, {270, 230});
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(Last()->type, kGraphRect);
    EXPECT_EQ(Last()->id2, 1u);
    CGraph* newer = window_->Model().ObjectAt(1);
    EXPECT_EQ(newer->PointAt(0), (GraphPoint{220, 230}));
    EXPECT_EQ(window_->Model().ObjectAt(0)->PointAt(0), (GraphPoint{100, 100}));
}

TEST_F(Board, TheObjectBandSelectsOnlyAnEnclosedOlderObject) {
    Drag(CGraphManager::kToolLine, {100, 100}, {150, 150});
    Drag(CGraphManager::kToolLine, {200, 100}, {250, 150});
    sent_.clear();
    // Touching without enclosing selects nothing.
    Drag(CGraphManager::kToolObject, {120, 20}, {500, 120});
    EXPECT_EQ(window_->Model().GetCurrentObject(), nullptr);
    // Around both: only the older one.
    Drag(CGraphManager::kToolObject, {60, 40}, {320, 220});
    EXPECT_EQ(window_->Model().GetCurrentObject(), window_->Model().ObjectAt(0));
    EXPECT_TRUE(sent_.empty());
}

TEST_F(Board, ATextBoxIsSentWhenAPressLandsOutsideIt) {
    Drag(CGraphManager::kToolText, {100, 100}, {200, 130});
    EXPECT_TRUE(sent_.empty());
    auto* edit = window_->viewport()->findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setPlainText(QStringLiteral("abc"));
    // Another member's record for the box being typed into does not touch it.
    const auto remote = Bytes()
                            .u32(0)
                            .u32(100)
                            .u32(0)
                            .u32(kGraphTextBox)
                            .raw(TextBoxRecord("remote", 0, 0, 50, 20))
                            .get();
    std::thread([&] {
        window_->OnGraphData(remote.data(), static_cast<int>(remote.size()), 7);
    }).join();
    window_->Model().tool = CGraphManager::kToolPencil;
    Press({500, 500});
    ASSERT_GE(sent_.size(), 1u);
    const auto r = ReadGraphRecord(sent_[0].record);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, kGraphTextBox);
    EXPECT_EQ(static_cast<CTextBoxGraph*>(window_->Model().ObjectAt(0))->GetText(), "abc");
    Release({500, 500});
}

TEST_F(Board, CancellingRemovesTheObjectBeingDrawnOnly) {
    Drag(CGraphManager::kToolLine, {10, 10}, {60, 60});
    window_->Model().tool = CGraphManager::kToolRect;
    Press({100, 100});
    Move({200, 200});
    // A received object arrives during the gesture.
    const auto received = PageLineRecord(0, 7, 7, 500);
    window_->OnGraphData(received.data(), static_cast<int>(received.size()), 7);
    window_->Model().OnCancelMode();
    ASSERT_EQ(window_->Model().ObjectCount(), 2);
    EXPECT_EQ(window_->Model().ObjectAt(1)->GetId1(), 7u);
    // A band gesture cancelled leaves the store alone.
    window_->Model().tool = CGraphManager::kToolDelete;
    Press({5, 5});
    window_->Model().OnCancelMode();
    EXPECT_EQ(window_->Model().ObjectCount(), 2);
}

TEST_F(Board, AStrokeWhoseReleaseWasLostIsSentAtTheNextMove) {
    window_->Model().tool = CGraphManager::kToolPencil;
    Press({100, 100});
    Move({150, 150});
    Move({200, 160});
    EXPECT_TRUE(sent_.empty());
    // The pointer comes back with the button up: the stroke ends and goes out once.
    Mouse(QEvent::MouseMove, {210, 170}, Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(sent_.size(), 1u);
    ASSERT_EQ(window_->Model().ObjectCount(), 1);
    EXPECT_EQ(window_->Model().ObjectAt(0)->GetFlags() & kFlagCreating, 0u);
    Mouse(QEvent::MouseMove, {220, 180}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(Board, AModalDialogTakingTheMouseCancelsTheGesture) {
    QWidget host;
    window_->setParent(&host);
    host.resize(700, 600);
    host.show();
    Drag(CGraphManager::kToolLine, {10, 10}, {60, 60});
    ASSERT_EQ(window_->Model().ObjectCount(), 1);
    window_->Model().tool = CGraphManager::kToolRect;
    Press({100, 100});
    Move({200, 200});
    ASSERT_EQ(window_->Model().ObjectCount(), 2);
    // A dialog opens in the middle of the drag: its button release never comes here.
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->Model().ObjectCount(), 1);
    EXPECT_EQ(window_->Model().GetCurrentObject(), nullptr);
    dialog.close();
    // Later moves draw nothing.
    Move({300, 300});
    EXPECT_EQ(window_->Model().ObjectCount(), 1);
    window_->setParent(nullptr);
}

TEST_F(Board, PasteLandsAtTheLastRightClickThenAtTheOrigin) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    EXPECT_FALSE(window_->BuildContextMenu()->actions().front()->isEnabled());
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::blue);
    clipboard->setImage(image);
    EXPECT_TRUE(window_->BuildContextMenu()->actions().front()->isEnabled());
    Press({300, 200}, Qt::RightButton);
    EXPECT_EQ(window_->PastePoint(), QPoint(300, 200));
    window_->Paste();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(Last()->type, kGraphPicture);
    CGraph* picture = window_->Model().ObjectAt(0);
    EXPECT_EQ(picture->PointAt(0), (GraphPoint{300, 200}));
    EXPECT_EQ(picture->PointAt(1), (GraphPoint{620, 440}));  // cut to 320 × 240
    window_->Paste();
    EXPECT_EQ(window_->Model().ObjectAt(1)->PointAt(0), (GraphPoint{0, 0}));
    // Scaled pasting fits the first dimension found too large.
    window_->SetPasteSettings(true, true, QSize(0, 0));
    clipboard->setImage(QImage(400, 1000, QImage::Format_RGB32));
    window_->Paste();
    EXPECT_EQ(window_->Model().ObjectAt(2)->PointAt(1), (GraphPoint{320, 800}));
    clipboard->setText(QStringLiteral("pasted"));
    window_->Paste();
    EXPECT_EQ(Last()->type, kGraphTextBox);
    EXPECT_EQ(static_cast<CTextBoxGraph*>(window_->Model().ObjectAt(3))->GetText(), "pasted");
    clipboard->clear();
}

TEST_F(Board, RefreshClearsEverywhereOnlyWhenInCharge) {
    window_->SetRights(Student());
    Drag(CGraphManager::kToolLine, {10, 10}, {60, 60});
    sent_.clear();
    window_->OnCommand(ID_WB_REFRESH);
    EXPECT_EQ(window_->Model().ObjectCount(), 0);
    EXPECT_TRUE(sent_.empty());

    window_->SetRights(Teacher());
    window_->GotoPage(3);
    Drag(CGraphManager::kToolLine, {10, 10}, {60, 60});
    sent_.clear();
    window_->OnCommand(ID_WB_REFRESH);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].record, BuildClearRecord(3, kClearThisPage));
    window_->SetText("pages.kvz");
    window_->OnCommand(ID_WB_REFRESH_ALL);
    EXPECT_EQ(sent_.back().record, BuildClearRecord(3, kClearEveryPage));
    EXPECT_TRUE(window_->GetText().empty());
}

TEST_F(Board, PageTabsLeadTheClassOnlyWhenInCharge) {
    window_->OnPageTabSelected(4);
    EXPECT_EQ(window_->GetPage(), 4u);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].record, BuildTurnPageRecord(4));
    window_->SetRights(Student());
    window_->OnPageTabSelected(6);
    EXPECT_EQ(window_->GetPage(), 6u);
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(Board, ReceivedRecordsOfAnotherPageTurnMembersNotInCharge) {
    std::vector<DWORD> requested;
    window_->SetPageRequestHandler([&](DWORD page) {
        requested.push_back(page);
        window_->GotoPage(page);
    });
    const auto turn5 = BuildTurnPageRecord(5);
    const auto turn7 = BuildTurnPageRecord(7);
    // In charge: only a local replay moves the page.
    std::thread([&] {
        window_->OnGraphData(turn5.data(), static_cast<int>(turn5.size()), 9);
    }).join();
    qttest::Settle();
    EXPECT_TRUE(requested.empty());
    std::thread([&] {
        window_->OnGraphData(turn5.data(), static_cast<int>(turn5.size()), 0);
    }).join();
    ASSERT_TRUE(qttest::SpinUntil([&] { return !requested.empty(); }));
    EXPECT_EQ(requested.front(), 5u);
    window_->SetRights(Student());
    std::thread([&] {
        window_->OnGraphData(turn7.data(), static_cast<int>(turn7.size()), 9);
    }).join();
    ASSERT_TRUE(qttest::SpinUntil([&] { return requested.size() == 2; }));
    EXPECT_EQ(window_->GetPage(), 7u);
    // Without the main view the window turns itself; a far page is no fault.
    window_->SetPageRequestHandler(nullptr);
    const auto far = BuildTurnPageRecord(0xFFFFFFF0);
    window_->OnGraphData(far.data(), static_cast<int>(far.size()), 9);
    ASSERT_TRUE(qttest::SpinUntil([&] { return window_->GetPage() == 0xFFFFFFF0; }));
}

// A receive thread applies records while the window paints and the user draws.
TEST_F(Board, RecordsFromAReceiveThreadWhileTheWindowPaints) {
    constexpr int kRecords = 200;
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (int i = 0; i < kRecords; ++i) {
            const auto r = PageLineRecord(0, 7, static_cast<DWORD>(i), i * 3);
            window_->OnGraphData(r.data(), static_cast<int>(r.size()), 7);
        }
        const auto del = BuildDeleteRecord(0, std::vector<std::pair<DWORD, DWORD>>{{7, 0}});
        window_->OnGraphData(del.data(), static_cast<int>(del.size()), 7);
        done = true;
    });
    int strokes = 0;
    while (!done && strokes < 2000) {
        Drag(CGraphManager::kToolPencil, {650, 100 + strokes % 400}, {690, 120});
        window_->viewport()->repaint();
        QCoreApplication::processEvents();
        ++strokes;
    }
    receiver.join();
    qttest::Settle();
    EXPECT_EQ(window_->Model().ObjectCount(), kRecords - 1 + strokes);
    const QImage shown = window_->viewport()->grab().toImage();
    EXPECT_EQ(RefFromRgb(shown.pixel(Device({300, 100}))), 0u);  // line (7, 100)
}

TEST_F(Board, OpeningFilesByExtension) {
    ScriptedDialogService dialogs;
    ScopedDialogService scoped(&dialogs);
    // A whiteboard file with one line becomes one group, sent once.
    const auto line = Bytes().u32(0).u8(0).u8(2).u32(2).point(0, 0).point(80, 40).get();
    Bytes file;
    file.u32(kGraphFileMagic).u32(4).u32(0).point(10, 10).point(110, 60).u32(1);
    file.u32(3).u32(static_cast<std::uint32_t>(line.size())).raw(line);
    EXPECT_TRUE(window_->OpenFile(WriteFile("shape.kgp", file.get())));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(Last()->type, kGraphGroup);

    // A picture keeps its size; the extension's case does not matter.
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::green);
    const auto picturePath = dir_.Path() / "picture.BMP";
    ASSERT_TRUE(image.save(QString::fromStdString(picturePath.string()), "BMP"));
    Press({50, 60}, Qt::RightButton);
    EXPECT_TRUE(window_->OpenFile(QString::fromStdString(picturePath.string())));
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(Last()->type, kGraphPicture);
    CGraph* picture = window_->Model().ObjectAt(1);
    EXPECT_EQ(picture->PointAt(0), (GraphPoint{50, 60}));
    EXPECT_EQ(picture->PointAt(1), (GraphPoint{690, 540}));

    // Other extensions and unreadable files are reported.
    const QString text = WriteFile("notes.txt", {'h', 'i'});
    const QString broken = WriteFile("broken.jpg", {1, 2, 3});
    dialogs.QueueFiles({text});
    window_->OnFileOpen();
    dialogs.QueueFiles({broken});
    window_->OnFileOpen();
    dialogs.QueueFiles({});
    window_->OnFileOpen();
    const auto boxes = dialogs.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Failed to open the file!"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(dialogs.FileDialogs()[0].request.filter,
              QString::fromLatin1(CWhiteBoardWnd::kOpenFilter));
    EXPECT_EQ(sent_.size(), 2u);
}

TEST_F(Board, TheLateJoinerGetsThePackageName) {
    std::vector<std::pair<DWORD, std::vector<BYTE>>> out;
    window_->SetPackageNameSender(
        [&](DWORD user, const std::vector<BYTE>& body) { out.emplace_back(user, body); });
    window_->SetPrintRate(2);
    window_->SendText(55);
    EXPECT_TRUE(out.empty());
    window_->SetText("123.kvz");
    window_->SendText(55);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first, 55u);
    EXPECT_EQ(out[0].second, BuildPackageNameBody(100, "123.kvz", 2));
    window_->ClearAll();
    window_->SendText(56);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(Board, BackgroundPicturesAreOnlyRecorded) {
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const auto path = dir_.Path() / "00000001.bmp";
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "BMP"));
    EXPECT_TRUE(window_->LoadPicture(QString::fromStdString(path.string()), 2, TRUE));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_FALSE(sent_[0].toNetwork);
    EXPECT_EQ(tapped_, 1);
    EXPECT_EQ(Last()->page, 2u);
}

TEST_F(Board, TypedTextIsCommittedWhenThePageTurns) {
    Drag(CGraphManager::kToolText, {100, 100}, {200, 130});
    auto* edit = window_->viewport()->findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setPlainText(QStringLiteral("xyz"));
    window_->GotoPage(1);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(Last()->type, kGraphTextBox);
    EXPECT_EQ(Last()->page, 0u);
    EXPECT_FALSE(edit->isVisible());
    window_->GotoPage(0);
    // Drawn again on its page now that typing has ended.
    EXPECT_EQ(window_->Model().ObjectAt(0)->GetFlags() & kFlagEditing, 0u);
    EXPECT_EQ(static_cast<CTextBoxGraph*>(window_->Model().ObjectAt(0))->GetText(), "xyz");
}

TEST_F(Board, OwnRecordsEchoedBackAreIgnoredAndTheColourRedraws) {
    const auto own = PageLineRecord(0, 100, 50, 30);
    window_->OnGraphData(own.data(), static_cast<int>(own.size()), 100);
    EXPECT_EQ(window_->Model().ObjectCount(), 0);
    window_->OnGraphData(own.data(), static_cast<int>(own.size()), 0);  // a local replay
    EXPECT_EQ(window_->Model().ObjectCount(), 1);
    window_->SetBoardColour(0x00FFFF);
    EXPECT_EQ(PixelAt(window_->Model().PageImage(), 600, 600), 0x00FFFFu);
    EXPECT_EQ(PixelAt(window_->Model().PageImage(), 30, 100), 0u);
}

// A page received while the board is hidden is drawn when shown without making what its
// objects keep of their drawings; the window makes that afterwards while idle, pixels unchanged.
TEST_F(Board, KeptDrawingsOfAReceivedPageAreMadeWhileIdle) {
    window_->hide();
    constexpr int kRecords = 150;
    for (int i = 0; i < kRecords; ++i) {
        const auto r = PageLineRecord(0, 7, static_cast<DWORD>(i), 10 + i * 4);
        window_->OnGraphData(r.data(), static_cast<int>(r.size()), 7);
    }
    qttest::Settle();
    ASSERT_EQ(window_->Model().ObjectCount(), kRecords);
    const auto kept = [&] {
        int n = 0;
        for (int i = 0; i < window_->Model().ObjectCount(); ++i)
            n += window_->Model().ObjectAt(i)->KeptUpToDate() ? 1 : 0;
        return n;
    };
    window_->show();
    EXPECT_EQ(kept(), 0);
    const QImage first = window_->Model().PageImage().copy();
    window_->viewport()->repaint();
    ASSERT_TRUE(qttest::SpinUntil([&] { return kept() == kRecords; }));
    window_->Model().RenderPage();
    EXPECT_EQ(window_->Model().PageImage(), first);
}
