#include "discussion/CStudentBarDlg.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "shell/LangString.h"

CStudentBarDlg::CStudentBarDlg(const DiscussionEnvironment& env, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), env_(env) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 6);
    handUp_ = new QPushButton(QStringLiteral("hand up"), this);
    handUp_->setEnabled(false);
    handUp_->setFlat(true);
    count_edit_ = new QLineEdit(QStringLiteral("0"), this);
    count_edit_->setReadOnly(true);
    count_edit_->setMaximumWidth(40);
    details_ = new QPushButton(QStringLiteral("Details"), this);
    hide_ = new QPushButton(QStringLiteral("Hide"), this);
    status_ = new QLabel(QStringLiteral("Logined classroom"), this);
    for (QWidget* w :
         std::initializer_list<QWidget*>{handUp_, count_edit_, details_, status_, hide_})
        layout->addWidget(w);
    connect(details_, &QPushButton::clicked, this, [this] {
        if (postCommand_) postCommand_(kDetailsCommand);
    });
    connect(hide_, &QPushButton::clicked, this, &CStudentBarDlg::OnHide);
    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &CStudentBarDlg::Tick);
    LangTranslateOnOpen(this);
    ShowDetails(false);
}

void CStudentBarDlg::ShowDetails(bool show) {
    handUp_->setVisible(show);
    count_edit_->setVisible(show);
    details_->setVisible(show);
    status_->setVisible(!show);
}

void CStudentBarDlg::SetHandUp(bool up) {
    if (up) {
        ++count_;
        recentHandUp_ = true;
        recentSeconds_ = 0;
        if (slidUp_) SlideDown();
        env_.PlaySound(kHandUpSound, false);
    } else {
        count_ = std::max(0, count_ - 1);
    }
    count_edit_->setText(QString::number(count_));
}

void CStudentBarDlg::ClearHandUps() {
    count_ = 0;
    recentHandUp_ = false;
    recentSeconds_ = 0;
    count_edit_->setText(QString::number(count_));
}

void CStudentBarDlg::AutoHide(bool show) {
    if (!show)
        SlideUp(false);
    else if (slidUp_)
        SlideDown();
}

QString CStudentBarDlg::StatusText() const {
    const DWORD flags = env_.Me().flags;
    if (flags & kUserFlagSpeaking) return LangQString("Please speaking......");
    if (flags & kUserFlagVideoCasting) return LangQString("Casting you video......");
    return LangQString("Logined classroom");
}

void CStudentBarDlg::Tick() {
    if (slidUp_) return;
    const USER_RECORD me = env_.Me();
    if (me.role == kRoleStudent) {
        if (me.flags & (kUserFlagSpeaking | kUserFlagVideoCasting)) return;
        hide();
    }
    if (y() - Screen().top() > kNearTop || PointerInside()) return;
    if (recentHandUp_ && recentSeconds_ < kHoldSeconds) {
        ++recentSeconds_;
        return;
    }
    recentHandUp_ = false;
    recentSeconds_ = 0;
    SlideUp(true);
}

void CStudentBarDlg::PlaceOnScreen() {
    const QRect screen = Screen();
    move(screen.right() + 1 - kRightMargin - width(), screen.top());
    slidUp_ = false;
}

void CStudentBarDlg::SlideUp(bool mayHide) {
    move(x(), Screen().top() + kVisibleWhenUp - height());
    slidUp_ = true;
    if (mayHide && env_.ShowInfo() && count_ == 0) hide();
}

void CStudentBarDlg::SlideDown() {
    move(x(), Screen().top());
    slidUp_ = false;
}

void CStudentBarDlg::OnHide() {
    SlideUp(true);
}

QRect CStudentBarDlg::Screen() const {
    if (screen_.isValid()) return screen_;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

bool CStudentBarDlg::PointerInside() const {
    if (pointerInside_) return pointerInside_();
    return frameGeometry().contains(QCursor::pos());
}

void CStudentBarDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!placed_) {
        placed_ = true;
        PlaceOnScreen();
        timer_->start();
    }
}

void CStudentBarDlg::enterEvent(QEnterEvent* event) {
    QDialog::enterEvent(event);
    if (slidUp_) SlideDown();
}

void CStudentBarDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void CStudentBarDlg::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragOffset_);
    QDialog::mouseMoveEvent(event);
}

void CStudentBarDlg::paintEvent(QPaintEvent* event) {
    if (status_->isVisible()) status_->setText(StatusText());
    QDialog::paintEvent(event);
}
