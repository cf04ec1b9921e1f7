#include "panes/CSeatView.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "config/CSysParam.h"
#include "platform/IniFile.h"

namespace {

// Paints the pane's cold skin picture behind a page (the course tree), from where the page's
// viewport sits in the pane, before the page draws its rows over it.
class SkinBackdrop : public QObject {
  public:
    SkinBackdrop(CSeatView* pane, QWidget* viewport)
        : QObject(viewport), pane_(pane), viewport_(viewport) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport_ && event->type() == QEvent::Paint && pane_ &&
            !pane_->ColdPicture().isNull()) {
            QPainter p(viewport_);
            const QPoint at = viewport_->mapTo(pane_, QPoint(0, 0)) + pane_->PaneOrigin();
            p.drawImage(QPoint(0, 0), pane_->ColdPicture(), QRect(at, viewport_->size()));
        }
        return false;
    }

  private:
    QPointer<CSeatView> pane_;
    QWidget* viewport_;
};

}  // namespace

CSeatView::CSeatView(CSysParam& param, CUserList& users, QWidget* parent)
    : CSkinFormView(param, kTemplateId, parent) {
    frame_ = new QFrame(this);
    frame_->setFrameShape(QFrame::NoFrame);
    list_ = new CMemberListCtrl(param, users, frame_);
    list_->SetSkinPane(this);
    repeat_ = new QTimer(this);
    repeat_->setInterval(kScrollRepeatMs);
    connect(repeat_, &QTimer::timeout, this, [this] {
        if (!ScrollStep(repeatDirection_)) StopRepeat();
    });
    SelectTab(1);
}

CSeatView::~CSeatView() = default;

void CSeatView::SetCourseTree(QWidget* tree) {
    tree_ = tree;
    if (tree_ != nullptr) {
        tree_->setParent(frame_);
        // The tree shows the pane's skin behind its rows, as the member list does.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(tree_.data())) {
            QWidget* viewport = area->viewport();
            viewport->setAutoFillBackground(false);
            QPalette palette = viewport->palette();
            palette.setColor(QPalette::Base, Qt::transparent);
            viewport->setPalette(palette);
            area->setPalette(palette);
            viewport->installEventFilter(new SkinBackdrop(this, viewport));
        }
        Layout();
    }
    SelectTab(page_);
}

void CSeatView::LoadSkin(const std::string& section, const std::filesystem::path& skinIni) {
    CSkinFormView::LoadSkin(section, skinIni);
    IniFile ini(skinIni);
    ini.Load();
    // These three are used as written, not moved by the pane's origin.
    scrollUp_ = skinsection::ReadRect(ini, section, "ScrollUp", kDefaultScrollRect);
    scrollDown_ = skinsection::ReadRect(ini, section, "ScrollDown", kDefaultScrollRect);
    listRect_ = skinsection::ReadRect(ini, section, "ListRect", kDefaultScrollRect);
    Layout();
    SelectTab(page_);
}

void CSeatView::Layout() {
    // Without a place for it, the frame shows nothing (a negative width in the old layout).
    if (listRect_.isEmpty()) {
        frame_->setGeometry(QRect());
        frame_->hide();
        return;
    }
    frame_->setGeometry(listRect_);
    frame_->show();
    // The page is larger than the frame by a scroll bar, so its bars fall outside.
    const int d = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    const QRect inner(0, 0, listRect_.width() + d, listRect_.height() + d);
    list_->setGeometry(inner);
    if (tree_) tree_->setGeometry(inner);
}

void CSeatView::resizeEvent(QResizeEvent* event) {
    Layout();
    CSkinFormView::resizeEvent(event);
}

void CSeatView::SelectTab(int page) {
    page_ = page != 0 ? 1 : 0;
    list_->setVisible(page_ == 1);
    if (tree_) tree_->setVisible(page_ == 0);
    SetButtonPressed(panecmd::kSeatMemberList, page_ == 1);
    SetButtonPressed(panecmd::kSeatCourseTree, page_ == 0);
}

void CSeatView::SortMemberList() {
    list_->SortByName();
}

QAbstractScrollArea* CSeatView::CurrentScrollArea() const {
    if (page_ == 1) return list_;
    return qobject_cast<QAbstractScrollArea*>(tree_.data());
}

bool CSeatView::ScrollStep(int direction) {
    QAbstractScrollArea* area = CurrentScrollArea();
    if (area == nullptr || direction == 0) return false;
    QScrollBar* bar = area->verticalScrollBar();
    const int before = bar->value();
    bar->triggerAction(direction < 0 ? QAbstractSlider::SliderSingleStepSub
                                     : QAbstractSlider::SliderSingleStepAdd);
    if (direction < 0) return bar->value() > bar->minimum();
    return bar->value() < bar->maximum() && bar->value() != before;
}

void CSeatView::StopRepeat() {
    repeat_->stop();
    repeatDirection_ = 0;
}

void CSeatView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (!hasFocus()) setFocus(Qt::MouseFocusReason);
        const QPoint pos = event->position().toPoint();
        int direction = 0;
        if (!scrollUp_.isEmpty() && scrollUp_.contains(pos)) {
            direction = -1;
        } else if (!scrollDown_.isEmpty() && scrollDown_.contains(pos)) {
            direction = 1;
        }
        // The press scrolls once, then again every repeat period until the button is
        // released or the page reaches its end (a timer rather than a nested loop).
        if (direction != 0 && ScrollStep(direction)) {
            repeatDirection_ = direction;
            repeat_->start();
        }
    }
    CSkinFormView::mousePressEvent(event);
}

void CSeatView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) StopRepeat();
    CSkinFormView::mouseReleaseEvent(event);
}
