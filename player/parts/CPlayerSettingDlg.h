// The player's "Setting" dialog: the bind address, the search group, full-screen video on the
// second monitor, the seek buffer, and the user registration (server address, user name, user
// id, password and "Register user"). OK takes the values; the password is used only for the
// registration page's address and is never kept.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "player/parts/CRegisterUserDlg.h"
#include "player/parts/PlayerSettingValues.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CPlayerSettingDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 139;

    // hostId: the low 32 bits of this computer's host identifier (shown as the user id).
    // addresses: the local host's IPv4 addresses in resolver order (null: looked up).
    // registerBrowser: the browser of the registration dialog (null: the WebEngine browser).
    CPlayerSettingDlg(const PlayerSettingValues& values, DWORD hostId, QWidget* parent = nullptr,
                      std::function<std::vector<std::string>()> addresses = {},
                      CRegisterUserDlg::BrowserFactory registerBrowser = {});
    // The values after OK (the ones given, before).
    const PlayerSettingValues& Values() const { return values_; }

    QComboBox* BindCombo() const { return bind_; }
    QLineEdit* SearchGroupEdit() const { return group_; }
    QLineEdit* SearchPortEdit() const { return port_; }
    QCheckBox* SecondMonitorCheck() const { return secondMonitor_; }
    QLineEdit* SeekTempEdit() const { return seek_; }
    QLineEdit* ServerEdit() const { return server_; }
    QLineEdit* UserNameEdit() const { return user_; }
    QLineEdit* UserIdEdit() const { return userId_; }
    QLineEdit* PasswordEdit() const { return password_; }
    QPushButton* RegisterButton() const { return register_; }

    // The local host's IPv4 addresses in resolver order.
    static std::vector<std::string> LocalAddresses();

    void accept() override;

  private:
    void OnRegister();

    PlayerSettingValues values_;
    CRegisterUserDlg::BrowserFactory registerBrowser_;
    QComboBox* bind_ = nullptr;
    QLineEdit* group_ = nullptr;
    QLineEdit* port_ = nullptr;
    QCheckBox* secondMonitor_ = nullptr;
    QLineEdit* seek_ = nullptr;
    QLineEdit* server_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* userId_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* register_ = nullptr;
};
