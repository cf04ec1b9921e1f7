#include "whiteboard/internal/TextBoxEditWindow.h"

#include <QKeyEvent>
#include <QTextDocument>

TextBoxEditWindow::TextBoxEditWindow(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::Box);
    // The box is measured for its lines alone: no margin inside the frame takes a line away.
    document()->setDocumentMargin(0);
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
