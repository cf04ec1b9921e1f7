#include "shell/CColourPickerPopup.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include "platform/WindowMessages.h"
#include "shell/CColourPicker.h"

namespace {

const char kMoreText[] = "More...";

CColourPickerPopup::ColourDialog& Dialog() {
    static CColourPickerPopup::ColourDialog dialog = [](QWidget* parent, COLORREF initial,
                                                        COLORREF* chosen) {
        const QColor c = QColorDialog::getColor(ColorFromRef(initial), parent);
        if (!c.isValid()) return false;
        *chosen = RefFromColor(c);
        return true;
    };
    return dialog;
}

std::function<QRect(QPoint)>& ScreenSource() {
    static std::function<QRect(QPoint)> source = [](QPoint at) {
        QScreen* screen = QGuiApplication::screenAt(at);
        if (!screen) screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry() : QRect(0, 0, 800, 600);
    };
    return source;
}

}  // namespace

const COLOUR_TABLE_ENTRY CColourPickerPopup::kColourTable[kColourCount] = {
    {RGB(0, 0, 0), "Black"},
    {RGB(165, 42, 0), "Brown"},
    {RGB(0, 64, 64), "Dark Olive Green"},
    {RGB(0, 85, 0), "Dark Green"},
    {RGB(0, 0, 94), "Dark Teal"},
    {RGB(0, 0, 139), "Dark blue"},
    {RGB(75, 0, 130), "Indigo"},
    {RGB(40, 40, 40), "Dark grey"},
    {RGB(139, 0, 0), "Dark red"},
    {RGB(255, 104, 32), "Orange"},
    {RGB(139, 139, 0), "Dark yellow"},
    {RGB(0, 147, 0), "Green"},
    {RGB(56, 142, 142), "Teal"},
    {RGB(0, 0, 255), "Blue"},
    {RGB(123, 123, 192), "Blue-grey"},
    {RGB(102, 102, 102), "Grey - 40"},
    {RGB(255, 0, 0), "Red"},
    {RGB(255, 173, 91), "Light orange"},
    {RGB(50, 205, 50), "Lime"},
    {RGB(60, 179, 113), "Sea green"},
    {RGB(127, 255, 212), "Aqua"},
    {RGB(125, 158, 192), "Light blue"},
    {RGB(128, 0, 128), "Violet"},
    {RGB(127, 127, 127), "Grey - 50"},
    {RGB(255, 192, 203), "Pink"},
    {RGB(255, 215, 0), "Gold"},
    {RGB(255, 255, 0), "Yellow"},
    {RGB(0, 255, 0), "Bright green"},
    {RGB(64, 224, 208), "Turquoise"},
    {RGB(192, 255, 255), "Skyblue"},
    {RGB(72, 0, 72), "Plum"},
    {RGB(192, 192, 192), "Light grey"},
    {RGB(255, 228, 225), "Rose"},
    {RGB(210, 180, 140), "Tan"},
    {RGB(255, 255, 224), "Light yellow"},
    {RGB(152, 251, 152), "Pale green "},
    {RGB(175, 238, 238), "Pale turquoise"},
    {RGB(104, 131, 139), "Pale blue"},
    {RGB(230, 230, 250), "Lavender"},
    {RGB(255, 255, 255), "White"},
};

void CColourPickerPopup::SetColourDialog(ColourDialog dialog) {
    if (dialog) Dialog() = std::move(dialog);
}

void CColourPickerPopup::SetScreenSource(std::function<QRect(QPoint)> source) {
    if (source) ScreenSource() = std::move(source);
}

CColourPickerPopup::CColourPickerPopup(QPoint pos, COLORREF initial, CColourPicker* picker)
    : QWidget(picker, Qt::Popup),
      rows_((kColourCount + kColumns - 1) / kColumns),
      text_(QString::fromLatin1(kMoreText)),
      font_(QApplication::font()),
      initialColour_(initial),
      currentColour_(initial),
      picker_(picker) {
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(font_);
    Layout(pos);
    for (int i = 0; i < kColourCount; ++i) {
        if (kColourTable[i].colour == initial) {
            chosenRow_ = i / kColumns;
            chosenColumn_ = i % kColumns;
            break;
        }
    }
}

CColourPickerPopup::~CColourPickerPopup() = default;

void CColourPickerPopup::Layout(QPoint pos) {
    const QFontMetrics fm(font_);
    const int textWidth = fm.horizontalAdvance(text_);
    const int textButtonHeight = fm.height() + 4 * kMargin + 2;
    const int width = std::max(kColumns * kBoxSize + 2 * kMargin, textWidth + 2 * kMargin);
    const int height = rows_ * kBoxSize + 2 * kMargin + kMargin + textButtonHeight;
    textRect_ = QRect(kMargin, kMargin, width - 2 * kMargin, textButtonHeight);

    // Keep the popup on the screen; with no room below the picker it opens above it.
    QRect window(pos, QSize(width, height));
    const QRect screen = ScreenSource()(pos);
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    if (window.x() + window.width() > screenRight) {
        window.moveLeft(window.x() - (window.x() + window.width() - screenRight));
    }
    if (window.x() < screen.x()) window.moveLeft(screen.x());
    if (window.y() + window.height() > screenBottom) {
        const int pickerHeight = picker_ ? picker_->height() : 0;
        window.moveTop(window.y() - (pickerHeight + window.height()));
    }
    setGeometry(window);
}

QRect CColourPickerPopup::CellRect(int row, int column) const {
    return QRect(column * kBoxSize + kMargin, 2 * kMargin + textRect_.height() + row * kBoxSize,
                 kBoxSize, kBoxSize);
}

