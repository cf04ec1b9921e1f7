#include "shell/CImageComboBox.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "shell/CImageList.h"
#include "shell/FlatFrame.h"

namespace {

bool gComboHover = false;  // one flag for all image combo boxes

// Draws and measures the drop-down list's entries through the box.
class ImageItemDelegate : public QStyledItemDelegate {
  public:
    explicit ImageItemDelegate(CImageComboBox* box) : QStyledItemDelegate(box), box_(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        UINT state = 0;
        if (option.state & QStyle::State_Selected) {
            state |= CImageComboBox::ODS_SELECTED | CImageComboBox::ODS_FOCUS;
        }
        if (!(option.state & QStyle::State_Enabled)) state |= CImageComboBox::ODS_DISABLED;
        box_->DrawItem(painter, option.rect, index.data(Qt::UserRole).toLongLong(), state);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize s = box_->MeasureItem(index.data(Qt::UserRole).toLongLong());
        return s.isEmpty() ? QStyledItemDelegate::sizeHint(option, index) : s;
    }

  private:
    CImageComboBox* box_;
};

}  // namespace

CImageComboBox::CImageComboBox(QWidget* parent)
    : QComboBox(parent), tracker_(new FlatFrameTracker(this, &gComboHover)) {
    setMouseTracking(true);
    setItemDelegate(new ImageItemDelegate(this));
}

CImageComboBox::~CImageComboBox() = default;

bool CImageComboBox::HoverFlag() {
    return gComboHover;
}

void CImageComboBox::SetOwnerDraw(bool ownerDraw) {
    if (ownerDraw_ == ownerDraw) return;
    ownerDraw_ = ownerDraw;
    if (ownerDraw_) {
        setItemDelegate(new ImageItemDelegate(this));
    } else {
        setItemDelegate(new QStyledItemDelegate(this));
    }
    update();
}

int CImageComboBox::AddString(int imageIndex) {
    addItem(QString(), QVariant::fromValue<qlonglong>(imageIndex));
    return count() - 1;
}

QSize CImageComboBox::MeasureItem(qintptr itemData) const {
    if (!m_pImageList || itemData < 0 || itemData >= m_pImageList->GetImageCount()) {
        return QSize();
    }
    const QSize s = m_pImageList->GetImageSize();
    return QSize(s.width(), s.height() + 2);
}

void CImageComboBox::DrawItem(QPainter* dc, const QRect& rect, qintptr itemData, UINT state) const {
    if (!dc || !m_pImageList || itemData < 0 || itemData >= m_pImageList->GetImageCount()) {
        return;
    }
    const int index = static_cast<int>(itemData);
    if (state & ODS_FOCUS) {
        dc->fillRect(rect, ColorFromRef(kSelectedBackground));
        m_pImageList->Draw(dc, index, QPoint(rect.left(), rect.top() + 1),
                           CImageList::ILD_SELECTED);
    } else {
        dc->fillRect(rect, ColorFromRef(kItemBackground));
        m_pImageList->Draw(dc, index, rect.topLeft(), CImageList::ILD_TRANSPARENT);
    }
}

int CImageComboBox::DropWidth() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void CImageComboBox::paintEvent(QPaintEvent* event) {
    if (ownerDraw_) {
        QStylePainter p(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        option.currentIcon = QIcon();
        p.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        if (currentIndex() >= 0) {
            const UINT state =
                (hasFocus() ? ODS_FOCUS | ODS_SELECTED : 0) | (isEnabled() ? 0 : ODS_DISABLED);
            DrawItem(&p, field, currentData(Qt::UserRole).toLongLong(), state);
        }
    } else {
        QComboBox::paintEvent(event);
    }
    QPainter frame(this);
    tracker_->Paint(&frame, DropWidth());
}

void CImageComboBox::mouseMoveEvent(QMouseEvent* event) {
    tracker_->OnMouseMove();
    QComboBox::mouseMoveEvent(event);
}

void CImageComboBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) tracker_->OnLButtonDown();
    QComboBox::mousePressEvent(event);
}

void CImageComboBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) tracker_->OnLButtonUp();
    QComboBox::mouseReleaseEvent(event);
}

int CImageComboBox::FrameState() const {
    return tracker_->State();
}

bool CImageComboBox::IsFramePressed() const {
    return tracker_->IsPressed();
}

bool CImageComboBox::IsHoverTimerRunning() const {
    return tracker_->IsTimerRunning();
}
