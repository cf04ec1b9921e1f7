#include "shell/CCoverDlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CCoverDlg::CCoverDlg(QWidget* parent, InputRule rule)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), rule_(rule) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CCoverDlg::~CCoverDlg() = default;

BOOL CCoverDlg::Create(QWidget* parent) {
    if (parent != parentWidget()) setParent(parent, windowFlags());
    return TRUE;
}

void CCoverDlg::Notify() {
    if (target_) PostMessage(target_.data(), WM_LBUTTONDOWN, kNoticeWParam, kNoticeLParam);
}

bool CCoverDlg::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            const int key = static_cast<QKeyEvent*>(e)->key();
            const bool listed = key == Qt::Key_Space || key == Qt::Key_Return ||
                                key == Qt::Key_Enter || key == Qt::Key_Escape;
            if (!listed) break;
            // The shortcut check comes before the key press; only the press counts.
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept();
                return true;
            }
            Notify();
            if (rule_ == InputRule::kKeysOnly) break;
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            if (rule_ == InputRule::kKeysOnly) break;
            const auto button = static_cast<QMouseEvent*>(e)->button();
            if (button != Qt::LeftButton && button != Qt::RightButton) break;
            Notify();
            return true;
        }
        default:
            break;
    }
    return QDialog::event(e);
}

void CCoverDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}
