#include "discussion/CTalkRequestDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "discussion/DiscussionMessages.h"
#include "discussion/DiscussionSender.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"

CTalkRequestDlg::CTalkRequestDlg(const DiscussionEnvironment& env, DiscussionSender& sender,
                                 DWORD askedId, QWidget* parent)
    : QDialog(parent), env_(env), sender_(sender), askedId_(askedId) {
    setWindowTitle(QStringLiteral("Request dialog......"));
    auto* layout = new QVBoxLayout(this);
    secondsLabel_ = new QLabel(QString::number(seconds_), this);
    layout->addWidget(secondsLabel_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTalkRequestDlg::reject);
    layout->addWidget(buttons);
    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &CTalkRequestDlg::Tick);
    LangTranslateWindow(this, TRUE);
}

CTalkRequestDlg::~CTalkRequestDlg() {
    if (begun_ && !finished_) {
        // Destroyed while still asking: the asked member must not keep waiting.
        finished_ = true;
        timer_->stop();
        env_.StopSound();
        if (!ended_)
            sender_.SendToServer(discussion::BuildTalkRequest(sender_.MyId(), askedId_, false));
    }
}

void CTalkRequestDlg::Begin() {
    if (begun_) return;
    begun_ = true;
    seconds_ = kSeconds;
    ended_ = false;
    sender_.SendToServer(discussion::BuildTalkRequest(sender_.MyId(), askedId_, true));
    timer_->start();
    secondsLabel_->setText(QString::number(seconds_));
    env_.PlaySound(kAskSound, true);
}

void CTalkRequestDlg::Tick() {
    if (finished_) return;
    --seconds_;
    if (seconds_ < 1) {
        ended_ = true;
        reject();
    }
    secondsLabel_->setText(QString::number(std::max(seconds_, 0)));
}

void CTalkRequestDlg::OnReply(bool accepted) {
    if (finished_) return;
    ended_ = true;
    if (!accepted) {
        env_.StopSound();
        LangMessageBox(this, "The user refuse your request!", "Information",
                       MB_OK | MB_ICONINFORMATION);
    }
    reject();
}

void CTalkRequestDlg::reject() {
    if (!finished_) {
        finished_ = true;
        timer_->stop();
        env_.StopSound();
        if (begun_ && !ended_)
            sender_.SendToServer(discussion::BuildTalkRequest(sender_.MyId(), askedId_, false));
    }
    QDialog::reject();
}
