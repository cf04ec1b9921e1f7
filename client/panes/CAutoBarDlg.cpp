#include "panes/CAutoBarDlg.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include "shell/LangString.h"
#include "shell/ToolBarResource.h"

namespace {

constexpr int kStripWidth = 300;
constexpr int kStripHeight = 56;

const char* TipKey(UINT id) {
    switch (id) {
        case panecmd::kStripFullScreen:
            return "Window/Full screen";
        case panecmd::kStopScreenView:
            return "Stop";
        default:
            return nullptr;
    }
}

}  // namespace

CAutoBarDlg::CAutoBarDlg(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      MessageTarget(this) {
    setMouseTracking(true);
    pointer_ = [] { return QCursor::pos(); };
    screenWidth_ = [] {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s != nullptr ? s->geometry().width() : 800;
    };
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    bar_ = new QToolBar(this);
    title_ = new QLabel(this);
    title_->setProperty("controlId", 1264);
    if (CreateToolBarFromResource(this, bar_, kToolBarResource, 5, 5, kToolBarBitmap)) {
        for (QAction* a : bar_->actions()) {
            const UINT id = static_cast<UINT>(a->data().toUInt());
            if (id == panecmd::kStripFullScreen) a->setCheckable(true);
            if (TipKey(id) != nullptr) a->setToolTip(ToolTipText(id));
        }
    }
    layout->addWidget(bar_);
    layout->addWidget(title_, 1);
    setAutoFillBackground(true);
    resize(kStripWidth, kStripHeight);
    timer_ = new QTimer(this);
    timer_->setInterval(kCheckPeriodMs);
    connect(timer_, &QTimer::timeout, this, &CAutoBarDlg::CheckPointer);
}

CAutoBarDlg::~CAutoBarDlg() = default;

QString CAutoBarDlg::ToolTipText(UINT id) const {
    const char* key = TipKey(id);
    if (key == nullptr) return {};
    return LangQString(key).left(kTipChars);
}

void CAutoBarDlg::SetTitle(const QString& title) {
    titleText_ = title;
    title_->setText(title);
}

void CAutoBarDlg::SetStopAllowed(BOOL allowed) {
    stopAllowed_ = allowed;
    if (QAction* stop = FindToolBarButton(bar_, panecmd::kStopScreenView))
        stop->setEnabled(allowed != 0);
}

void CAutoBarDlg::Create() {
    title_->setText(titleText_);
    SetStopAllowed(stopAllowed_);
    move(screenWidth_() - width() - kRightMargin, 0);
    show();
    hidden_ = FALSE;
    fullScreen_ = FALSE;
    if (QAction* full = FindToolBarButton(bar_, panecmd::kStripFullScreen)) full->setChecked(false);
    timer_->start();
}

void CAutoBarDlg::CheckPointer() {
    if (!isVisible()) {
        timer_->stop();
        return;
    }
    if (hidden_) return;
    const QRect r = frameGeometry();
    if (r.top() < kHideTopLimit && !r.contains(pointer_())) {
        move(r.left(), -height() + kVisibleEdge);
        hidden_ = TRUE;
    }
}

void CAutoBarDlg::OnPointerOver() {
    if (!hidden_) return;
    move(x(), 0);
    hidden_ = FALSE;
    update();
}

void CAutoBarDlg::mouseMoveEvent(QMouseEvent* event) {
    OnPointerOver();
    QWidget::mouseMoveEvent(event);
}

void CAutoBarDlg::enterEvent(QEnterEvent* event) {
    OnPointerOver();
    QWidget::enterEvent(event);
}

void CAutoBarDlg::OnCommand(UINT id) {
    if (id == panecmd::kStripFullScreen) {
        fullScreen_ = fullScreen_ ? FALSE : TRUE;
        if (QAction* full = FindToolBarButton(bar_, panecmd::kStripFullScreen))
            full->setChecked(fullScreen_ != 0);
        if (sink_) sink_(panecmd::kFullScreen);
    } else if (id == panecmd::kStopScreenView) {
        if (stopAllowed_ && sink_) sink_(panecmd::kStopScreenView);
    }
}

LRESULT CAutoBarDlg::OnWindowMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) OnCommand(LoWord(wParam));
    return 0;
}
