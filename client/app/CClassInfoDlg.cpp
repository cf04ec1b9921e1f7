#include "app/CClassInfoDlg.h"
#include "app/ClientContext.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "net/ShellServices.h"
#include "protocol/ServerMessages.h"

CClassInfoDlg::CClassInfoDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("CClassInfoDlg");
    setWindowTitle("Set class information");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Input the class information:(250 chars)", this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QString::number(kEditId));
    edit_->setMaxLength(kMaxNoticeChars);
    layout->addWidget(edit_);
    layout->addWidget(
        new QLabel("All user online and logined after student can see this message", this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CClassInfoDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CClassInfoDlg::reject);
}

void CClassInfoDlg::SetText(const QString& text) {
    text_ = text.left(kMaxNoticeChars);
    edit_->setText(text_);
}

void CClassInfoDlg::showEvent(QShowEvent* event) {
    if (!translated_) {
        translated_ = true;
        // The edit holds the notice, not a text of the program: keep it out of translation.
        const QString notice = edit_->text();
        ShellServices::Current().TranslateWindow(this);
        edit_->setText(notice);
    }
    QDialog::showEvent(event);
}

void CClassInfoDlg::accept() {
    text_ = edit_->text();
    QDialog::accept();
}

int SendClassNotice(CNetHub& hub, const std::string& text) {
    const std::vector<BYTE> request = server_msg::BuildClassNoticeRequest(text);
    return hub.MainLink().Send(request.data(), static_cast<int>(request.size()), 1, 0, 1);
}

bool EditClassNotice(QWidget* parent, ClientContext& context) {
    CSysParam& sp = context.param;
    if (!sp.IsTeacherSide()) return false;
    CClassInfoDlg dialog(parent);
    dialog.SetText(QString::fromStdString(sp.m_strNotice));
    if (dialog.exec() != QDialog::Accepted) return false;
    sp.m_strNotice = dialog.Text().toStdString();
    return SendClassNotice(context.hub, sp.m_strNotice) > 0;
}
