#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "shell/CColourPicker.h"
#include "shell/CColourPickerPopup.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

constexpr UINT kId = 1283;
constexpr COLORREF kRed = RGB(255, 0, 0);  // cell (2, 0)
constexpr COLORREF kOdd = RGB(1, 2, 3);    // in no cell
constexpr COLORREF kDialogColour = RGB(9, 8, 7);

class ColourPickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        owner_.resize(400, 300);
        picker_ = new CColourPicker(&owner_, kId);  // a child of the owner
        picker_->move(20, 20);
        owner_.show();
        CColourPickerPopup::SetScreenSource([](QPoint) { return QRect(0, 0, 800, 800); });
        CColourPickerPopup::SetColourDialog([this](QWidget*, COLORREF initial, COLORREF* out) {
            dialogInitial_ = initial;
            if (!dialogAnswer_) return false;
            *out = kDialogColour;
            return true;
        });
        owner_.onMessage = [this](const ReceivedMessage& m) {
            colourWhenTold_.push_back(picker_->GetColour());
            (void)m;
        };
    }
    void TearDown() override {
        if (picker_->Popup()) picker_->Popup()->close();
        PumpEvents();
    }

    CColourPickerPopup* Open(COLORREF colour) {
        picker_->SetColour(colour);
        owner_.messages.clear();
        colourWhenTold_.clear();
        picker_->OnClicked();
        return picker_->Popup();
    }
    void Key(QWidget* w, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    void Mouse(QWidget* w, QEvent::Type type, QPoint p) {
        QMouseEvent e(
            type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::NoButton),
            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    std::vector<UINT> Messages() const {
        std::vector<UINT> out;
        for (const auto& m : owner_.messages)
            out.push_back(m.message);
        return out;
    }

    MessageRecorder owner_;
    CColourPicker* picker_ = nullptr;
    bool dialogAnswer_ = true;
    COLORREF dialogInitial_ = 0;
    std::vector<COLORREF> colourWhenTold_;
};

TEST_F(ColourPickerTest, OpeningMarksTheChosenCellAndTellsTheParent) {
    CColourPickerPopup* popup = Open(kRed);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(picker_->IsActive());
    EXPECT_EQ(popup->ChosenRow(), 2);
    EXPECT_EQ(popup->ChosenColumn(), 0);
    EXPECT_EQ(popup->Rows(), 5);
    ASSERT_EQ(owner_.messages.size(), 1u);
    EXPECT_EQ(owner_.messages[0].message, WM_COLOUR_DROPDOWN);
    EXPECT_EQ(owner_.messages[0].wParam, kRed);
    EXPECT_EQ(owner_.messages[0].lParam, static_cast<LPARAM>(kId));
    // The chosen cell is drawn lighter than the others.
    const QImage face = popup->grab().toImage();
    const QRect chosen = popup->CellRect(2, 0), other = popup->CellRect(2, 1);
    EXPECT_NE(face.pixel(chosen.topLeft() + QPoint(2, 2)),
              face.pixel(other.topLeft() + QPoint(2, 2)));
    Key(popup, Qt::Key_Escape);
    PumpEvents();
    EXPECT_EQ(picker_->Popup(), nullptr);
    EXPECT_FALSE(picker_->IsActive());

    popup = Open(kOdd);
    EXPECT_EQ(popup->ChosenRow(), CColourPickerPopup::kTextButton);
}

TEST_F(ColourPickerTest, EnterWithoutMovingChoosesTheInitialColour) {
    CColourPickerPopup* popup = Open(kRed);
    Key(popup, Qt::Key_Return);
    PumpEvents();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_COLOUR_DROPDOWN, WM_COLOUR_CLOSEUP,
                                             WM_COLOUR_SELENDOK, WM_COLOUR_PICKED}));
    for (const auto& m : owner_.messages) {
        EXPECT_EQ(m.wParam, kRed);
        EXPECT_EQ(m.lParam, static_cast<LPARAM>(kId));
    }
    EXPECT_EQ(picker_->GetColour(), kRed);
}

TEST_F(ColourPickerTest, KeyboardMovesAndReportsEveryCell) {
    CColourPickerPopup* popup = Open(kOdd);
    auto at = [&] { return std::make_pair(popup->CurrentRow(), popup->CurrentColumn()); };
    const int T = CColourPickerPopup::kTextButton;
    Key(popup, Qt::Key_Down);
    EXPECT_EQ(at(), std::make_pair(0, 0));
    for (int i = 0; i < 4; ++i)
        Key(popup, Qt::Key_Down);
    EXPECT_EQ(at(), std::make_pair(4, 0));
    Key(popup, Qt::Key_Down);
    EXPECT_EQ(at(), std::make_pair(T, T));
    Key(popup, Qt::Key_Down);
    EXPECT_EQ(at(), std::make_pair(0, 0));
    Key(popup, Qt::Key_Up);
    EXPECT_EQ(at(), std::make_pair(T, T));
    Key(popup, Qt::Key_Up);
    EXPECT_EQ(at(), std::make_pair(4, 0));
    Key(popup, Qt::Key_Left);
    EXPECT_EQ(at(), std::make_pair(4, 7));
    Key(popup, Qt::Key_Right);
    EXPECT_EQ(at(), std::make_pair(4, 0));
    Key(popup, Qt::Key_Up);
    Key(popup, Qt::Key_Up);
    EXPECT_EQ(at(), std::make_pair(2, 0));
    // 13 moves, each told to the parent; the text button carries the initial colour.
    ASSERT_EQ(owner_.messages.size(), 14u);
    EXPECT_EQ(owner_.messages[6].message, WM_COLOUR_SELCHANGE);
    EXPECT_EQ(owner_.messages[6].wParam, kOdd);  // the text button
    EXPECT_EQ(owner_.messages[13].wParam, kRed);
    EXPECT_EQ(picker_->GetColour(), kOdd);  // moving does not change the swatch
    Key(popup, Qt::Key_Return);
    PumpEvents();
    EXPECT_EQ(picker_->GetColour(), kRed);
    ASSERT_EQ(owner_.messages.size(), 17u);
    EXPECT_EQ(owner_.messages[14].message, WM_COLOUR_CLOSEUP);
    EXPECT_EQ(owner_.messages[16].message, WM_COLOUR_PICKED);
    EXPECT_EQ(owner_.messages[16].wParam, kRed);
    // The picker already showed the new colour when the parent was told.
    EXPECT_EQ(colourWhenTold_[14], kRed);
}

