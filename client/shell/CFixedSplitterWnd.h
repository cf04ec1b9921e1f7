// The main window's splitter: panes stacked in rows (one column), bars and border painted in
// one flat colour, and one row that can be hidden and shown again without destroying its pane.
#pragma once

#include <QSplitter>
#include <vector>

#include "base/BaseTypes.h"
#include "shell/ColorRef.h"

class CFixedSplitterWnd : public QSplitter {
    Q_OBJECT

  public:
    // Parts of the splitter that OnDrawSplitter paints.
    enum { kSplitBox = 0, kSplitBar = 1, kSplitIntersection = 2, kSplitBorder = 3 };
    static constexpr int kBorderWidth = 2;
    static constexpr int kBarWidth = 4;

    explicit CFixedSplitterWnd(QWidget* parent = nullptr);
    ~CFixedSplitterWnd() override;

    // Prepares rows empty rows in parent; only one column is supported.
    BOOL CreateStatic(QWidget* parent, int rows, int columns = 1);
    // Puts pane into row (column 0) with the given height.
    BOOL CreateView(int row, int column, QWidget* pane, QSize size);

    // The splitter's record of its panes follows a pane replaced in its row (replaceWidget).
    void ReplacePane(QWidget* old, QWidget* pane);

    void SetSplitterColor(COLORREF colour);
    // The first value is kept and not used; the colour fills the bars.
    void SetBarSize(DWORD first, COLORREF colour);
    COLORREF GetSplitterColor() const { return colour_; }

    // Hides a row (its pane is hidden, not destroyed). FALSE when a row is hidden already or
    // the row does not exist.
    BOOL HideRow(int row);
    // Shows the hidden row again at the size it had; FALSE when no row is hidden.
    BOOL ShowRow();
    int GetHiddenRow() const { return hiddenRow_; }
    // Visible rows and the pane in visible row row.
    int GetRowCount() const;
    QWidget* GetPane(int row, int column = 0) const;
    void SetActivePane(int row, int column = 0);
    // The active pane and its visible row.
    QWidget* GetActivePane(int* row = nullptr, int* column = nullptr) const;

    virtual void OnDrawSplitter(QPainter* dc, int kind, const QRect& rect);

  protected:
    QSplitterHandle* createHandle() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int VisibleRowOf(int slot) const;
    int SlotOfVisibleRow(int row) const;

    COLORREF colour_;
    DWORD barFirst_ = 0;
    std::vector<QWidget*> panes_;  // by row, hidden one included
    int hiddenRow_ = -1;           // the hidden row's slot in panes_
    int hiddenSize_ = 0;
    int activeSlot_ = 0;
};
