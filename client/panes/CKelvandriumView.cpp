#include "panes/CKelvandriumView.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <algorithm>

#include "config/CSysParam.h"
#include "panes/CToolBarView.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"

namespace {

int ScrollBarHeight(const QWidget* w) {
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

bool IsInside(const QObject* object, const QWidget* root) {
    for (const QObject* o = object; o != nullptr; o = o->parent())
        if (o == root) return true;
    return false;
}

}  // namespace

void CSheetHostWnd::SetChild(QWidget* child) {
    child_ = child;
    if (child_ != nullptr) {
        child_->setParent(this);
        child_->show();
        child_->setGeometry(0, 0, width(), height() + ScrollBarHeight(this) + 2);
    }
}

void CSheetHostWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(0, 0, width(), height() + ScrollBarHeight(this) + 2);
}

CKelvandriumView::CKelvandriumView(CSysParam& param, QWidget* parent)
    : QWidget(parent), param_(param) {
    container_ = new QWidget(this);
    container_->hide();
    sheetHost_ = new CSheetHostWnd(this);
    sheetHost_->setObjectName(QStringLiteral("SheetHost"));
    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setDrawBase(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setExpanding(false);
    tabs_->setProperty("controlId", kPageTabsId);
    // Page numbers, not words: the tabs are not translated.
    tabs_->setProperty(kLangKeepItemsProperty, true);
    for (int i = 0; i < kPageTabCount; ++i)
        tabs_->addTab(QString::number(i + 1));
    tabs_->setCurrentIndex(0);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    hbar_->setRange(0, 0);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (tabLock_ == 0 && tabChanged_) tabChanged_(index);
    });

    toolBar_ = new CToolBarView(param_, this);
    toolBar_->show();
    toolBar_->SetBitmaps(param_.m_bmToolHot, param_.m_bmToolCold, param_.m_bmToolDisabled, QRect());
    toolBar_->LoadLayout(param_.IsTeacherSide() ? "TeacherToolBar" : "StudentToolBar",
                         param_.m_szSkinIni);
    savedToolBarFlag_ = toolBar_->IsRowHidden();
    if (param_.m_bShowWebFirst)
        ShowPage(kPageCourseware);
    else
        ShowPage(kPageWhiteboard);
    WatchTree(this);
}

CKelvandriumView::~CKelvandriumView() = default;

void CKelvandriumView::SetCommandSink(CommandSink sink) {
    toolBar_->SetCommandSink(std::move(sink));
}

void CKelvandriumView::WatchTree(QWidget* root) {
    if (root == nullptr) return;
    if (root != this) root->installEventFilter(this);
    for (QWidget* w : root->findChildren<QWidget*>())
        w->installEventFilter(this);
}

void CKelvandriumView::SetCoursewarePane(QWidget* browser) {
    browser_ = browser;
    if (browser_ != nullptr) {
        browser_->setParent(container_);
        browser_->show();
        WatchTree(browser_);
    }
    Layout();
}

void CKelvandriumView::SetScreenWindow(QWidget* screen) {
    screen_ = screen;
    if (screen_ != nullptr) {
        screen_->setParent(this);
        screen_->setVisible(page_ == kPageScreen);
        WatchTree(screen_);
    }
    Layout();
}

void CKelvandriumView::SetWhiteboard(QWidget* whiteboard, QWidget* toolStrip) {
    whiteboard_ = whiteboard;
    strip_ = toolStrip;
    sheetHost_->SetChild(whiteboard);
    // The tab strip's scroll bar stands in for the whiteboard's horizontal one.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(whiteboard)) {
        QScrollBar* own = area->horizontalScrollBar();
        const auto follow = [this, own] {
            hbar_->setRange(own->minimum(), own->maximum());
            hbar_->setPageStep(own->pageStep());
            hbar_->setSingleStep(own->singleStep());
            hbar_->setValue(own->value());
        };
        follow();
        connect(own, &QScrollBar::rangeChanged, hbar_, follow);
        connect(own, &QScrollBar::valueChanged, hbar_, &QScrollBar::setValue);
        connect(hbar_, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    }
    if (strip_ != nullptr) {
        strip_->setParent(this);
        strip_->setVisible(page_ == kPageWhiteboard && !param_.m_bShowWebFirst);
        WatchTree(strip_);
    }
    WatchTree(whiteboard);
    Layout();
}

void CKelvandriumView::SetRemoteInput(std::function<void(const QKeyEvent&)> send,
                                      std::function<bool()> controlling) {
    remoteInput_ = std::move(send);
    controlling_ = std::move(controlling);
}

bool CKelvandriumView::IsPageShown(Page page) const {
    switch (page) {
        case kPageCourseware:
            return !container_->isHidden();
        case kPageScreen:
            return screen_ && !screen_->isHidden();
        default:
            return !sheetHost_->isHidden() && !tabs_->isHidden();
    }
}

void CKelvandriumView::ShowPage(Page page) {
    page_ = page;
    container_->setVisible(page == kPageCourseware);
    if (screen_) screen_->setVisible(page == kPageScreen);
    sheetHost_->setVisible(page == kPageWhiteboard);
    tabs_->setVisible(page == kPageWhiteboard);
    hbar_->setVisible(page == kPageWhiteboard);
    // The whiteboard's tool strip belongs to its page: under the courseware or the screen
    // it would only hide their lower edge.
    if (strip_) strip_->setVisible(page == kPageWhiteboard);
    const UINT button = page == kPageScreen       ? panecmd::kScreenPage
                        : page == kPageCourseware ? panecmd::kCoursewarePage
                                                  : panecmd::kWhiteboardPage;
    toolBar_->OnButtonCommand(button);
}

