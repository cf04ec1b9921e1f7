// The login dialog: server, account, connection type and proxy, protocols, the histories of
// servers and users; Connect runs the connecting dialog (or, with "Run one", logs in alone).
#pragma once

#include <QDialog>

#include <functional>

class CNetHub;
struct ClientContext;
class CConnectingDlg;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class CLoginDlg : public QDialog {
  public:
    explicit CLoginDlg(ClientContext& context, QWidget* parent = nullptr);

    // Runs inside every connecting dialog before it opens (tests, the test run mode).
    void SetConnectingHook(std::function<void(CConnectingDlg&)> hook);
    // With this set, a failed connect closes the login dialog too (the test run mode).
    void SetCloseOnFailure(bool on) { closeOnFailure_ = on; }
    int LastResult() const { return lastResult_; }

    // Connect (the OK button).
    void OnConnect();
    void OnDeleteUser();
    void OnUserChosen(int index);
    void OnReceiveProtocolChanged();
    void OnRunOneToggled();
    void UpdateProxyFields();

    QComboBox* server_ = nullptr;        // 1045
    QComboBox* user_ = nullptr;          // 1003
    QLineEdit* password_ = nullptr;      // 1004
    QRadioButton* direct_ = nullptr;     // 1027
    QRadioButton* gateway_ = nullptr;    // 1029
    QRadioButton* proxy_ = nullptr;      // 1028
    QLineEdit* proxyIp_ = nullptr;       // 1058
    QLineEdit* proxyPort_ = nullptr;     // 1055
    QLineEdit* proxyUser_ = nullptr;     // 1056
    QLineEdit* proxyPass_ = nullptr;     // 1057
    QComboBox* speed_ = nullptr;         // 1033
    QCheckBox* relay_ = nullptr;         // 1067
    QCheckBox* remember_ = nullptr;      // 1256
    QCheckBox* runOne_ = nullptr;        // 1307
    QComboBox* sendProto_ = nullptr;     // 1317
    QComboBox* receiveProto_ = nullptr;  // 1316
    QComboBox* bindIp_ = nullptr;        // 1191
    QPushButton* delete_ = nullptr;      // 1313
    QPushButton* updater_ = nullptr;     // 1257
    QPushButton* advance_ = nullptr;     // 3
    QPushButton* connect_ = nullptr;     // 1
    QPushButton* cancel_ = nullptr;      // 2
    QWidget* advanced_ = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Fill();
    void ReadControls();
    void WriteControls();

    ClientContext& context_;
    std::function<void(CConnectingDlg&)> connectingHook_;
    bool opened_ = false;
    bool closeOnFailure_ = false;
    int lastResult_ = -1;
};
