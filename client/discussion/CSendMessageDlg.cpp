#include "discussion/CSendMessageDlg.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "discussion/ChatText.h"
#include "discussion/MailSender.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"

CSendMessageDlg::CSendMessageDlg(QWidget* parent, const std::vector<DWORD>& recipientIds,
                                 bool toAll, MailSender& mail)
    : QDialog(parent), recipients_(recipientIds), toAll_(toAll), mail_(mail) {
    setWindowTitle(QStringLiteral("Send message"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QPlainTextEdit(this);
    edit_->installEventFilter(this);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSendMessageDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSendMessageDlg::reject);
    layout->addWidget(buttons);
    LangTranslateOnOpen(this);
}

void CSendMessageDlg::accept() {
    QString text = edit_->toPlainText().trimmed();
    if (text.isEmpty()) {
        LangMessageBox(this, "You can not send an empty message!", "Information",
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    text = discussion::FirstChars(text, kMaxTextChars);
    if (!mail_.Send(recipients_, toAll_, text.toStdString())) return;
    text_ = text;
    QDialog::accept();
}

bool CSendMessageDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
