#include "courseware/CDirectoryDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/LangString.h"

CDirectoryDlg::CDirectoryDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Directory"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("1164"));
    form->addRow(new QLabel(QStringLiteral("Name:"), this), name_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDirectoryDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDirectoryDlg::reject);
    layout->addWidget(buttons);
    LangTranslateOnOpen(this);
}

int CDirectoryDlg::exec() {
    name_->setText(m_strName);
    return QDialog::exec();
}

void CDirectoryDlg::accept() {
    m_strName = name_->text();
    QDialog::accept();
}