void CKelvandriumView::SetFullView(bool full) {
    // Full view takes the discussion row away and gives it back as it was.
    if (full && !fullView_) {
        rowHiddenBeforeFull_ = toolBar_->IsRowHidden();
        if (!rowHiddenBeforeFull_) toolBar_->ToggleSplitterPane();
    } else if (!full && fullView_) {
        if (toolBar_->IsRowHidden() != rowHiddenBeforeFull_) toolBar_->ToggleSplitterPane();
    }
    fullView_ = full;
    if (screenFullView_) screenFullView_(full);
    Layout();
}

bool CKelvandriumView::OnCommand(UINT id) {
    switch (id) {
        case panecmd::kWhiteboardRefresh:
        case panecmd::kWhiteboardRefreshAll:
            if (LangMessageBox(this, "Refresh ths white board?", "Information",
                               MB_YESNO | MB_ICONQUESTION) != IDNO &&
                whiteboardCmd_) {
                whiteboardCmd_(id);
            }
            return true;
        case panecmd::kWhiteboardPaste:
            if (whiteboardCmd_) whiteboardCmd_(id);
            return true;
        default:
            return false;
    }
}

void CKelvandriumView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CKelvandriumView::Layout() {
    const int cx = width();
    const int cy = height();
    const int barHeight = fullView_ ? 0 : toolBar_->PictureHeight();
    // The pages overlap the bar's last two rows, which are its shadow.
    const int top = fullView_ ? 0 : std::max(0, barHeight - 2);
    toolBar_->setGeometry(0, 0, cx, barHeight);
    toolBar_->raise();
    const int h = cy - top;
    container_->setGeometry(-1, top, cx + 1, h);
    if (screen_) screen_->setGeometry(-1, top, cx + 1, h);
    // With AutoHideTools the strip takes no room of its own: it lies over the board's lower
    // edge, just above the tabs, and collapses to a line and expands by itself (bottom kept).
    const bool autoHide = param_.m_bAutoHideTools != 0;
    const int s = strip_ && !autoHide ? strip_->height() : 0;
    const int tabsHeight = tabs_->sizeHint().height();
    const QRect page(-2, top, cx + 2, h - s);
    sheetHost_->setGeometry(page.x(), page.y(), page.width(),
                            std::max(0, page.height() - tabsHeight));
    // The tabs at the left of the bottom edge, the scroll bar in the rest of it.
    const int tabsWidth = std::min(tabs_->sizeHint().width(), (page.width() - 2) / 2);
    tabs_->setGeometry(page.x() + 2, page.bottom() + 1 - tabsHeight, tabsWidth, tabsHeight);
    const int scrollHeight = hbar_->sizeHint().height();
    hbar_->setGeometry(page.x() + 2 + tabsWidth,
                       page.bottom() + 1 - tabsHeight + (tabsHeight - scrollHeight) / 2,
                       page.width() - 2 - tabsWidth, scrollHeight);
    if (strip_ && !autoHide) {
        strip_->setGeometry(0, h + top - s, cx + 2, s);
    } else if (strip_) {
        const int stripHeight = strip_->height();
        strip_->setGeometry(0, page.bottom() + 1 - tabsHeight - stripHeight, cx + 2, stripHeight);
        strip_->raise();
    }
    if (browser_) {
        browser_->setGeometry(0, -1, cx + 1, h);
        browser_->update();
    }
}

bool CKelvandriumView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Widgets made later inside a watched one (the browser's own view is made when it first
    // loads) are watched as well.
    if (type == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child != nullptr && child->isWidgetType()) WatchTree(static_cast<QWidget*>(child));
        return false;
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        // The copy handed to the whiteboard below comes by here again, on the whiteboard and,
        // when it does not take the key, on each of its parents in turn: handed on again from
        // there, it would go round without end.
        if (forwardingKey_) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool altF4 = key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier);
        if (controlling_ && controlling_()) {
            // Alt+F4 is never sent to a controlled member and gets only its ordinary handling.
            if (altF4) return false;
            // Every other key goes to the member here, once: it is taken, so neither the
            // widget it was meant for (the screen window among them) nor that widget's parents
            // see it and send it again.
            if (remoteInput_) remoteInput_(*key);
            // Function keys are the frame's as well (full view, the default layout, the
            // speaker): a copy goes to the main window alone, past everything watched here.
            if (type == QEvent::KeyPress && key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35 &&
                window() != this) {
                QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(),
                               key->isAutoRepeat(), static_cast<ushort>(key->count()));
                const QScopedValueRollback<bool> forwarding(forwardingKey_, true);
                QCoreApplication::sendEvent(window(), &copy);
            }
            return true;
        }
        if (type == QEvent::KeyPress && whiteboard_ && whiteboard_->isVisible() &&
            !IsInside(watched, whiteboard_)) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(),
                           key->isAutoRepeat(), static_cast<ushort>(key->count()));
            const QScopedValueRollback<bool> forwarding(forwardingKey_, true);
            QCoreApplication::sendEvent(whiteboard_, &copy);
        }
        return false;
    }
    if (type == QEvent::MouseButtonRelease || type == QEvent::ContextMenu) {
        const bool right = type == QEvent::ContextMenu ||
                           static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        // A student in admin mode gets no browser menu.
        if (right && browser_ && browser_->isVisible() && IsInside(watched, container_) &&
            param_.m_bAdminMode && param_.m_Me.role == kRoleStudent) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
