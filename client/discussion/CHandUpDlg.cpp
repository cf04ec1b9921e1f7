#include "discussion/CHandUpDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/FixedText.h"
#include "discussion/ChatText.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"

namespace {
constexpr int kStudentColumnWidth = 100;
constexpr int kStatusColumnWidth = 80;
}  // namespace

CHandUpDlg::CHandUpDlg(const DiscussionEnvironment& env, FrameHooks hooks, QWidget* parent)
    : QDialog(parent), env_(env), hooks_(std::move(hooks)) {
    setWindowTitle(QStringLiteral("Hand up information"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Student"), QStringLiteral("Status")});
    list_->setColumnWidth(0, kStudentColumnWidth);
    list_->setColumnWidth(1, kStatusColumnWidth);
    list_->setProperty(kLangKeepItemsProperty, false);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    allow_ = new QPushButton(QStringLiteral("authonize to speak"), this);
    tutor_ = new QPushButton(QStringLiteral("Remote tutor"), this);
    tutor_->hide();
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->hide();
    audition_ = new QPushButton(QStringLiteral("Audition"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* b : {allow_, tutor_, clear_, audition_, cancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(allow_, &QPushButton::clicked, this, &CHandUpDlg::AllowSpeaking);
    connect(audition_, &QPushButton::clicked, this, &CHandUpDlg::Audition);
    connect(cancel, &QPushButton::clicked, this, &CHandUpDlg::reject);
    connect(list_, &QTreeWidget::currentItemChanged, this, &CHandUpDlg::OnSelectionChanged);
    LangTranslateOnOpen(this);
    Fill();
}

void CHandUpDlg::showEvent(QShowEvent* event) {
    Fill();
    QDialog::showEvent(event);
}

void CHandUpDlg::Fill() {
    list_->clear();
    if (env_.members) {
        auto lock = env_.members->Lock();
        for (int i = 0; i < env_.members->GetSize(); ++i) {
            const USER_RECORD* member = env_.members->GetAt(i);
            if (!member || !(member->flags & kUserFlagHandUp)) continue;
            auto* row = new QTreeWidgetItem(list_);
            row->setText(0, discussion::PeerText(FixedTextView(member->displayName)));
            row->setText(1, QStringLiteral("%1:%2:%3")
                                .arg(member->handUpTime[0])
                                .arg(member->handUpTime[1])
                                .arg(member->handUpTime[2]));
            row->setData(0, Qt::UserRole, QVariant::fromValue<quint32>(member->id));
        }
    }
    list_->setCurrentItem(nullptr);
    allow_->setEnabled(false);
    tutor_->setEnabled(false);
    clear_->setEnabled(list_->topLevelItemCount() > 0);
}

std::vector<DWORD> CHandUpDlg::Rows() const {
    std::vector<DWORD> ids;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        ids.push_back(list_->topLevelItem(i)->data(0, Qt::UserRole).toUInt());
    return ids;
}

QString CHandUpDlg::StatusText(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item ? item->text(1) : QString();
}

void CHandUpDlg::SelectRow(int row) {
    list_->setCurrentItem(list_->topLevelItem(row));
}

void CHandUpDlg::OnSelectionChanged() {
    const QTreeWidgetItem* item = list_->currentItem();
    if (!item) {
        allow_->setEnabled(false);
        tutor_->setEnabled(false);
        return;
    }
    allow_->setEnabled(true);
    tutor_->setEnabled(true);
    const auto member = env_.FindMember(item->data(0, Qt::UserRole).toUInt());
    if (member && (member->flags & kUserFlagSpeaking)) allow_->setEnabled(false);
}

DWORD CHandUpDlg::ChosenMember() {
    const QTreeWidgetItem* item = list_->currentItem();
    if (!item) {
        LangMessageBox(this, "Please select a student!", "Information", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    return item->data(0, Qt::UserRole).toUInt();
}

void CHandUpDlg::AllowSpeaking() {
    const DWORD id = ChosenMember();
    if (!id) return;
    if (hooks_.selectMember) hooks_.selectMember(id);
    if (hooks_.postCommand) hooks_.postCommand(kAllowSpeakingCommand);
}

void CHandUpDlg::Audition() {
    const DWORD id = ChosenMember();
    if (!id) return;
    if (hooks_.selectMember) hooks_.selectMember(id);
    if (hooks_.auditionRunning && hooks_.auditionRunning()) {
        LangMessageBox(this, "You are audition another student!", "Information",
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    const auto member = env_.FindMember(id);
    if (member && (member->flags & kUserFlagSpeaking)) {
        LangMessageBox(this, "The student is broadcasting his voice, can not audition!",
                       "Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (hooks_.postCommand) hooks_.postCommand(kAuditionCommand);
}
