// The colour picker's popup: a grid of 40 named colours and a "More..." button that opens the
// full colour dialog. Mouse and keyboard move the selection; the popup reports every move and
// its end to the picker with sent window messages (wParam = colour, lParam 0).
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

#include "base/BaseTypes.h"
#include "shell/ColorRef.h"

class CColourPicker;

struct COLOUR_TABLE_ENTRY {
    COLORREF colour;
    const char* name;
};

class CColourPickerPopup : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kColourCount = 40;
    static constexpr int kColumns = 8;
    static constexpr int kBoxSize = 18;
    static constexpr int kMargin = 2;
    static constexpr int kNone = -1;
    static constexpr int kTextButton = -2;
    static const COLOUR_TABLE_ENTRY kColourTable[kColourCount];

    // The full colour dialog: starts at initial; true with *chosen set on OK.
    using ColourDialog = std::function<bool(QWidget* parent, COLORREF initial, COLORREF* chosen)>;
    static void SetColourDialog(ColourDialog dialog);
    // Where the popup keeps itself; tests replace it.
    static void SetScreenSource(std::function<QRect(QPoint)> source);

    // Opens at pos (screen coordinates) with the colour the picker shows.
    CColourPickerPopup(QPoint pos, COLORREF initial, CColourPicker* picker);
    ~CColourPickerPopup() override;

    int Rows() const { return rows_; }
    int CurrentRow() const { return currentRow_; }
    int CurrentColumn() const { return currentColumn_; }
    int ChosenRow() const { return chosenRow_; }
    int ChosenColumn() const { return chosenColumn_; }
    COLORREF CurrentColour() const { return currentColour_; }
    QRect CellRect(int row, int column) const;
    QRect TextButtonRect() const { return textRect_; }
    // The cell (or the text button) under a client point; false when there is none.
    bool HitTest(QPoint client, int* row, int* column) const;
    void ChangeSelection(int row, int column);
    // Ends with WM_COLOUR_SELENDOK (true) or WM_COLOUR_SELENDCANCEL and closes.
    void EndSelection(bool chosen);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Layout(QPoint pos);
    void DrawCell(QPainter* p, int row, int column);
    static int IndexOf(int row, int column) { return row * kColumns + column; }

    int rows_;
    int currentRow_ = kNone;
    int currentColumn_ = kNone;
    int chosenRow_ = kTextButton;
    int chosenColumn_ = kTextButton;
    QString text_;
    QRect textRect_;
    QFont font_;
    COLORREF initialColour_;
    COLORREF currentColour_;
    QPointer<CColourPicker> picker_;
    bool ended_ = false;
};
