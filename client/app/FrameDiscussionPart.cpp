#include "app/FrameDiscussionPart.h"

#include <QMetaObject>
#include <QTabBar>

#include <span>
#include <string>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FramePrivateVoice.h"
#include "app/PeerCommandDispatcher.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "discussion/CChatDlg.h"
#include "discussion/CForumView.h"
#include "discussion/CHandUpDlg.h"
#include "discussion/CMessageDlg.h"
#include "discussion/CScoreDlg.h"
#include "discussion/CSendMessageDlg.h"
#include "discussion/CStudentBarDlg.h"
#include "discussion/DiscussionCommandRules.h"
#include "discussion/DiscussionPeerCommands.h"
#include "discussion/DiscussionSender.h"
#include "discussion/PrivateTalkRequests.h"
#include "net/ServerMessageHandler.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "platform/AppPaths.h"
#include "protocol/CUserList.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"
#include "shell/CFixedSplitterWnd.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"

namespace {

constexpr BYTE kCommandChat = 0;
constexpr BYTE kCommandMail = 4;
constexpr BYTE kCommandPrivateTalk = 11;

// The sender lives as long as the forum view that sends through it: the view's destruction
// still tells private-talk partners goodbye.
class SenderHolder : public QObject {
  public:
    SenderHolder(CNetHub& hub, QObject* owner) : QObject(owner), sender(hub) {}
    HubDiscussionSender sender;
};

// The private talks' voice stays while the forum view lives: its private panes end their
// talks when it is destroyed, after the frame's parts are gone.
class PrivateVoiceHolder : public QObject {
  public:
    PrivateVoiceHolder(std::shared_ptr<FramePrivateVoice> voice, QObject* owner)
        : QObject(owner), voice(std::move(voice)) {}
    std::shared_ptr<FramePrivateVoice> voice;
};

// Checked when it runs, so that lines in a row never hide the row again.
void ShowRowOf(CMainFrame& frame) {
    const CFixedSplitterWnd* splitter = frame.Splitter();
    if (splitter && splitter->GetHiddenRow() == 1) frame.OnToggleDiscussion();
}

QString WithName(const char* key, const QString& names) {
    QString text = LangQString(key);
    const int at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0) text.replace(at, 2, names);
    return text;
}

}  // namespace

FrameDiscussionPart::FrameDiscussionPart(CMainFrame& frame) : frame_(frame) {}

CForumView* FrameDiscussionPart::Forum() const {
    return forum_.data();
}

CStudentBarDlg* FrameDiscussionPart::StudentBar() const {
    return studentBar_.data();
}

CHandUpDlg* FrameDiscussionPart::HandUpList() const {
    return handUp_.data();
}

FrameDiscussionPart::~FrameDiscussionPart() {
    Detach();
    // The dialogs read this part's environment; the talk requests the forum's.
    delete handUp_.data();
    delete studentBar_.data();
    talks_.reset();
}

void FrameDiscussionPart::Detach() {
    ClientContext& context = frame_.Context();
    context.handler.SetClassEventSink(nullptr);
    frame_.Control().SetEventSink(nullptr);
    ClassSeams& seams = frame_.Control().Seams();
    seams.handUpBar = nullptr;
    seams.showHandUpList = nullptr;
    seams.clearChatInput = nullptr;
    seams.closePrivateTabs = nullptr;
    seams.markPrivateUnread = nullptr;
    seams.showStatusBar = nullptr;
    for (BYTE command : {kCommandChat, kCommandMail, kCommandPrivateTalk})
        frame_.Dispatcher().SetHandler(command, nullptr);
    QObject::disconnect(partnerLink_);
    if (forum_) {
        forum_->SetRecordingTap({});
        forum_->SetShowDiscussionRow({});
    }
}