bool CColourPickerPopup::HitTest(QPoint client, int* row, int* column) const {
    if (textRect_.contains(client)) {
        *row = *column = kTextButton;
        return true;
    }
    const int top = 2 * kMargin + textRect_.height();
    if (client.x() < kMargin || client.y() < top) return false;
    const int r = (client.y() - top) / kBoxSize;
    const int c = (client.x() - kMargin) / kBoxSize;
    if (r >= rows_ || c >= kColumns || IndexOf(r, c) >= kColourCount) return false;
    *row = r;
    *column = c;
    return true;
}

void CColourPickerPopup::ChangeSelection(int row, int column) {
    currentRow_ = row;
    currentColumn_ = column;
    update();
    if (row == kTextButton) {
        SendMessage(picker_.data(), WM_COLOUR_SELCHANGE, initialColour_, 0);
        return;
    }
    if (row < 0 || column < 0 || IndexOf(row, column) >= kColourCount) return;
    currentColour_ = kColourTable[IndexOf(row, column)].colour;
    SendMessage(picker_.data(), WM_COLOUR_SELCHANGE, currentColour_, 0);
}

void CColourPickerPopup::EndSelection(bool chosen) {
    if (ended_) return;
    ended_ = true;
    if (chosen && currentRow_ == kTextButton) {
        COLORREF picked = initialColour_;
        currentColour_ = Dialog()(this, initialColour_, &picked) ? picked : initialColour_;
    }
    if (!chosen) currentColour_ = initialColour_;
    SendMessage(picker_.data(), chosen ? WM_COLOUR_SELENDOK : WM_COLOUR_SELENDCANCEL,
                currentColour_, 0);
    close();
}

bool CColourPickerPopup::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        int row = kNone, column = kNone;
        if (HitTest(help->pos(), &row, &column) && row >= 0) {
            QToolTip::showText(help->globalPos(),
                               QString::fromLatin1(kColourTable[IndexOf(row, column)].name), this,
                               CellRect(row, column));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(e);
}

void CColourPickerPopup::DrawCell(QPainter* p, int row, int column) {
    const QRect cell = CellRect(row, column);
    const bool chosen = row == chosenRow_ && column == chosenColumn_;
    const bool current = row == currentRow_ && column == currentColumn_;
    const QPalette& pal = palette();
    p->fillRect(cell,
                chosen && !current ? pal.color(QPalette::Light) : pal.color(QPalette::Button));
    if (current) {
        qDrawShadePanel(p, cell, pal, false, 1);
    } else if (chosen) {
        qDrawShadePanel(p, cell, pal, true, 1);
    }
    const QRect swatch = cell.adjusted(kMargin + 1, kMargin + 1, -(kMargin + 1), -(kMargin + 1));
    p->fillRect(swatch, ColorFromRef(kColourTable[IndexOf(row, column)].colour));
    p->setPen(pal.color(QPalette::Dark));
    p->setBrush(Qt::NoBrush);
    p->drawRect(swatch.adjusted(0, 0, -1, -1));
}

void CColourPickerPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    for (int i = 0; i < kColourCount; ++i)
        DrawCell(&p, i / kColumns, i % kColumns);

    p.fillRect(textRect_, pal.color(QPalette::Button));
    if (currentRow_ == kTextButton) qDrawShadePanel(&p, textRect_, pal, false, 1);
    p.setFont(font_);
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(textRect_.adjusted(0, 0, 0, -(2 * kMargin + 2)),
               Qt::AlignCenter | Qt::TextSingleLine, text_);
    const int lineLeft = textRect_.x() + 2 * kMargin;
    const int lineWidth = textRect_.width() - 4 * kMargin;
    const int bottom = textRect_.y() + textRect_.height();
    p.fillRect(QRect(lineLeft, bottom - kMargin - 2, lineWidth, 1), pal.color(QPalette::Dark));
    p.fillRect(QRect(lineLeft, bottom - kMargin - 1, lineWidth, 1), pal.color(QPalette::Light));
    qDrawShadePanel(&p, rect(), pal, false, 1);
}

void CColourPickerPopup::mouseMoveEvent(QMouseEvent* e) {
    int row = kNone, column = kNone;
    if (!HitTest(e->position().toPoint(), &row, &column)) return;
    if (row != currentRow_ || column != currentColumn_) ChangeSelection(row, column);
}

void CColourPickerPopup::mouseReleaseEvent(QMouseEvent* e) {
    EndSelection(rect().contains(e->position().toPoint()));
}

void CColourPickerPopup::keyPressEvent(QKeyEvent* e) {
    int row = currentRow_, column = currentColumn_;
    const bool none = row < 0;  // no cell: nothing selected or the text button
    switch (e->key()) {
        case Qt::Key_Down:
            if (none) {
                row = column = 0;
            } else if (row == rows_ - 1) {
                row = column = kTextButton;
            } else {
                ++row;
            }
            break;
        case Qt::Key_Up:
            if (none) {
                row = rows_ - 1;
                column = 0;
            } else if (row == 0) {
                row = column = kTextButton;
            } else {
                --row;
            }
            break;
        case Qt::Key_Right:
            if (column < 0) {
                row = column = 0;
            } else {
                column = (column + 1) % kColumns;
            }
            break;
        case Qt::Key_Left:
            if (column < 0) {
                row = rows_ - 1;
                column = kColumns - 1;
            } else {
                column = (column + kColumns - 1) % kColumns;
            }
            break;
        case Qt::Key_Escape:
            EndSelection(false);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EndSelection(true);
            return;
        default:
            QWidget::keyPressEvent(e);
            return;
    }
    ChangeSelection(row, column);
}

void CColourPickerPopup::closeEvent(QCloseEvent* e) {
    // Closed from outside (a click elsewhere): the popup was cancelled.
    if (!ended_) EndSelection(false);
    e->accept();
}
