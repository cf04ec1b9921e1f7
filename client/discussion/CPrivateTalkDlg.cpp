#include "discussion/CPrivateTalkDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include "base/FixedText.h"
#include "discussion/ChatText.h"
#include "discussion/DiscussionMessages.h"
#include "discussion/DiscussionSender.h"
#include "discussion/PrivateVoiceControl.h"
#include "shell/LangString.h"

namespace {
constexpr int kRowHeight = 20;
constexpr int kLabelTop = 18;
constexpr int kLabelWidth = 40;
}  // namespace

CPrivateTalkDlg::CPrivateTalkDlg(const DiscussionEnvironment& env, DiscussionSender* sender,
                                 PrivateVoiceControl* voice, QWidget* parent)
    : QWidget(parent), env_(env), sender_(sender), voice_(voice) {
    conversation_ = new QPlainTextEdit(this);
    conversation_->setReadOnly(true);
    conversation_->setMaximumBlockCount(kMaxLines);
    label_ = new QLabel(QStringLiteral("Speak:"), this);
    input_ = new QLineEdit(this);
    input_->setMaxLength(4 * discussion::kMaxTypedChars);
    input_->installEventFilter(this);
    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &CPrivateTalkDlg::OnTick);
    LangTranslateWindow(this, TRUE);
}

CPrivateTalkDlg::~CPrivateTalkDlg() {
    timer_->stop();
    if (!opened_) return;
    if (voice_) {
        const bool speakingToClass = (env_.Me().flags & kUserFlagSpeaking) != 0;
        voice_->StopPrivateVoice(peer_.id, speakingToClass);
    }
    if (sender_) {
        const auto notice = discussion::BuildPrivateVoiceNotice(sender_->MyId(), peer_.id, false);
        sender_->SendToServer(notice);
    }
}

bool CPrivateTalkDlg::Open(DWORD memberId, bool notify) {
    const auto member = env_.FindMember(memberId);
    if (!member || memberId == env_.MyId()) return false;
    peer_ = *member;
    opened_ = true;
    if (voice_) voice_->StartPrivateVoice(peer_);
    if (notify && sender_) {
        const auto notice = discussion::BuildPrivateVoiceNotice(sender_->MyId(), peer_.id, true);
        sender_->SendToServer(notice);
    }
    timer_->start();
    return true;
}

void CPrivateTalkDlg::AppendLine(bool fromPeer, const QString& text) {
    const USER_RECORD who = fromPeer ? peer_ : env_.Me();
    conversation_->appendPlainText(discussion::PeerText(FixedTextView(who.displayName)) +
                                   QLatin1Char(':') + text);
    conversation_->verticalScrollBar()->setValue(conversation_->verticalScrollBar()->maximum());
    dirty_ = true;
}

bool CPrivateTalkDlg::SendInput() {
    const QString text = discussion::TrimTyped(input_->text(), discussion::kMaxTypedChars);
    if (text.isEmpty()) return false;
    AppendLine(false, text);
    input_->clear();
    if (sender_ && opened_) {
        const QByteArray bytes = text.toUtf8();
        const auto message = discussion::BuildPrivateText(
            sender_->MyId(), std::string_view(bytes.constData(), bytes.size()));
        sender_->SendToPeer(peer_.publicAddress, peer_.publicPort, message);
    }
    return true;
}

void CPrivateTalkDlg::OnTick() {
    ++ticks_;
    if (ticks_ >= kFirstClearTick && (ticks_ - kFirstClearTick) % kClearEveryTicks == 0)
        dirty_ = false;
}

QString CPrivateTalkDlg::ConversationText() const {
    return conversation_->toPlainText();
}

bool CPrivateTalkDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && discussion::TakeInputKey(event, [this] { SendInput(); })) return true;
    return QWidget::eventFilter(watched, event);
}

void CPrivateTalkDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    conversation_->setGeometry(0, 0, cx, std::max(0, cy - kRowHeight));
    label_->setGeometry(0, std::max(0, cy - kLabelTop), kLabelWidth, kLabelTop);
    input_->setGeometry(kLabelWidth, std::max(0, cy - kRowHeight), std::max(0, cx - kLabelWidth),
                        kRowHeight);
}
