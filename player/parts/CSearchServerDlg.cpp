#include "player/parts/CSearchServerDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/DialogService.h"
#include "shell/LangString.h"

CSearchServerDlg::CSearchServerDlg(QWidget* parent, int timeoutMs) : QDialog(parent) {
    setObjectName("SearchServerDlg");
    setWindowTitle("Search server");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Searching for the classes on the network, please wait...", this);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("Cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(timeoutMs);
    connect(timer_, &QTimer::timeout, this, &CSearchServerDlg::OnTimeout);
    setModal(false);
}

void CSearchServerDlg::Open() {
    LangTranslateWindow(this, TRUE);
    adjustSize();
    if (parentWidget()) {
        const QRect p = parentWidget()->window()->geometry();
        move(p.center() - rect().center());
    }
    show();
    timer_->start();
}

void CSearchServerDlg::OnTimeout() {
    timer_->stop();
    if (!isVisible()) return;
    QPointer<CSearchServerDlg> self(this);
    LangMessageBox(this, "Failed to search the server ,not found any valid server!", "Information",
                   MB_OK | MB_ICONINFORMATION);
    if (self) reject();
}
