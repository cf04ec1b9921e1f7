#include "discussion/CForumView.h"

#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "base/FixedText.h"
#include "discussion/CMessageDlg.h"
#include "discussion/CPrivateTalkDlg.h"
#include "discussion/ChatText.h"
#include "discussion/DiscussionMessages.h"
#include "discussion/MailSender.h"
#include "discussion/MailboxStore.h"
#include "discussion/PrivateVoiceControl.h"
#include "shell/LangString.h"

namespace {

// The most of a class event that is looked at: the notice record is the largest.
constexpr std::size_t kMaxEventBytes = 1024;

std::vector<BYTE> CopyBytes(const BYTE* data, int len, std::size_t limit) {
    if (!data || len <= 0) return {};
    const auto n = std::min(static_cast<std::size_t>(len), limit);
    return std::vector<BYTE>(data, data + n);
}

}  // namespace

template <typename F>
void CForumView::OnInterfaceThread(F&& f) {
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
}

CForumView::CForumView(DiscussionEnvironment env, DiscussionSender* sender,
                       PrivateVoiceControl* voice, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), sender_(sender), voice_(voice) {
    mail_ = std::make_unique<MailSender>(sender_);
    stack_ = new QStackedWidget(this);
    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setProperty(kLangKeepItemsProperty, true);
    mailbox_ = new CMessageDlg(env_, stack_);
    chat_ = new CChatDlg(env_, sender_, stack_);
    stack_->addWidget(mailbox_);
    stack_->addWidget(chat_);
    tabs_->addTab(LangQString("Message"));
    tabs_->addTab(LangQString("Full discussion"));
    tabImages_ = {kImageMessage, kImageChat};
    tabs_->setCurrentIndex(kChatPane);
    stack_->setCurrentIndex(kChatPane);
    connect(tabs_, &QTabBar::currentChanged, this, &CForumView::OnTabChanged);
    blinkTimer_ = new QTimer(this);
    blinkTimer_->setInterval(kBlinkMs);
    connect(blinkTimer_, &QTimer::timeout, this, &CForumView::OnBlinkTick);
    blinkTimer_->start();
}

CForumView::~CForumView() {
    // The private panes tell their partners and stop the voice while the view is whole.
    blinkTimer_->stop();
    closing_ = true;
    while (!privatePanes_.empty())
        RemovePrivateAt(static_cast<int>(privatePanes_.size()) - 1);
    // The panes use the environment, a member: they go before it does.
    tabs_->disconnect(this);
    delete stack_;
}

// ---- peer commands ----

void CForumView::OnChatCommand(BYTE subCode, DWORD senderId, const BYTE* body, int len) {
    if (!body || len <= 0) return;
    const std::span<const BYTE> payload(body, static_cast<std::size_t>(len));
    if (subCode == discussion::kSubChatClass) {
        auto line = discussion::ParseChatLine(payload);
        if (line) AddText(kTextClass, senderId, *line);
    } else if (subCode == discussion::kSubChatPrivate) {
        auto text = discussion::ParsePrivateText(payload);
        if (text) AddText(kTextPrivate, senderId, *text);
    }
}

void CForumView::OnMailCommand(DWORD senderId, const BYTE* body, int len) {
    auto copy = CopyBytes(body, len, discussion::kMaxMailTextBytes + 4);
    if (copy.empty()) return;
    OnInterfaceThread([this, senderId, copy = std::move(copy)] {
        mailbox_->AddReceivedMessage(senderId, copy.data(), static_cast<int>(copy.size()));
    });
}

void CForumView::OnPrivateVoiceNotice(BYTE subCode, DWORD senderId) {
    OnInterfaceThread([this, subCode, senderId] {
        if (subCode == discussion::kSubPrivateVoiceStop) {
            ShowPrivateTab(senderId, false);
        } else if (subCode == discussion::kSubPrivateVoiceStart) {
            // A start notice alone never opens my microphone to the sender: the talk is agreed
            // through the request and answer, which open the tabs; here it only marks one.
            MarkPrivateUnread(senderId);
        }
    });
}

void CForumView::ReplayChatLine(const BYTE* data, int len) {
    if (!data || len <= 0) return;
    auto line =
        discussion::ParseChatLine(std::span<const BYTE>(data, static_cast<std::size_t>(len)));
    if (!line) return;
    OnInterfaceThread(
        [this, line = std::move(*line)] { chat_->AddPeerLine(kReplayedSenderId, line); });
}

bool CForumView::KeepMailboxIn(const std::filesystem::path& base, std::string_view loginName) {
    const auto path = MailboxStore::PathFor(base, loginName);
    if (path.empty()) return false;
    return mailbox_->SetStore(std::make_unique<MailboxStore>(path));
}

