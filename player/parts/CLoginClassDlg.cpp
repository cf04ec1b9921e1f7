#include "player/parts/CLoginClassDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/LangString.h"

CLoginClassDlg::CLoginClassDlg(const std::string& group, int port, QWidget* parent)
    : QDialog(parent) {
    setObjectName("LoginClassDlg");
    setWindowTitle("Login class");
    auto* layout = new QFormLayout(this);
    address_ = new QLineEdit(QString::fromStdString(group), this);
    address_->setObjectName("MulticastIp");
    port_ = new QLineEdit(QString::number(port), this);
    port_->setObjectName("MulticastPort");
    port_->setValidator(new QIntValidator(0, 65535, port_));
    layout->addRow(new QLabel("Multicast IP:", this), address_);
    layout->addRow(new QLabel("Port:", this), port_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    LangTranslateOnOpen(this);
}

std::string CLoginClassDlg::Group() const {
    return address_->text().trimmed().toStdString();
}

UINT CLoginClassDlg::Port() const {
    bool ok = false;
    const int v = port_->text().trimmed().toInt(&ok);
    return ok && v > 0 && v <= 65535 ? static_cast<UINT>(v) : 0;
}
