#include "app/CPPAttrib.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/SettingsWidgets.h"
#include "platform/DialogService.h"
#include "protocol/PasswordChange.h"
#include "shell/LangString.h"

namespace {

QLineEdit* PasswordEdit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(CPPAttrib::kMaxLength);
    // Nothing typed here may be offered back by the input method or kept for completion.
    e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return e;
}

// The text of an edit as the member record holds it.
std::string Utf8(const QLineEdit* e) {
    return e->text().toStdString();
}

}  // namespace

CPPAttrib::CPPAttrib(PasswordChanger changer, QWidget* parent)
    : SettingsPage(parent), changer_(std::move(changer)) {
    auto* page = new QVBoxLayout(this);
    auto* group = new QGroupBox("Change password", this);
    auto* grid = new QGridLayout(group);
    old_ = PasswordEdit("oldPassword", group);
    new_ = PasswordEdit("newPassword", group);
    confirm_ = PasswordEdit("confirmPassword", group);
    settingsui::Row(grid, 0, "Old password:", old_);
    settingsui::Row(grid, 1, "New password:", new_);
    settingsui::Row(grid, 2, "Confirm password:", confirm_);
    change_ = new QPushButton("Change", group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(change_);
    grid->addLayout(buttons, 3, 1);
    page->addWidget(group);
    page->addStretch(1);
    connect(change_, &QPushButton::clicked, this, [this] { OnChangePassword(); });
}

void CPPAttrib::OnChangePassword() {
    const std::string oldPassword = Utf8(old_);
    const std::string newPassword = Utf8(new_);
    const std::string confirm = Utf8(confirm_);
    const std::string current = changer_.current ? changer_.current() : std::string();
    if (oldPassword != current) {
        LangMessageBox(this, "The old password is not correct!", "Error",
                       MB_OK | MB_ICONINFORMATION);
        Clear();
        return;
    }
    if (newPassword != confirm) {
        LangMessageBox(this, "The confirm password is not correct!", "Information",
                       MB_OK | MB_ICONINFORMATION);
        Clear();
        return;
    }
    // The record's field holds 31 bytes: a longer password would be cut and then unknown to
    // the member.
    if (newPassword.size() > kMaxPasswordBytes) {
        LangMessageBox(this, "The new password is too long!", "Information",
                       MB_OK | MB_ICONINFORMATION);
        Clear();
        return;
    }
    const bool sent = changer_.change && changer_.change(newPassword);
    Clear();
    if (!sent) {
        LangMessageBox(this, "The password could not be sent to the server, it is not changed!",
                       "Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    LangMessageBox(this, "The password has modified!", "Information", MB_OK | MB_ICONINFORMATION);
}

void CPPAttrib::Clear() {
    old_->clear();
    new_->clear();
    confirm_->clear();
}
