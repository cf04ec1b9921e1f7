#include "player/CTextBarDlg.h"

#include <QTextCursor>
#include <QVBoxLayout>

#include "player/PlayerIds.h"

CTextBarDlg::CTextBarDlg(QWidget* parent) : QWidget(parent), edit_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("TextBarDlg"));
    edit_->setObjectName(QStringLiteral("Edit%1").arg(player::IDC_TEXT_EDIT));
    edit_->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
}

void CTextBarDlg::AppendLine(const QString& line) {
    if (edit_->document()->characterCount() > kMaxTextChars) {
        QTextCursor cut(edit_->document());
        cut.movePosition(QTextCursor::Start);
        cut.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor,
                         edit_->document()->blockCount() / 2);
        cut.removeSelectedText();
    }
    edit_->appendPlainText(line);
    edit_->moveCursor(QTextCursor::End);
}

void CTextBarDlg::Clear() {
    edit_->clear();
}

QString CTextBarDlg::Text() const {
    return edit_->toPlainText();
}