void FrameDiscussionPart::OnCreate() {
    ClientContext& context = frame_.Context();
    CSysParam& p = context.param;
    env_ = DiscussionEnvironment::FromSysParam(p);

    auto* holder = new SenderHolder(context.hub, nullptr);
    sender_ = &holder->sender;
    // Without the voice tools in the frame the talk's text half still works.
    // Made without a parent: the splitter takes it in place of its empty pane.
    std::shared_ptr<FramePrivateVoice> voice = frame_.PrivateVoice();
    auto* forum = new CForumView(env_, sender_, voice.get());
    holder->setParent(forum);
    if (voice) {
        auto* voiceHolder = new PrivateVoiceHolder(voice, forum);
        // Whose voice is heard follows the tab in front (a class tab: everyone's); the view
        // has published it by the time this runs. Cut when this part goes: the view is then
        // being destroyed.
        partnerLink_ = QObject::connect(forum->Tabs(), &QTabBar::currentChanged, voiceHolder,
                                        [forum, v = voiceHolder->voice.get()] {
                                            v->SetFrontPartner(forum->GetCurrentPrivateUser());
                                        });
    }
    forum->setObjectName(QStringLiteral("ForumView"));
    forum_ = forum;
    forumRaw_ = forum;
    frame_.SetForumPane(forum);
    if (!forum->parent()) forum->setParent(&frame_);

    talks_ = std::make_unique<PrivateTalkRequests>(forum->Environment(), *sender_, &frame_);
    talks_->SetOnTalkAgreed([this](DWORD member, bool iAsked) {
        if (forum_) forum_->ShowPrivateTab(member, true, iAsked);
    });

    // Class event lines from the server handler and from the class control.
    context.handler.SetClassEventSink(forum);
    frame_.Control().SetEventSink(forum);

    // Chat lines into an open course recording; the forum is the one place that writes them.
    forum->SetRecordingTap([this](std::span<const BYTE> line) {
        if (!frame_.Recording()) return;
        frame_.WriteRecord(PeerCommandDispatcher::Tag("TEXT"), line.data(),
                           static_cast<int>(line.size()));
    });
    PeerCommandDispatcher& dispatcher = frame_.Dispatcher();
    dispatcher.SetRecordedByHandler(kCommandChat);
    for (BYTE command : {kCommandChat, kCommandMail, kCommandPrivateTalk})
        dispatcher.SetHandler(command, [this](const PeerCommand& c) { OnPeerCommand(c); });

    forum->SetShowDiscussionRow([this] { ShowDiscussionRow(); });
    // The member's mailbox is kept between runs.
    forum->KeepMailboxIn(AppPaths::DataDir(), FixedTextView(p.m_Me.loginName));
    forum->Chat()->FillMembers();

    ClassSeams& seams = frame_.Control().Seams();
    seams.handUpBar = [this](bool raised) { OnHandUpChanged(raised); };
    seams.showHandUpList = [this] { ShowHandUpList(); };
    seams.clearChatInput = [this] {
        if (forum_) forum_->ClearInput();
    };
    seams.closePrivateTabs = [this] {
        if (forum_) forum_->CloseAllPrivateTabs();
    };
    // From the voice receive thread: the view makes the mark on the interface thread.
    seams.markPrivateUnread = [this](DWORD member) {
        if (forumRaw_) forumRaw_->MarkPrivateUnread(member);
    };
    seams.showStatusBar = [this](bool show) {
        if (!studentBar_ || !frame_.Context().param.m_bShowInfo) return;
        if (show) {
            studentBar_->AutoHide(true);
            studentBar_->show();
        } else {
            studentBar_->hide();
        }
    };

    // The floating status bar: made hidden; a raised hand brings it on the teacher side.
    studentBar_ = new CStudentBarDlg(env_, &frame_);
    studentBar_->ShowDetails(p.IsTeacherSide() != 0);
    studentBar_->SetPostCommand([this](UINT command) {
        PostMessage(&frame_, WM_COMMAND, static_cast<WPARAM>(command), 0);
    });
    studentBar_->hide();

    // The private-talk and score commands follow the selection, the members' flags, the
    // class-control mode and the private tabs.
    if (CSeatView* seat = frame_.SeatView())
        QObject::connect(seat->MemberList(), &QListWidget::itemSelectionChanged, forum,
                         [this] { UpdateCommandStates(); });
    QObject::connect(forum->Tabs(), &QTabBar::currentChanged, forum,
                     [this] { UpdateCommandStates(); });
    QObject::connect(&frame_.Commands(), &CommandStates::Changed, forum, [this](int command) {
        if (command == static_cast<int>(panecmd::kAdminMode)) UpdateCommandStates();
    });
    UpdateCommandStates();
}

void FrameDiscussionPart::UpdateCommandStates() {
    if (!forum_) return;
    const CSysParam& p = frame_.Context().param;
    discussion_rules::RuleInput in;
    in.adminMode = p.m_bAdminMode != 0;
    in.teacherSide = p.IsTeacherSide() != 0;
    std::vector<const USER_RECORD*> members;
    for (int i = 0; i < p.m_UserList.GetSize(); ++i)
        if (const USER_RECORD* r = p.m_UserList.GetAt(i)) members.push_back(r);
    in.anybodySpeaking = discussion_rules::AnybodySpeaking(members, p.m_Me.flags);
    for (const USER_RECORD* r : members)
        if (r->id != p.m_Me.id) in.membersPresent = true;
    if (CSeatView* seat = frame_.SeatView()) {
        in.allSelected = seat->MemberList()->IsAllMembersSelected() != 0;
        in.selectedIds = seat->MemberList()->GetSelectedIds();
    }
    in.privateTabWithSelected =
        in.selectedIds.size() == 1 && forum_->HasPrivateTab(in.selectedIds.front());
    CommandStates& states = frame_.Commands();
    const discussion_rules::CommandRule talk = discussion_rules::PrivateTalk(in);
    states.SetEnabled(kCmdPrivateTalk, talk.enabled);
    states.SetPressed(kCmdPrivateTalk, talk.checked);
    const discussion_rules::CommandRule score = discussion_rules::Score(in);
    states.SetEnabled(kCmdAddScore, score.enabled);
    states.SetEnabled(kCmdDecreaseScore, score.enabled);
}

