#include "whiteboard/internal/TextBoxEditWindow.h"

#include <QKeyEvent>

TextBoxEditWindow::TextBoxEditWindow(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::Box);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TextBoxEditWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && onEscape) {
        onEscape();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