TEST_F(ColourPickerTest, RightWrapsWithinTheRowAndLeftFromNothing) {
    CColourPickerPopup* popup = Open(kOdd);
    Key(popup, Qt::Key_Left);
    EXPECT_EQ(popup->CurrentRow(), 4);
    EXPECT_EQ(popup->CurrentColumn(), 7);
    Key(popup, Qt::Key_Right);
    EXPECT_EQ(popup->CurrentRow(), 4);
    EXPECT_EQ(popup->CurrentColumn(), 0);
    Key(popup, Qt::Key_Left);
    EXPECT_EQ(popup->CurrentColumn(), 7);
}

TEST_F(ColourPickerTest, EscapeAndClickOutsideRestoreTheInitialColour) {
    for (bool byClick : {false, true}) {
        CColourPickerPopup* popup = Open(kRed);
        Key(popup, Qt::Key_Down);  // black
        if (byClick) {
            Mouse(popup, QEvent::MouseButtonRelease, QPoint(-5, -5));
        } else {
            Key(popup, Qt::Key_Escape);
        }
        PumpEvents();
        EXPECT_EQ(Messages(), (std::vector<UINT>{WM_COLOUR_DROPDOWN, WM_COLOUR_SELCHANGE,
                                                 WM_COLOUR_CLOSEUP, WM_COLOUR_SELENDCANCEL}))
            << byClick;
        EXPECT_EQ(owner_.messages[2].wParam, kRed);
        EXPECT_EQ(owner_.messages[3].wParam, kRed);
        EXPECT_EQ(picker_->GetColour(), kRed);
        EXPECT_EQ(picker_->Popup(), nullptr);
    }
}

TEST_F(ColourPickerTest, MouseMovesReportOncePerCellAndAReleaseInsideChooses) {
    CColourPickerPopup* popup = Open(kOdd);
    const QPoint a = popup->CellRect(1, 3).center(), b = popup->CellRect(3, 5).center();
    Mouse(popup, QEvent::MouseMove, a);
    Mouse(popup, QEvent::MouseMove, a + QPoint(1, 1));
    Mouse(popup, QEvent::MouseMove, b);
    EXPECT_EQ(owner_.messages.size(), 3u);
    Mouse(popup, QEvent::MouseButtonRelease, b);
    PumpEvents();
    const COLORREF expected = CColourPickerPopup::kColourTable[3 * 8 + 5].colour;
    EXPECT_EQ(picker_->GetColour(), expected);
    EXPECT_EQ(owner_.messages.back().message, WM_COLOUR_PICKED);
    EXPECT_EQ(owner_.messages.back().wParam, expected);
}

TEST_F(ColourPickerTest, TextButtonOpensTheColourDialog) {
    for (bool ok : {true, false}) {
        dialogAnswer_ = ok;
        CColourPickerPopup* popup = Open(kRed);
        Key(popup, Qt::Key_Up);  // row 0 is not current: Up from nothing goes to the last row
        Key(popup, Qt::Key_Down);
        ASSERT_EQ(popup->CurrentRow(), CColourPickerPopup::kTextButton);
        Key(popup, Qt::Key_Return);
        PumpEvents();
        EXPECT_EQ(dialogInitial_, kRed);
        EXPECT_EQ(picker_->GetColour(), ok ? kDialogColour : kRed);
        EXPECT_EQ(owner_.messages.back().message, WM_COLOUR_PICKED);
        EXPECT_EQ(owner_.messages.back().wParam, ok ? kDialogColour : kRed);
    }
}

TEST_F(ColourPickerTest, PopupStaysOnTheScreen) {
    QWidget right;
    right.setGeometry(780, 100, 60, 30);
    CColourPicker edge(&right, 1);
    edge.move(0, 0);
    right.show();
    edge.OnClicked();
    ASSERT_NE(edge.Popup(), nullptr);
    EXPECT_LE(edge.Popup()->geometry().right(), 799);
    EXPECT_GE(edge.Popup()->geometry().left(), 0);
    edge.Popup()->close();

    QWidget bottom;
    bottom.setGeometry(100, 770, 60, 30);
    CColourPicker low(&bottom, 2);
    low.move(0, 0);
    bottom.show();
    low.OnClicked();
    ASSERT_NE(low.Popup(), nullptr);
    const QPoint below = low.mapToGlobal(QPoint(0, low.height()));
    EXPECT_EQ(low.Popup()->geometry().top(), below.y() - low.height() - low.Popup()->height());
    low.Popup()->close();
    PumpEvents();
}

TEST_F(ColourPickerTest, SwatchShowsTheColour) {
    picker_->SetColour(RGB(0, 0, 255));
    const QImage face = picker_->grab().toImage();
    EXPECT_GT(CountColour(face, qRgb(0, 0, 255)), 50);
    EXPECT_GE(picker_->width(), picker_->ArrowRect().width() * 2);
    EXPECT_TRUE(owner_.messages.empty());  // SetColour tells nobody
}

}  // namespace