void CForumView::OnMemberLeft(DWORD memberId) {
    chat_->RemoveMember(memberId);
    ShowPrivateTab(memberId, false);
}

// ---- operations ----

void CForumView::AddText(int kind, DWORD senderId, const std::string& text) {
    if (kind != kTextClass && kind != kTextPrivate) return;
    OnInterfaceThread([this, kind, senderId, text] { AddTextNow(kind, senderId, text); });
}

void CForumView::AddTextNow(int kind, DWORD senderId, const std::string& text) {
    if (kind == kTextClass) {
        if (text.size() >= discussion::kMaxChatLineBytes) return;
        if (!chat_->AddPeerLine(senderId, text)) return;
        // Received class lines go into a running recording too.
        if (tap_) {
            std::vector<BYTE> record(text.begin(), text.end());
            record.push_back(0);
            tap_(record);
        }
        return;
    }
    CPrivateTalkDlg* pane = PrivatePaneOf(senderId);
    if (!pane || text.size() >= discussion::kMaxPrivateTextBytes) return;
    const QString clean =
        discussion::TrimTyped(discussion::PeerText(text), discussion::kMaxTypedChars);
    if (clean.isEmpty()) return;
    pane->AppendLine(true, clean);
}

void CForumView::SetRecordingTap(ChatRecordingTap tap) {
    tap_ = tap;
    chat_->SetRecordingTap(std::move(tap));
}

bool CForumView::ShowPrivateTab(DWORD memberId, bool open, bool notify) {
    const int i = IndexOfPrivate(memberId);
    if (open) {
        if (i >= 0) return false;
        auto* pane = new CPrivateTalkDlg(env_, sender_, voice_, stack_);
        if (!pane->Open(memberId, notify)) {
            delete pane;
            return false;
        }
        privatePanes_.push_back(pane);
        stack_->addWidget(pane);
        const int index =
            tabs_->addTab(discussion::PeerText(FixedTextView(pane->Peer().displayName)));
        tabImages_.push_back(kImagePrivate);
        PublishPrivateState();
        SelectPane(index);
        return true;
    }
    if (i < 0) return false;
    RemovePrivateAt(i);
    return true;
}

void CForumView::RemovePrivateAt(int i) {
    CPrivateTalkDlg* pane = privatePanes_[static_cast<std::size_t>(i)];
    privatePanes_.erase(privatePanes_.begin() + i);
    const int index = kFirstPrivatePane + i;
    tabImages_.erase(tabImages_.begin() + index);
    {
        // Removing a tab before the shown one moves the selection; keep the stack in step.
        const QSignalBlocker block(tabs_);
        tabs_->removeTab(index);
    }
    stack_->removeWidget(pane);
    delete pane;
    int shown = tabs_->currentIndex();
    if (shown >= tabs_->count() || shown < 0) shown = tabs_->count() - 1;
    SelectPane(shown);
    PublishPrivateState();
}

void CForumView::CloseAllPrivateTabs() {
    while (!privatePanes_.empty())
        RemovePrivateAt(static_cast<int>(privatePanes_.size()) - 1);
    SelectPane(kChatPane);
}

bool CForumView::HasPrivateTab(DWORD memberId) const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return partners_.count(memberId) != 0;
}

DWORD CForumView::GetCurrentPrivateUser() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return currentPartner_;
}

void CForumView::MarkPrivateUnread(DWORD memberId) {
    OnInterfaceThread([this, memberId] {
        if (CPrivateTalkDlg* pane = PrivatePaneOf(memberId)) pane->SetDirty();
    });
}

void CForumView::ShowClassEvent(int code, const BYTE* event, int len) {
    auto copy = CopyBytes(event, len, kMaxEventBytes);
    OnInterfaceThread([this, code, copy = std::move(copy)] { ShowClassEventNow(code, copy); });
}

void CForumView::ShowClassEventNow(int code, const std::vector<BYTE>& event) {
    auto nameOf = [this](DWORD id) -> std::optional<std::string> {
        const auto member = env_.FindMember(id);
        if (!member) return std::nullopt;
        return std::string(FixedTextView(member->displayName));
    };
    const auto line = discussion::ClassEventLine(code, event, nameOf, env_.Powers(), env_.Now());
    if (!line) return;
    if (showRow_) showRow_();
    chat_->AddSysLine(*line);
}

void CForumView::ClearDiscussion() {
    chat_->ClearDiscussion();
}

void CForumView::ClearInput() {
    chat_->ClearInput();
}

// ---- tabs ----

