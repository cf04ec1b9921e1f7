#include "app/CConnectingDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>

#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "protocol/LoginMessages.h"
#include "shell/LangString.h"

namespace {
std::atomic<bool> g_autoReconnect{false};
constexpr char kTitle[] = "Connecting to %s ...";
}  // namespace

CConnectingDlg::CConnectingDlg(ClientContext& context, QWidget* parent)
    : QDialog(parent), MessageTarget(this), context_(context) {
    setObjectName("406");
    setWindowTitle(kTitle);
    status_ = new QLabel(this);
    status_->setObjectName("1028");
    status_->setMinimumWidth(320);
    reconnect_ = new QPushButton("Reconnect", this);
    reconnect_->setObjectName("1029");
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(reconnect_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        PostMessage(this, kResultMessage, (static_cast<WPARAM>(kResultTimeOut) << 16) | 1, 0);
    });
    connect(reconnect_, &QPushButton::clicked, this, &CConnectingDlg::OnReconnect);
    connect(cancel_, &QPushButton::clicked, this, &CConnectingDlg::reject);
}

void CConnectingDlg::SetAutoReconnect(bool on) {
    g_autoReconnect = on;
}

bool CConnectingDlg::AutoReconnect() {
    return g_autoReconnect;
}

void CConnectingDlg::SetResultObserver(std::function<void(int, const QString&)> observer) {
    observer_ = std::move(observer);
}

void CConnectingDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    timer_.start(kTimeOutMs);
    LangTranslateWindow(this, TRUE);
    OnReconnect();
}

void CConnectingDlg::OnReconnect() {
    reconnect_->setEnabled(false);
    setWindowTitle(QString::fromStdString(LangSprintf(kTitle, context_.param.m_strServer.c_str())));
    status_->setText(LangQString("Connecting the server......"));
    context_.hub.Connect(this);
    timer_.start(kTimeOutMs);
}

LRESULT CConnectingDlg::OnWindowMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == kResultMessage) OnResult(HiWord(wParam));
    return 0;
}

void CConnectingDlg::OnResult(int code) {
    timer_.stop();
    lastResult_ = code;
    const QString text = code == kResultLoggedIn ? QString() : LangQString(LoginResultText(code));
    if (observer_) observer_(code, text);
    if (code == kResultLoggedIn) {
        accept();
        return;
    }
    status_->setText(text);
    reconnect_->setEnabled(true);
    if (code == kResultCannotConnect && AutoReconnect())
        QTimer::singleShot(kAutoReconnectPauseMs, this, [this] {
            if (isVisible() && reconnect_->isEnabled()) OnReconnect();
        });
}

void CConnectingDlg::reject() {
    timer_.stop();
    context_.hub.Disconnect();
    QDialog::reject();
}
