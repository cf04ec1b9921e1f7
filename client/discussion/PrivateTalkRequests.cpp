#include "discussion/PrivateTalkRequests.h"

#include <QThread>
#include <QWidget>

#include <algorithm>

#include "discussion/CTalkAnswerDlg.h"
#include "discussion/CTalkRequestDlg.h"
#include "discussion/DiscussionMessages.h"

PrivateTalkRequests::PrivateTalkRequests(const DiscussionEnvironment& env, DiscussionSender& sender,
                                         QWidget* dialogParent)
    : env_(env), sender_(sender), parent_(dialogParent) {}

PrivateTalkRequests::~PrivateTalkRequests() {
    delete request_.data();
    for (auto& answer : answers_)
        delete answer.data();
}

bool PrivateTalkRequests::RequestTalk(DWORD memberId) {
    if (request_) return false;
    if (memberId == env_.MyId() || !env_.FindMember(memberId)) return false;
    auto* dialog = new CTalkRequestDlg(env_, sender_, memberId, parent_);
    request_ = dialog;
    connect(dialog, &QDialog::finished, this, [dialog] { dialog->deleteLater(); });
    dialog->Begin();
    dialog->open();
    return true;
}

void PrivateTalkRequests::OnTalkCommand(BYTE subCode, DWORD senderId, const BYTE* body, int len) {
    if (!body || len <= 0) return;
    const auto flag =
        discussion::ParseTalkFlag(std::span<const BYTE>(body, static_cast<std::size_t>(len)));
    if (!flag) return;
    if (QThread::currentThread() != thread()) {
        // Dialogs are made on the user-interface thread only.
        QMetaObject::invokeMethod(
            this,
            [this, subCode, senderId, yes = *flag] {
                const BYTE b = yes ? 1 : 0;
                OnTalkCommand(subCode, senderId, &b, 1);
            },
            Qt::QueuedConnection);
        return;
    }
    if (subCode == discussion::kSubTalkRequest)
        OnRequest(senderId, *flag);
    else if (subCode == discussion::kSubTalkReply)
        OnReply(senderId, *flag);
}

void PrivateTalkRequests::OnRequest(DWORD senderId, bool request) {
    if (!request) {
        CloseAnswersOf(senderId);
        return;
    }
    if (senderId == env_.MyId() || !env_.FindMember(senderId)) return;
    const auto dialogs = AnswerDialogs();
    const auto fromSender = std::count_if(
        dialogs.begin(), dialogs.end(), [senderId](auto* d) { return d->AskingId() == senderId; });
    if (static_cast<int>(dialogs.size()) >= kMaxAnswerDialogs ||
        fromSender >= kMaxAnswerDialogsPerMember)
        return;
    auto* dialog = new CTalkAnswerDlg(env_, sender_, senderId, parent_);
    dialog->SetOnAccepted([this](DWORD member) { OnAnswerAccepted(member); });
    connect(dialog, &QDialog::finished, this, [this, dialog] { Forget(dialog); });
    answers_.emplace_back(dialog);
    dialog->Begin();
    dialog->show();
}

void PrivateTalkRequests::OnReply(DWORD senderId, bool accepted) {
    CTalkRequestDlg* dialog = request_.data();
    if (!dialog || dialog->AskedId() != senderId || dialog->Ended()) return;
    dialog->OnReply(accepted);
    if (accepted) {
        CloseAnswersOf(senderId);
        if (onAgreed_) onAgreed_(senderId, true);
    }
}

void PrivateTalkRequests::OnAnswerAccepted(DWORD memberId) {
    CloseAnswersOf(memberId);
    if (onAgreed_) onAgreed_(memberId, false);
}

void PrivateTalkRequests::CloseAnswersOf(DWORD memberId) {
    for (CTalkAnswerDlg* dialog : AnswerDialogs())
        if (dialog->AskingId() == memberId) dialog->CloseSilently();
}

void PrivateTalkRequests::Forget(CTalkAnswerDlg* dialog) {
    answers_.erase(std::remove_if(answers_.begin(), answers_.end(),
                                  [dialog](const QPointer<CTalkAnswerDlg>& d) {
                                      return d.isNull() || d.data() == dialog;
                                  }),
                   answers_.end());
    dialog->deleteLater();
}

CTalkRequestDlg* PrivateTalkRequests::Request() const {
    return request_.data();
}

std::vector<CTalkAnswerDlg*> PrivateTalkRequests::AnswerDialogs() const {
    std::vector<CTalkAnswerDlg*> out;
    for (const auto& d : answers_)
        if (d) out.push_back(d.data());
    return out;
}