void CForumView::SelectPane(int index) {
    if (index < 0 || index >= tabs_->count()) return;
    if (tabs_->currentIndex() != index)
        tabs_->setCurrentIndex(index);  // OnTabChanged follows
    else
        OnTabChanged(index);
}

void CForumView::OnTabChanged(int index) {
    if (index < 0) return;
    stack_->setCurrentIndex(index);
    if (index == kMessagePane) mailbox_->ClearUnread();
    if (index >= kFirstPrivatePane) {
        CPrivateTalkDlg* pane = privatePanes_[static_cast<std::size_t>(index - kFirstPrivatePane)];
        if (voice_ && !closing_) voice_->FollowPeer(pane->Peer());
    }
    PublishPrivateState();
}

int CForumView::CurrentPane() const {
    return tabs_->currentIndex();
}

int CForumView::PaneCount() const {
    return tabs_->count();
}

CPrivateTalkDlg* CForumView::PrivatePane(int i) const {
    if (i < 0 || i >= PrivatePaneCount()) return nullptr;
    return privatePanes_[static_cast<std::size_t>(i)];
}

CPrivateTalkDlg* CForumView::PrivatePaneOf(DWORD memberId) const {
    return PrivatePane(IndexOfPrivate(memberId));
}

int CForumView::IndexOfPrivate(DWORD memberId) const {
    for (std::size_t i = 0; i < privatePanes_.size(); ++i)
        if (privatePanes_[i]->PeerId() == memberId) return static_cast<int>(i);
    return -1;
}

int CForumView::TabImage(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= tabImages_.size()) return -1;
    return tabImages_[static_cast<std::size_t>(index)];
}

QString CForumView::TabText(int index) const {
    return tabs_->tabText(index);
}

void CForumView::SetTabImage(int index, int image) {
    if (index < 0 || static_cast<std::size_t>(index) >= tabImages_.size()) return;
    // The blink timer sets every tab each second: a tab that keeps its look is not repainted.
    if (tabImages_[static_cast<std::size_t>(index)] == image) return;
    tabImages_[static_cast<std::size_t>(index)] = image;
    const bool unread = image == kImageMessageUnread || image == kImagePrivateUnread;
    tabs_->setTabTextColor(index, unread ? QColor(Qt::red) : QColor());
}

void CForumView::OnBlinkTick() {
    const int shown = CurrentPane();
    privateBlink_ = !privateBlink_;
    for (int i = 0; i < PrivatePaneCount(); ++i) {
        const int index = kFirstPrivatePane + i;
        if (index == shown)
            SetTabImage(index, kImagePrivate);
        else if (privatePanes_[static_cast<std::size_t>(i)]->IsDirty())
            SetTabImage(index, TabImage(index) == kImagePrivateUnread ? kImagePrivate
                                                                      : kImagePrivateUnread);
    }
    if (mailbox_->IsUnread() && shown != kMessagePane)
        SetTabImage(kMessagePane, TabImage(kMessagePane) == kImageMessageUnread
                                      ? kImageMessage
                                      : kImageMessageUnread);
    else
        SetTabImage(kMessagePane, kImageMessage);
}

void CForumView::PublishPrivateState() {
    std::set<DWORD> partners;
    for (const CPrivateTalkDlg* pane : privatePanes_)
        partners.insert(pane->PeerId());
    const int shown = CurrentPane();
    const DWORD current =
        shown >= kFirstPrivatePane && shown - kFirstPrivatePane < PrivatePaneCount()
            ? privatePanes_[static_cast<std::size_t>(shown - kFirstPrivatePane)]->PeerId()
            : kNoPrivateUser;
    std::lock_guard<std::mutex> lock(stateLock_);
    partners_ = std::move(partners);
    currentPartner_ = current;
}

QSize CForumView::sizeHint() const {
    QSize pane(0, 0);
    for (int i = 0; i < stack_->count(); ++i)
        if (const QWidget* w = stack_->widget(i)) pane = pane.expandedTo(w->sizeHint());
    return {pane.width(), pane.height() + tabs_->sizeHint().height() + 2};
}

QSize CForumView::minimumSizeHint() const {
    QSize pane(0, 0);
    for (int i = 0; i < stack_->count(); ++i)
        if (const QWidget* w = stack_->widget(i)) pane = pane.expandedTo(w->minimumSizeHint());
    return {pane.width(), pane.height() + tabs_->sizeHint().height() + 2};
}

void CForumView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    const int tabHeight = tabs_->sizeHint().height();
    tabs_->setGeometry(0, std::max(0, cy - tabHeight), cx, tabHeight);
    stack_->setGeometry(0, 0, cx, std::max(0, cy - tabHeight - 2));
}
