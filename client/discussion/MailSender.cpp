#include "discussion/MailSender.h"

#include <QTimer>

#include "discussion/DiscussionMessages.h"
#include "discussion/DiscussionSender.h"

MailSender::MailSender(DiscussionSender* sender, QObject* parent)
    : QObject(parent), sender_(sender) {}

MailSender::~MailSender() {
    // A group left open by a pending mail is closed, so the server does not keep it.
    if (busy_ && sender_) sender_->CloseGroup(FeatureGroupId(sender_->MyId()));
}

bool MailSender::Send(const std::vector<DWORD>& recipients, bool toAll, const std::string& text) {
    if (!sender_) return false;
    if (toAll || recipients.size() == 1) {
        const auto target = toAll ? discussion::RelayTarget::WholeClass()
                                  : discussion::RelayTarget::Member(recipients.front());
        sender_->SendToServer(discussion::BuildMail(sender_->MyId(), target, clock_(), text));
        return true;
    }
    if (recipients.empty()) return false;
    queue_.push_back({recipients, text});
    if (!busy_) StartNextGroupMail();
    return true;
}

void MailSender::StartNextGroupMail() {
    if (queue_.empty()) {
        busy_ = false;
        return;
    }
    busy_ = true;
    GroupMail mail = std::move(queue_.front());
    queue_.pop_front();
    const DWORD group = FeatureGroupId(sender_->MyId());
    sender_->OpenGroup(group, mail.recipients);
    QTimer::singleShot(settleMs_, this, [this, group, text = std::move(mail.text)] {
        sender_->SendToServer(discussion::BuildMail(
            sender_->MyId(), discussion::RelayTarget::Group(group), clock_(), text));
        QTimer::singleShot(settleMs_, this, [this, group] {
            sender_->CloseGroup(group);
            StartNextGroupMail();
        });
    });
}
