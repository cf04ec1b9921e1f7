// "Personal attribute": the member changes the password of the account he is logged in with.
// The old password must be the one he logged in with (or set here last), the new one typed
// twice alike; the change is told to the server at once, whatever the sheet's OK or Cancel.
// Passwords are shown masked and never written anywhere by this page.
#pragma once

#include <functional>
#include <string>

#include "app/SettingsPage.h"

class QLineEdit;
class QPushButton;

struct PasswordChanger {
    // The password the member logged in with or set last.
    std::function<std::string()> current;
    // Sends the change and, when it went out, keeps the new password; false when it could not
    // be sent (nothing changed then).
    std::function<bool(const std::string& newPassword)> change;
};

class CPPAttrib : public SettingsPage {
  public:
    static constexpr int kMaxLength = 31;

    CPPAttrib(PasswordChanger changer, QWidget* parent = nullptr);

    // The page writes no settings.
    void Load(const SystemSettings&) override {}
    bool Exchange(SystemSettings&, QWidget**, QString*) override { return true; }

    // "Change".
    void OnChangePassword();

    QLineEdit* OldPassword() const { return old_; }
    QLineEdit* NewPassword() const { return new_; }
    QLineEdit* ConfirmPassword() const { return confirm_; }
    QPushButton* ChangeButton() const { return change_; }

  private:
    void Clear();

    PasswordChanger changer_;
    QLineEdit* old_ = nullptr;
    QLineEdit* new_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QPushButton* change_ = nullptr;
};
