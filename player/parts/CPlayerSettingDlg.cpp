#include "player/parts/CPlayerSettingDlg.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/LangString.h"

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kHostNameBytes = 256;

}  // namespace

std::vector<std::string> CPlayerSettingDlg::LocalAddresses() {
    std::vector<std::string> out;
    char name[kHostNameBytes] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &list) != 0) return out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) &&
            std::find(out.begin(), out.end(), text) == out.end())
            out.emplace_back(text);
    }
    ::freeaddrinfo(list);
    return out;
}

CPlayerSettingDlg::CPlayerSettingDlg(const PlayerSettingValues& values, DWORD hostId,
                                     QWidget* parent,
                                     std::function<std::vector<std::string>()> addresses,
                                     CRegisterUserDlg::BrowserFactory registerBrowser)
    : QDialog(parent), values_(values), registerBrowser_(std::move(registerBrowser)) {
    setObjectName("PlayerSettingDlg");
    setWindowTitle("Setting");
    auto* layout = new QVBoxLayout(this);

    auto* network = new QGroupBox("Network", this);
    auto* form = new QFormLayout(network);
    bind_ = new QComboBox(network);
    bind_->setObjectName("BindIp");
    bind_->setEditable(true);
    bind_->setProperty(kLangKeepItemsProperty, true);
    std::vector<std::string> list = {kLoopback};
    for (const std::string& a : addresses ? addresses() : LocalAddresses())
        if (a != kLoopback) list.push_back(a);
    int selected = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        bind_->addItem(QString::fromStdString(list[i]));
        if (QString::fromStdString(list[i]).compare(QString::fromStdString(values_.bindIp),
                                                    Qt::CaseInsensitive) == 0)
            selected = static_cast<int>(i);
    }
    bind_->setCurrentIndex(selected);
    // The text shows the setting itself, so "0.0.0.0" stays unless an entry is picked.
    bind_->setEditText(QString::fromStdString(values_.bindIp));
    form->addRow(new QLabel("Bind IP:", network), bind_);
    group_ = new QLineEdit(QString::fromStdString(values_.searchGroup), network);
    group_->setObjectName("SearchGroup");
    form->addRow(new QLabel("Multicast IP:", network), group_);
    port_ = new QLineEdit(QString::number(values_.searchPort), network);
    port_->setObjectName("SearchPort");
    port_->setValidator(new QIntValidator(0, 65535, port_));
    form->addRow(new QLabel("Port:", network), port_);
    layout->addWidget(network);

    secondMonitor_ = new QCheckBox("Full video show in the second monitor", this);
    secondMonitor_->setObjectName("SecondMonitor");
    secondMonitor_->setChecked(values_.monitorIndex == 2);
    layout->addWidget(secondMonitor_);
    auto* seekRow = new QFormLayout;
    seek_ = new QLineEdit(QString::number(values_.seekTemp), this);
    seek_->setObjectName("SeekTemp");
    seek_->setValidator(new QIntValidator(-1000000, 1000000, seek_));
    seekRow->addRow(new QLabel("Seek buffer (MB):", this), seek_);
    layout->addLayout(seekRow);

    auto* user = new QGroupBox("Register user", this);
    auto* userForm = new QFormLayout(user);
    server_ = new QLineEdit(QString::fromStdString(values_.serverIp), user);
    server_->setObjectName("ServerIp");
    userForm->addRow(new QLabel("Server IP:", user), server_);
    user_ = new QLineEdit(QString::fromStdString(values_.userName), user);
    user_->setObjectName("UserName");
    userForm->addRow(new QLabel("User name:", user), user_);
    userId_ = new QLineEdit(QString::number(hostId), user);
    userId_->setObjectName("UserId");
    userId_->setReadOnly(true);
    userForm->addRow(new QLabel("User ID:", user), userId_);
    password_ = new QLineEdit(user);
    password_->setObjectName("Password");
    password_->setEchoMode(QLineEdit::Password);
    userForm->addRow(new QLabel("Password:", user), password_);
    register_ = new QPushButton("Register user", user);
    register_->setObjectName("Register");
    register_->setAutoDefault(false);
    userForm->addRow(register_);
    layout->addWidget(user);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPlayerSettingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(register_, &QPushButton::clicked, this, &CPlayerSettingDlg::OnRegister);
    LangTranslateOnOpen(this);
}

void CPlayerSettingDlg::OnRegister() {
    // The password lives only in this address and is cleared from the field at once.
    const QString url = QString::fromStdString(BuildRegisterUrl(
        values_.registerAsp, server_->text().trimmed().toStdString(), user_->text().toStdString(),
        password_->text().toStdString(), userId_->text().toStdString()));
    password_->clear();
    CRegisterUserDlg dialog(url, this, registerBrowser_);
    dialog.exec();
}

void CPlayerSettingDlg::accept() {
    values_.monitorIndex = secondMonitor_->isChecked() ? 2 : 1;
    values_.serverIp = server_->text().trimmed().toStdString();
    values_.userName = user_->text().toStdString();
    values_.bindIp = bind_->currentText().trimmed().toStdString();
    values_.searchGroup = group_->text().trimmed().toStdString();
    bool ok = false;
    const int port = port_->text().toInt(&ok);
    if (ok && port > 0 && port <= 65535) values_.searchPort = port;
    const int seek = seek_->text().toInt(&ok);
    if (ok)
        values_.seekTemp =
            std::clamp(seek, PlayerSettingValues::kMinSeekTemp, PlayerSettingValues::kMaxSeekTemp);
    password_->clear();
    QDialog::accept();
}
