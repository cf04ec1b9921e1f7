// The "Login class" dialog: the multicast group address and port of a class to watch, typed.
#pragma once

#include <QDialog>
#include <string>

#include "base/BaseTypes.h"

class QLineEdit;

class CLoginClassDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 148;
    static constexpr int kAddressId = 1022;
    static constexpr int kPortId = 1023;

    CLoginClassDlg(const std::string& group, int port, QWidget* parent = nullptr);
    std::string Group() const;
    // The typed port, 0 when it is not a number of 1 … 65535.
    UINT Port() const;
    QLineEdit* AddressEdit() const { return address_; }
    QLineEdit* PortEdit() const { return port_; }

  private:
    QLineEdit* address_ = nullptr;
    QLineEdit* port_ = nullptr;
};