void FrameDiscussionPart::OnPeerCommand(const PeerCommand& c) {
    // Any thread: the forum and the talk requests carry their work to the interface thread.
    if (!forumRaw_ || !talks_) return;
    DispatchDiscussionPeerCommand(*forumRaw_, *talks_, c.command, c.subCode, c.sender, c.body,
                                  c.length);
    if (c.command == kCommandChat)
        QMetaObject::invokeMethod(
            forumRaw_, [frame = &frame_] { ShowRowOf(*frame); }, Qt::QueuedConnection);
}

void FrameDiscussionPart::ShowDiscussionRow() {
    ShowRowOf(frame_);
}

void FrameDiscussionPart::OnServerEvent(WPARAM wParam, LPARAM lParam) {
    if (!forum_) return;
    const WORD code = static_cast<WORD>(wParam & 0xFFFF);
    const auto* member = reinterpret_cast<const USER_RECORD*>(lParam);
    switch (code) {
        case ServerMessageHandler::kEventMemberList:
        case ServerMessageHandler::kEventAssistantSearch:
        case ServerMessageHandler::kEventCastComputer:
            // The cast computer comes and goes as a member of the list.
            forum_->Chat()->FillMembers();
            break;
        case ServerMessageHandler::kEventMemberJoined:
            if (member) forum_->Chat()->AddMember(*member);
            break;
        case ServerMessageHandler::kEventMemberLeaving:
            if (member) {
                forum_->OnMemberLeft(member->id);
                if (talks_) talks_->CloseAnswersOf(member->id);
            }
            if (handUp_ && handUp_->isVisible()) handUp_->Fill();
            break;
        case ServerMessageHandler::kEventConnectionLost:
            forum_->Chat()->ClearMembers();
            forum_->ClearDiscussion();
            ClearHandUps();
            break;
        case ServerMessageHandler::kEventMemberFlags:
            // The class control has counted the hand on the bar; the list shows the new flags.
            if (handUp_ && handUp_->isVisible()) handUp_->Fill();
            break;
        default:
            break;
    }
    UpdateCommandStates();
}

void FrameDiscussionPart::OnLinkLostByWatch() {
    if (forum_) forum_->Chat()->ClearMembers();
    ClearHandUps();
}

void FrameDiscussionPart::ClearHandUps() {
    if (!studentBar_) return;
    studentBar_->ClearHandUps();
    ShowHandUpCount();
}

void FrameDiscussionPart::OnHandUpChanged(bool raised) {
    if (!studentBar_) return;
    studentBar_->SetHandUp(raised);
    ShowHandUpCount();
}

void FrameDiscussionPart::ShowHandUpCount() {
    // A raised hand shows the bar; with no hand up it goes only when ShowInfo says so.
    if (studentBar_->HandUpCount() > 0)
        studentBar_->show();
    else if (frame_.Context().param.m_bShowInfo)
        studentBar_->hide();
}

void FrameDiscussionPart::ShowHandUpList() {
    if (!frame_.Context().param.IsTeacherSide()) return;
    if (!handUp_) {
        CHandUpDlg::FrameHooks hooks;
        hooks.selectMember = [this](DWORD memberId) {
            CSeatView* seat = frame_.SeatView();
            if (!seat) return;
            CMemberListCtrl* list = seat->MemberList();
            list->clearSelection();
            for (int row = 0; row < list->count(); ++row) {
                const USER_RECORD* r = list->RecordAt(row);
                if (r && r->id == memberId) list->item(row)->setSelected(true);
            }
        };
        hooks.postCommand = [this](UINT command) {
            PostMessage(&frame_, WM_COMMAND, static_cast<WPARAM>(command), 0);
        };
        // The casting part owns the audition dialog: it runs while it listens to somebody.
        hooks.auditionRunning = [this] {
            const ClassSeams& seams = frame_.Control().Seams();
            return seams.auditionPartner && seams.auditionPartner() != 0;
        };
        handUp_ = new CHandUpDlg(env_, std::move(hooks), &frame_);
    }
    handUp_->Fill();
    handUp_->show();
    handUp_->raise();
}

