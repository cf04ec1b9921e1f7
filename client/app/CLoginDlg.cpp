#include "app/CLoginDlg.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/CConnectingDlg.h"
#include "app/ClientContext.h"
#include "app/UpdaterLauncher.h"
#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "platform/AppPaths.h"
#include "protocol/LoginMessages.h"
#include "shell/LangString.h"

namespace {

constexpr int kHistorySize = 5;
constexpr int kTextLimit = 31;

template <typename T>
T* Named(T* widget, const char* id) {
    widget->setObjectName(id);
    return widget;
}

void SetName(char* out, std::size_t size, const QString& text) {
    const QByteArray bytes = text.left(kTextLimit).toUtf8();
    std::snprintf(out, size, "%s", bytes.constData());
}

// Every IPv4 address of the host's own name, dotted.
QStringList OwnAddresses() {
    QStringList out;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) return out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text,
                  sizeof text);
        if (!out.contains(text)) out << text;
    }
    freeaddrinfo(list);
    return out;
}

int IndexOf(const std::vector<std::string>& list, const std::string& value) {
    auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

CLoginDlg::CLoginDlg(ClientContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName("306");
    setWindowTitle("Ready to connect the server");
    server_ = Named(new QComboBox(this), "1045");
    server_->setEditable(true);
    server_->setProperty(kLangKeepItemsProperty, true);
    user_ = Named(new QComboBox(this), "1003");
    user_->setEditable(true);
    user_->setProperty(kLangKeepItemsProperty, true);
    user_->lineEdit()->setMaxLength(kTextLimit);
    password_ = Named(new QLineEdit(this), "1004");
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(kTextLimit);
    remember_ = Named(new QCheckBox("Remember", this), "1256");
    runOne_ = Named(new QCheckBox("Run one", this), "1307");
    delete_ = Named(new QPushButton("Delete", this), "1313");
    updater_ = Named(new QPushButton("Update", this), "1257");
    advance_ = Named(new QPushButton("Advance...", this), "3");
    connect_ = Named(new QPushButton("Connect", this), "1");
    connect_->setDefault(true);
    cancel_ = Named(new QPushButton("Cancel", this), "2");

    advanced_ = new QWidget(this);
    direct_ = Named(new QRadioButton("Directly", advanced_), "1027");
    gateway_ = Named(new QRadioButton("Getway", advanced_), "1029");
    proxy_ = Named(new QRadioButton("Proxy", advanced_), "1028");
    proxyIp_ = Named(new QLineEdit(advanced_), "1058");
    proxyPort_ = Named(new QLineEdit(advanced_), "1055");
    proxyUser_ = Named(new QLineEdit(advanced_), "1056");
    proxyPass_ = Named(new QLineEdit(advanced_), "1057");
    proxyPass_->setEchoMode(QLineEdit::Password);
    speed_ = Named(new QComboBox(advanced_), "1033");
    for (const auto& preset : context_.param.m_Presets)
        speed_->addItem(QString::fromUtf8(preset.name));
    speed_->setProperty(kLangKeepItemsProperty, true);
    relay_ = Named(new QCheckBox("Relay data", advanced_), "1067");
    sendProto_ = Named(new QComboBox(advanced_), "1317");
    sendProto_->addItems({"TCP", "UDP"});
    receiveProto_ = Named(new QComboBox(advanced_), "1316");
    receiveProto_->addItems({"TCP", "UDP", "Multi cast"});
    bindIp_ = Named(new QComboBox(advanced_), "1191");
    bindIp_->setProperty(kLangKeepItemsProperty, true);

    auto* top = new QFormLayout;
    top->addRow("Server", server_);
    top->addRow("User", user_);
    top->addRow("Password", password_);
    auto* checks = new QHBoxLayout;
    checks->addWidget(remember_);
    checks->addWidget(runOne_);
    checks->addWidget(delete_);
    auto* adv = new QFormLayout(advanced_);
    auto* types = new QHBoxLayout;
    types->addWidget(direct_);
    types->addWidget(gateway_);
    types->addWidget(proxy_);
    adv->addRow(types);
    adv->addRow("Proxy IP", proxyIp_);
    adv->addRow("Port", proxyPort_);
    adv->addRow("User", proxyUser_);
    adv->addRow("Password", proxyPass_);
    adv->addRow("Network", speed_);
    adv->addRow(relay_);
    adv->addRow("Send", sendProto_);
    adv->addRow("Receive", receiveProto_);
    adv->addRow("Multicast", bindIp_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(updater_);
    buttons->addWidget(advance_);
    buttons->addStretch();
    buttons->addWidget(connect_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(checks);
    layout->addWidget(advanced_);
    layout->addLayout(buttons);

    connect(connect_, &QPushButton::clicked, this, &CLoginDlg::OnConnect);
    connect(cancel_, &QPushButton::clicked, this, &CLoginDlg::reject);
    connect(advance_, &QPushButton::clicked, this,
            [this] { advanced_->setVisible(!advanced_->isVisible()); });
    connect(delete_, &QPushButton::clicked, this, &CLoginDlg::OnDeleteUser);
    connect(user_, &QComboBox::activated, this, &CLoginDlg::OnUserChosen);
    connect(receiveProto_, &QComboBox::currentIndexChanged, this,
            &CLoginDlg::OnReceiveProtocolChanged);
    connect(runOne_, &QCheckBox::toggled, this, &CLoginDlg::OnRunOneToggled);
    for (QRadioButton* r : {direct_, gateway_, proxy_})
        connect(r, &QRadioButton::toggled, this, &CLoginDlg::UpdateProxyFields);
    connect(updater_, &QPushButton::clicked, this, [this] {
        if (updater::StartUpdater(context_.param.m_szProgramDir, this)) QCoreApplication::exit(0);
    });
    Fill();
}

void CLoginDlg::SetConnectingHook(std::function<void(CConnectingDlg&)> hook) {
    connectingHook_ = std::move(hook);
}

void CLoginDlg::Fill() {
    CSysParam& p = context_.param;
    const bool commandLine = !p.m_strCmdLine.empty();
    for (const auto& s : p.m_ServerHistory)
        server_->addItem(QString::fromStdString(s));
    server_->setEditText(QString::fromStdString(p.m_strServer));
    for (const auto& u : p.m_UserHistory)
        user_->addItem(QString::fromStdString(u));
    user_->setEditText(QString::fromUtf8(p.m_Me.loginName));
    remember_->setChecked(p.m_bRemPass);
    const int known = IndexOf(p.m_UserHistory, p.m_Me.loginName);
    if (!commandLine && known >= 0 && p.m_bRemPass &&
        known < static_cast<int>(p.m_PassHistory.size()))
        SetName(p.m_Me.password, sizeof p.m_Me.password,
                QString::fromStdString(p.m_PassHistory[known]));
    if (known < 0 && p.m_Me.loginName[0] != '\0') {
        if (!p.m_UserHistory.empty()) {
            p.m_UserHistory.pop_back();
            if (!p.m_PassHistory.empty()) p.m_PassHistory.pop_back();
        }
        p.m_UserHistory.insert(p.m_UserHistory.begin(), p.m_Me.loginName);
        p.m_PassHistory.insert(p.m_PassHistory.begin(), p.m_Me.password);
        user_->insertItem(0, QString::fromUtf8(p.m_Me.loginName));
        user_->setEditText(QString::fromUtf8(p.m_Me.loginName));
    }
    password_->setText(QString::fromUtf8(p.m_Me.password));

    direct_->setChecked(p.m_Me.connectionType == 0);
    gateway_->setChecked(p.m_Me.connectionType == 1);
    proxy_->setChecked(p.m_Me.connectionType == 2);
    proxyIp_->setText(QString::fromStdString(p.m_strProxyServerIP));
    proxyPort_->setText(QString::number(p.m_nProxyServerPort));
    proxyUser_->setText(QString::fromStdString(p.m_strProxyUser));
    proxyPass_->setText(QString::fromStdString(p.m_strProxyPassword));
    speed_->setCurrentIndex(static_cast<int>(p.m_Me.networkSpeed));
    relay_->setChecked(p.m_bRelayMultiData);
    sendProto_->setCurrentIndex(static_cast<int>(std::min<DWORD>(p.m_Me.sendProtocol, 1)));
    receiveProto_->setCurrentIndex(static_cast<int>(std::min<DWORD>(p.m_Me.receiveProtocol, 2)));
    bindIp_->addItem("0.0.0.0");
    bindIp_->addItems(OwnAddresses());
    const int bound = bindIp_->findText(QString::fromStdString(p.m_szMulticastBindIP));
    bindIp_->setCurrentIndex(bound >= 0 ? bound : 0);
    OnReceiveProtocolChanged();
    runOne_->setVisible(p.m_bCanRunAsOnePC);
    updater_->setVisible(p.m_bHaveRenewix);
    delete_->setEnabled(!p.m_UserHistory.empty());
    UpdateProxyFields();
    advanced_->setVisible(false);
}

void CLoginDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (opened_) return;
    opened_ = true;
    LangTranslateWindow(this, TRUE);
    setWindowTitle(LangQString("Ready to connect the server"));
    // A command line carrying the login presses Connect by itself.
    if (!context_.param.m_strCmdLine.empty()) QTimer::singleShot(0, this, &CLoginDlg::OnConnect);
}

void CLoginDlg::UpdateProxyFields() {
    const bool on = proxy_->isChecked() && !runOne_->isChecked();
    for (QLineEdit* e : {proxyIp_, proxyPort_, proxyUser_, proxyPass_})
        e->setEnabled(on);
}

void CLoginDlg::OnReceiveProtocolChanged() {
    bindIp_->setEnabled(receiveProto_->currentIndex() == 2);
}

void CLoginDlg::OnRunOneToggled() {
    const bool net = !runOne_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{server_, password_, direct_, gateway_, proxy_,
                                                      speed_, relay_, sendProto_, receiveProto_})
        w->setEnabled(net);
    UpdateProxyFields();
    if (net) OnReceiveProtocolChanged();
}

void CLoginDlg::OnUserChosen(int index) {
    const CSysParam& p = context_.param;
    if (!remember_->isChecked() || index < 0 || index >= static_cast<int>(p.m_PassHistory.size()))
        return;
    password_->setText(QString::fromStdString(p.m_PassHistory[index]));
}

void CLoginDlg::OnDeleteUser() {
    CSysParam& p = context_.param;
    const std::string shown = user_->currentText().toStdString();
    const int at = IndexOf(p.m_UserHistory, shown);
    if (at < 0) return;
    p.m_UserHistory.erase(p.m_UserHistory.begin() + at);
    if (at < static_cast<int>(p.m_PassHistory.size()))
        p.m_PassHistory.erase(p.m_PassHistory.begin() + at);
    p.SaveLoginHistory();
    if (shown == p.m_Me.loginName) {
        p.m_Me.loginName[0] = '\0';
        std::memset(p.m_Me.password, 0, sizeof p.m_Me.password);
    }
    user_->removeItem(at);
    const int next = std::min(at, user_->count() - 1);
    user_->setCurrentIndex(next);
    user_->setEditText(next >= 0 ? user_->itemText(next) : QString());
    password_->setText(next >= 0 && remember_->isChecked() &&
                               next < static_cast<int>(p.m_PassHistory.size())
                           ? QString::fromStdString(p.m_PassHistory[next])
                           : QString());
    delete_->setEnabled(!p.m_UserHistory.empty());
}

void CLoginDlg::ReadControls() {
    CSysParam& p = context_.param;
    p.m_strServer = server_->currentText().trimmed().toStdString();
    SetName(p.m_Me.loginName, sizeof p.m_Me.loginName, user_->currentText());
    SetName(p.m_Me.password, sizeof p.m_Me.password, password_->text());
    p.m_Me.connectionType = proxy_->isChecked() ? 2 : gateway_->isChecked() ? 1 : 0;
    p.m_strProxyServerIP = proxyIp_->text().trimmed().toStdString();
    p.m_nProxyServerPort = proxyPort_->text().toInt();
    p.m_strProxyUser = proxyUser_->text().toStdString();
    p.m_strProxyPassword = proxyPass_->text().toStdString();
    if (speed_->currentIndex() >= 0)
        p.m_Me.networkSpeed = static_cast<DWORD>(speed_->currentIndex());
    p.m_bRelayMultiData = relay_->isChecked();
    p.m_bRemPass = remember_->isChecked();
    p.m_Me.sendProtocol = static_cast<DWORD>(std::max(0, sendProto_->currentIndex()));
    p.m_Me.receiveProtocol = static_cast<DWORD>(std::max(0, receiveProto_->currentIndex()));
    p.m_bRunAsOnePC = runOne_->isVisible() && runOne_->isChecked();
}

void CLoginDlg::WriteControls() {
    const CSysParam& p = context_.param;
    server_->setEditText(QString::fromStdString(p.m_strServer));
    user_->setEditText(QString::fromUtf8(p.m_Me.loginName));
    sendProto_->setCurrentIndex(static_cast<int>(std::min<DWORD>(p.m_Me.sendProtocol, 1)));
    receiveProto_->setCurrentIndex(static_cast<int>(std::min<DWORD>(p.m_Me.receiveProtocol, 2)));
}

void CLoginDlg::OnConnect() {
    ReadControls();
    CSysParam& p = context_.param;
    if (p.m_bRunAsOnePC) {
        // Alone: no network at all.
        p.m_Me.role = kRoleTeacher;
        p.m_Me.id = 1;
        p.m_Me.flags |= kUserFlagInClassroom;
        p.m_Classroom.id = 1;
        p.LoadUserProfile(AppPaths::ConfigDir(), p.m_Me.loginName, p.m_szProgramDir);
        accept();
        return;
    }
    p.m_szMulticastBindIP = bindIp_->currentText().toStdString();
    const QString server = QString::fromStdString(p.m_strServer);
    if (server_->findText(server) < 0 || server_->findText(server) >= kHistorySize)
        server_->insertItem(0, server);

    if (IndexOf(p.m_ServerHistory, p.m_strServer) < 0) {
        if (p.m_ServerHistory.size() >= kHistorySize) p.m_ServerHistory.pop_back();
        p.m_ServerHistory.insert(p.m_ServerHistory.begin(), p.m_strServer);
    }
    const std::string password = p.m_bRemPass ? std::string(p.m_Me.password) : std::string();
    const int known = IndexOf(p.m_UserHistory, p.m_Me.loginName);
    if (known >= 0) {
        if (static_cast<int>(p.m_PassHistory.size()) <= known) p.m_PassHistory.resize(known + 1);
        p.m_PassHistory[known] = password;
    } else {
        if (p.m_UserHistory.size() >= kHistorySize) {
            p.m_UserHistory.pop_back();
            if (p.m_PassHistory.size() >= kHistorySize) p.m_PassHistory.pop_back();
        }
        p.m_UserHistory.insert(p.m_UserHistory.begin(), p.m_Me.loginName);
        p.m_PassHistory.insert(p.m_PassHistory.begin(), password);
    }
    p.SaveLoginHistory();

    CConnectingDlg connecting(context_, this);
    if (connectingHook_) connectingHook_(connecting);
    const int answer = connecting.exec();
    lastResult_ = connecting.LastResult();
    if (answer == QDialog::Accepted) {
        WriteControls();
        accept();
    } else if (closeOnFailure_) {
        reject();
    }
}
