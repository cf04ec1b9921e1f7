#include "discussion/CScoreDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/DialogService.h"
#include "shell/LangString.h"

CScoreDlg::CScoreDlg(const QString& prompt, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Add/Decrease score"));
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(prompt, this);
    prompt_->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt_);
    edit_ = new QLineEdit(QString::number(amount_), this);
    edit_->setMaxLength(8);
    layout->addWidget(edit_);
    layout->addWidget(new QLabel(QStringLiteral("(1~100)"), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CScoreDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CScoreDlg::reject);
    layout->addWidget(buttons);
    LangTranslateOnOpen(this);
    prompt_->setText(prompt);  // the caller's prompt is shown as given
}

void CScoreDlg::SetAmount(int amount) {
    amount_ = amount;
    edit_->setText(QString::number(amount));
}

QString CScoreDlg::Prompt() const {
    return prompt_->text();
}

void CScoreDlg::accept() {
    bool ok = false;
    const int value = edit_->text().trimmed().toInt(&ok);
    if (!ok || value < kMinAmount || value > kMaxAmount) {
        LangMessageBox(this, "Please enter an integer between 0 and 100.", "Information",
                       MB_OK | MB_ICONINFORMATION);
        edit_->setFocus();
        return;
    }
    amount_ = value;
    QDialog::accept();
}
