#include "shell/CColourPicker.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "shell/CColourPickerPopup.h"
#include "shell/FlatFrame.h"

namespace {

bool gPickerHover = false;  // one flag for all colour pickers

constexpr int kEdge = 2;  // width of a sunken edge
constexpr int kMinArrowEdges = 5;

int ThumbExtent(const QWidget* w) {
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

}  // namespace

CColourPicker::CColourPicker(QWidget* parent, UINT id)
    : QPushButton(parent),
      MessageTarget(this),
      colour_(RefFromColor(QApplication::palette().color(QPalette::Button))),
      id_(id),
      tracker_(new FlatFrameTracker(this, &gPickerHover)) {
    setMouseTracking(true);
    connect(this, &QPushButton::clicked, this, &CColourPicker::OnClicked);
    SetWindowSize();
}

CColourPicker::~CColourPicker() = default;

bool CColourPicker::HoverFlag() {
    return gPickerHover;
}

int CColourPicker::FrameState() const {
    return tracker_->State();
}

void CColourPicker::SetColour(COLORREF colour) {
    colour_ = colour;
    update();
}

void CColourPicker::SetWindowSize() {
    const int side = std::max(ThumbExtent(this), kMinArrowEdges * kEdge);
    const int width = std::max(this->width(), 2 * kEdge + 2 * side);
    const int height = side + 4 * kEdge;
    resize(width, height);
    arrowRect_ =
        QRect(QPoint(width - side - kEdge, kEdge), QPoint(width - kEdge - 1, height - kEdge - 1));
}

void CColourPicker::TellParent(UINT message, COLORREF colour) {
    SendMessage(parentWidget(), message, colour, static_cast<LPARAM>(id_));
}

void CColourPicker::OnClicked() {
    if (popup_) return;
    active_ = true;
    update();
    const QPoint at = mapToGlobal(QPoint(0, height()));
    // A child of the button; it deletes itself when it closes.
    popup_ = new CColourPickerPopup(at, colour_, this);
    popup_->show();
    TellParent(WM_COLOUR_DROPDOWN, colour_);
}

LRESULT CColourPicker::OnWindowMessage(UINT message, WPARAM wParam, LPARAM) {
    const COLORREF colour = static_cast<COLORREF>(wParam);
    switch (message) {
        case WM_COLOUR_SELCHANGE:
            TellParent(WM_COLOUR_SELCHANGE, colour);
            break;
        case WM_COLOUR_SELENDOK:
            active_ = false;
            SetColour(colour);
            TellParent(WM_COLOUR_CLOSEUP, colour);
            TellParent(WM_COLOUR_SELENDOK, colour);
            TellParent(WM_COLOUR_PICKED, colour);
            break;
        case WM_COLOUR_SELENDCANCEL:
            active_ = false;
            SetColour(colour);
            TellParent(WM_COLOUR_CLOSEUP, colour);
            TellParent(WM_COLOUR_SELENDCANCEL, colour);
            break;
        default:
            break;
    }
    return 0;
}

void CColourPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    // The drop arrow, pushed while pressed or while the popup is open.
    const bool pushed = isDown() || active_;
    qDrawWinButton(&p, arrowRect_, pal, pushed);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = arrowRect_.adjusted(2, 2, -2, -2).translated(pushed ? 1 : 0, pushed ? 1 : 0);
    if (!isEnabled()) arrow.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);

    QRect r = rect();
    r.setRight(arrowRect_.left() - 1);
    qDrawWinPanel(&p, r, pal, true);
    r.adjust(kEdge, kEdge, -kEdge, -kEdge);
    p.fillRect(r, isEnabled() ? ColorFromRef(colour_) : pal.color(QPalette::Button));
    if (!text().isEmpty()) {
        if (isEnabled()) {
            p.setPen(QColor(255 - GetRValue(colour_), 255 - GetGValue(colour_),
                            255 - GetBValue(colour_)));
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
        } else {
            p.setPen(pal.color(QPalette::Light));
            p.drawText(r.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, text());
            p.setPen(pal.color(QPalette::Dark));
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
        }
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
    tracker_->Paint(&p, arrowRect_.width());
}

void CColourPicker::mouseMoveEvent(QMouseEvent* event) {
    tracker_->OnMouseMove();
    QPushButton::mouseMoveEvent(event);
}

void CColourPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        tracker_->OnLButtonDown();
    }
    QPushButton::mousePressEvent(event);
}

void CColourPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        tracker_->OnLButtonUp();
    }
    QPushButton::mouseReleaseEvent(event);
}