bool FrameDiscussionPart::OnCommand(int id) {
    switch (id) {
        case kCmdSendMessage:
            OnSendMessage();
            return true;
        case kCmdPrivateTalk:
            OnPrivateTalk();
            UpdateCommandStates();
            return true;
        case kCmdAddScore:
            OnScore(true);
            return true;
        case kCmdDecreaseScore:
            OnScore(false);
            return true;
        case kCmdHandUpDetails:
            ShowHandUpList();
            return true;
        default:
            return false;
    }
}

void FrameDiscussionPart::OnSendMessage() {
    if (!forum_ || !frame_.SeatView()) return;
    const CMemberListCtrl* list = frame_.SeatView()->MemberList();
    const bool all = list->IsAllMembersSelected() != 0;
    const std::vector<DWORD> ids = all ? std::vector<DWORD>{} : list->GetSelectedIds();
    // Window-modal: the frame keeps handling the network while the text is written.
    auto* dialog = new CSendMessageDlg(&frame_, ids, all, forum_->Mail());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::accepted, forum_.data(), [this, dialog] {
        if (forum_)
            forum_->Mailbox()->AddSentMessage(dialog->Recipients(), dialog->Text(),
                                              dialog->ToAll());
    });
    dialog->open();
}

void FrameDiscussionPart::OnPrivateTalk() {
    if (!forum_ || !talks_ || !frame_.SeatView()) return;
    const std::vector<DWORD> ids = frame_.SeatView()->MemberList()->GetSelectedIds();
    if (ids.size() != 1) return;
    const DWORD member = ids.front();
    if (forum_->HasPrivateTab(member)) {
        forum_->ShowPrivateTab(member, false);
        return;
    }
    // A private talk is not begun in class-control mode or while anyone speaks to the class.
    const CSysParam& p = frame_.Context().param;
    if (p.m_bAdminMode || (p.m_Me.flags & kUserFlagSpeaking)) return;
    {
        auto lock = p.m_UserList.Lock();
        for (int i = 0; i < p.m_UserList.GetSize(); ++i)
            if (p.m_UserList.GetAt(i)->flags & kUserFlagSpeaking) return;
    }
    talks_->RequestTalk(member);
}

void FrameDiscussionPart::OnScore(bool add) {
    CSysParam& p = frame_.Context().param;
    // Scores are the teacher side's to give.
    if (!p.IsTeacherSide() || !frame_.SeatView()) return;
    const CMemberListCtrl* list = frame_.SeatView()->MemberList();
    std::vector<DWORD> targets = list->GetSelectedIds();
    if (targets.empty()) targets = list->GetAllMemberIds();
    if (targets.empty()) return;
    auto name = [this](DWORD id) { return QString::fromStdString(env_.DisplayName(id)); };
    QString names;
    if (add) {
        // Students only: "a," for one, "a,b..." for more.
        int shown = 0;
        for (DWORD id : targets) {
            bool teacherSide = false;
            {
                auto lock = p.m_UserList.Lock();
                teacherSide = p.m_UserList.IsTeacherSideUser(id);
            }
            if (teacherSide) continue;
            names += name(id);
            if (++shown == 2) {
                names += QStringLiteral("...");
                break;
            }
            names += QStringLiteral(",");
        }
    } else {
        names = name(targets.front());
        if (targets.size() >= 2) names += QStringLiteral(", %1... ").arg(name(targets[1]));
    }
    const QString prompt = add ? WithName("Input the score you want add to %s", names)
                               : WithName("Input the score you want decrease from %s", names);
    auto* dialog = new CScoreDlg(prompt, &frame_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::accepted, dialog, [this, dialog, targets, add] {
        SendScore(targets, add ? dialog->Amount() : -dialog->Amount());
    });
    dialog->open();
}

void FrameDiscussionPart::SendScore(const std::vector<DWORD>& ids, int delta) {
    if (ids.empty()) return;
    CSysParam& p = frame_.Context().param;
    ByteWriter out;
    out.WriteU32(MakeServerWord(kServerScore));
    out.WriteU8(kScoreOperation);
    out.WriteU32(p.m_Classroom.id);
    out.WriteI32(delta);
    out.WriteU32(static_cast<DWORD>(ids.size()));
    for (DWORD id : ids)
        out.WriteU32(id);
    frame_.Context().hub.SendServerMessage(out.Bytes());
}

void FrameDiscussionPart::OnClose() {
    if (forum_) forum_->CloseAllPrivateTabs();
    if (handUp_) handUp_->hide();
    if (studentBar_) studentBar_->hide();
}
