#include "discussion/CTalkAnswerDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/FixedText.h"
#include "discussion/ChatText.h"
#include "discussion/DiscussionMessages.h"
#include "discussion/DiscussionSender.h"
#include "shell/LangString.h"

CTalkAnswerDlg::CTalkAnswerDlg(const DiscussionEnvironment& env, DiscussionSender& sender,
                               DWORD askingId, QWidget* parent)
    : QDialog(parent), env_(env), sender_(sender), askingId_(askingId) {
    setWindowTitle(QStringLiteral("Received a request for dialoging"));
    auto* layout = new QVBoxLayout(this);
    auto* fromRow = new QHBoxLayout;
    fromRow->addWidget(new QLabel(QStringLiteral("From:"), this));
    const auto member = env_.FindMember(askingId);
    from_ = new QLabel(member ? discussion::PeerText(FixedTextView(member->loginName)) : QString(),
                       this);
    from_->setTextFormat(Qt::PlainText);
    fromRow->addWidget(from_);
    layout->addLayout(fromRow);
    secondsLabel_ = new QLabel(QString::number(seconds_), this);
    layout->addWidget(secondsLabel_);
    auto* buttons = new QHBoxLayout;
    auto* accept = new QPushButton(QStringLiteral("Accept"), this);
    auto* refuse = new QPushButton(QStringLiteral("Refuse"), this);
    buttons->addWidget(accept);
    buttons->addWidget(refuse);
    layout->addLayout(buttons);
    connect(accept, &QPushButton::clicked, this, &CTalkAnswerDlg::Accept);
    connect(refuse, &QPushButton::clicked, this, &CTalkAnswerDlg::Refuse);
    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &CTalkAnswerDlg::Tick);
    LangTranslateWindow(this, TRUE);
}

CTalkAnswerDlg::~CTalkAnswerDlg() {
    if (!done_) env_.StopSound();
}

QString CTalkAnswerDlg::FromText() const {
    return from_->text();
}

void CTalkAnswerDlg::Begin() {
    timer_->start();
    env_.PlaySound(kRequestSound, true);
}

void CTalkAnswerDlg::Accept() {
    if (done_) return;
    Finish();
    answered_ = true;
    sender_.SendToServer(discussion::BuildTalkReply(sender_.MyId(), askingId_, true));
    if (onAccepted_) onAccepted_(askingId_);
}

void CTalkAnswerDlg::Refuse() {
    if (done_) return;
    Finish();
    answered_ = true;
    sender_.SendToServer(discussion::BuildTalkReply(sender_.MyId(), askingId_, false));
}

void CTalkAnswerDlg::Tick() {
    if (done_) return;
    --seconds_;
    secondsLabel_->setText(QString::number(std::max(seconds_, 0)));
    if (seconds_ < 1) CloseSilently();
}

void CTalkAnswerDlg::CloseSilently() {
    if (done_) return;
    Finish();
}

void CTalkAnswerDlg::Finish() {
    done_ = true;
    timer_->stop();
    env_.StopSound();
    QDialog::done(QDialog::Rejected);
}
