#include "courseware/CDirectoryDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/LangString.h"

QLineEdit* AddNameRow(QDialog* dialog, QVBoxLayout* layout) {
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("1164"));
    form->addRow(new QLabel(QStringLiteral("Name:"), dialog), name);
    layout->addLayout(form);
    return name;
}

CDirectoryDlg::CDirectoryDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Directory"));
    auto* layout = new QVBoxLayout(this);
    name_ = AddNameRow(this, layout);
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
