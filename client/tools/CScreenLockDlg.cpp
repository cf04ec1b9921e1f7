#include "tools/CScreenLockDlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "shell/LangString.h"

CScreenLockDlg::CScreenLockDlg(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      text_(LangQString("Screen locked!")) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::BlankCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void CScreenLockDlg::ShowOver(const QRect& geometry) {
    setGeometry(geometry);
    show();
    raise();
}

void CScreenLockDlg::ShowOverPrimaryScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ShowOver(screen ? screen->geometry() : QRect(0, 0, 800, 600));
}

void CScreenLockDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(kTextHeight);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 0));
    const QRect band(0, height() / 2 - kTextHeight / 2, width(), kTextHeight);
    painter.drawText(band, Qt::AlignCenter, text_);
}
