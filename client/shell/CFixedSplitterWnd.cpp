#include "shell/CFixedSplitterWnd.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QSplitterHandle>
#include <algorithm>

namespace {

// A bar between two rows, painted by the splitter in its colour.
class FlatSplitterHandle : public QSplitterHandle {
  public:
    FlatSplitterHandle(Qt::Orientation orientation, CFixedSplitterWnd* parent)
        : QSplitterHandle(orientation, parent), owner_(parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        owner_->OnDrawSplitter(&p, CFixedSplitterWnd::kSplitBar, rect());
    }

  private:
    CFixedSplitterWnd* owner_;
};

}  // namespace

CFixedSplitterWnd::CFixedSplitterWnd(QWidget* parent)
    : QSplitter(Qt::Vertical, parent),
      colour_(RefFromColor(QApplication::palette().color(QPalette::Button))) {
    setChildrenCollapsible(false);
    setHandleWidth(kBarWidth);
    setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
    setCursor(Qt::ArrowCursor);
}

CFixedSplitterWnd::~CFixedSplitterWnd() = default;

BOOL CFixedSplitterWnd::CreateStatic(QWidget* parent, int rows, int columns) {
    if (rows <= 0 || columns != 1 || !panes_.empty()) return FALSE;
    if (parent != parentWidget()) setParent(parent);
    panes_.assign(static_cast<size_t>(rows), nullptr);
    return TRUE;
}

BOOL CFixedSplitterWnd::CreateView(int row, int column, QWidget* pane, QSize size) {
    if (column != 0 || row < 0 || row >= static_cast<int>(panes_.size()) || !pane || panes_[row]) {
        return FALSE;
    }
    panes_[row] = pane;
    // Rows are kept in order whichever is created first.
    int index = 0;
    for (int i = 0; i < row; ++i)
        index += panes_[i] ? 1 : 0;
    insertWidget(index, pane);
    QList<int> s = sizes();
    if (index < s.size()) {
        s[index] = size.height();
        setSizes(s);
    }
    return TRUE;
}

void CFixedSplitterWnd::ReplacePane(QWidget* old, QWidget* pane) {
    for (QWidget*& p : panes_)
        if (p == old) p = pane;
}

void CFixedSplitterWnd::SetSplitterColor(COLORREF colour) {
    colour_ = colour;
    update();
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

void CFixedSplitterWnd::SetBarSize(DWORD first, COLORREF colour) {
    barFirst_ = first;
    SetSplitterColor(colour);
}

int CFixedSplitterWnd::VisibleRowOf(int slot) const {
    int row = 0;
    for (int i = 0; i < slot; ++i)
        row += (i != hiddenRow_) ? 1 : 0;
    return row;
}

int CFixedSplitterWnd::SlotOfVisibleRow(int row) const {
    for (int i = 0, visible = 0; i < static_cast<int>(panes_.size()); ++i) {
        if (i == hiddenRow_) continue;
        if (visible++ == row) return i;
    }
    return -1;
}

int CFixedSplitterWnd::GetRowCount() const {
    return static_cast<int>(panes_.size()) - (hiddenRow_ >= 0 ? 1 : 0);
}

QWidget* CFixedSplitterWnd::GetPane(int row, int column) const {
    if (column != 0) return nullptr;
    const int slot = SlotOfVisibleRow(row);
    return slot < 0 ? nullptr : panes_[slot];
}

void CFixedSplitterWnd::SetActivePane(int row, int column) {
    const int slot = SlotOfVisibleRow(row);
    if (column != 0 || slot < 0) return;
    activeSlot_ = slot;
    if (panes_[slot]) panes_[slot]->setFocus();
}

QWidget* CFixedSplitterWnd::GetActivePane(int* row, int* column) const {
    if (row) *row = VisibleRowOf(activeSlot_);
    if (column) *column = 0;
    return activeSlot_ < static_cast<int>(panes_.size()) ? panes_[activeSlot_] : nullptr;
}

BOOL CFixedSplitterWnd::HideRow(int row) {
    // One hidden row at a time.
    if (hiddenRow_ >= 0 || GetRowCount() <= 1) return FALSE;
    const int slot = SlotOfVisibleRow(row);
    if (slot < 0 || !panes_[slot]) return FALSE;
    if (activeSlot_ == slot) {
        // To the next row, or to the first when the hidden row is the last.
        const int next = row + 1 < GetRowCount() ? row + 1 : 0;
        activeSlot_ = SlotOfVisibleRow(next);
        if (panes_[activeSlot_]) panes_[activeSlot_]->setFocus();
    }
    const int index = indexOf(panes_[slot]);
    const QList<int> s = sizes();
    hiddenSize_ = index >= 0 && index < s.size() ? s[index] : 0;
    hiddenRow_ = slot;
    panes_[slot]->hide();
    return TRUE;
}

BOOL CFixedSplitterWnd::ShowRow() {
    if (hiddenRow_ < 0) return FALSE;
    QWidget* pane = panes_[hiddenRow_];
    hiddenRow_ = -1;
    const int index = indexOf(pane);
    pane->show();
    QList<int> s = sizes();
    if (index >= 0 && index < s.size()) {
        // The shown row takes back its size from the largest of the others.
        s[index] = 0;
        int largest = -1;
        for (int i = 0; i < s.size(); ++i) {
            if (i != index && (largest < 0 || s[i] > s[largest])) largest = i;
        }
        // The bar between the rows comes back too.
        // A row comes back at least as tall as its pane asks (its texts whole).
        const int size = std::max(hiddenSize_, pane->sizeHint().height());
        if (largest >= 0) s[largest] = std::max(0, s[largest] - size - handleWidth());
        s[index] = size;
        setSizes(s);
    }
    return TRUE;
}

void CFixedSplitterWnd::OnDrawSplitter(QPainter* dc, int kind, const QRect& rect) {
    if (!dc) return;
    const QColor colour = ColorFromRef(colour_);
    switch (kind) {
        case kSplitBar:
            dc->fillRect(rect, colour);
            break;
        case kSplitBorder: {
            // A frame two pixels wide inside rect; each line leaves out its end point.
            const int l = rect.x(), t = rect.y(), r = rect.x() + rect.width(),
                      b = rect.y() + rect.height();
            dc->fillRect(QRect(l, t, 2, b - t), colour);
            dc->fillRect(QRect(l, t, r - l, 2), colour);
            dc->fillRect(QRect(r - 2, t, 2, b - t), colour);
            dc->fillRect(QRect(l, b - 2, r - l, 2), colour);
            break;
        }
        default:
            break;
    }
}

QSplitterHandle* CFixedSplitterWnd::createHandle() {
    return new FlatSplitterHandle(orientation(), this);
}

void CFixedSplitterWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    OnDrawSplitter(&p, kSplitBorder, rect());
}
