#include "tools/CRemoteCmdDlg.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

#include "config/RemoteCommandList.h"
#include "platform/DialogService.h"
#include "platform/ProgramRunner.h"
#include "shell/LangString.h"
#include "tools/CCommandEditDlg.h"
#include "tools/RemoteCommandMessage.h"
#include "tools/RemoteCommandSender.h"

namespace {

constexpr int kIdDelete = 1201;
constexpr int kIdModify = 1202;
constexpr int kIdAdd = 1203;
constexpr int kIdKill = 1204;
constexpr int kIdRemoteEx = 1205;
constexpr int kIdCancel = 1206;
constexpr int kIdLocalEx = 1207;

const char* const kRemoteRunModeTexts[] = {"Show normal", "Show minimized", "Show maximized",
                                           "Show hide"};

QString RunModeText(int mode) {
    return mode >= 0 && mode < 4 ? LangQString(kRemoteRunModeTexts[mode]) : QString::number(mode);
}

}  // namespace

CRemoteCmdDlg::CRemoteCmdDlg(RemoteCommandList& commands, RemoteCommandSender& sender,
                             ProgramRunner& local, std::string programDir, QWidget* parent)
    : QDialog(parent),
      commands_(commands),
      sender_(sender),
      local_(local),
      programDir_(std::move(programDir)) {
    setWindowTitle(QStringLiteral("Remote command"));
    runEditor_ = [](CCommandEditDlg& editor) { return editor.exec(); };
    auto* grid = new QGridLayout(this);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHeaderLabels({LangQString("Command name"), LangQString("Work directory"),
                            LangQString("Run mode"), LangQString("Status")});
    list_->setColumnWidth(0, 80);
    list_->setColumnWidth(1, 200);
    list_->setColumnWidth(2, 100);
    list_->setColumnWidth(3, 100);
    grid->addWidget(list_, 0, 0, 8, 1);
    auto make = [this, grid](const char* text, int id, int row, void (CRemoteCmdDlg::*slot)()) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setProperty("controlId", id);
        connect(b, &QPushButton::clicked, this, slot);
        grid->addWidget(b, row, 1);
        return b;
    };
    add_ = make("Add", kIdAdd, 0, &CRemoteCmdDlg::OnAdd);
    modify_ = make("Modify", kIdModify, 1, &CRemoteCmdDlg::OnModify);
    delete_ = make("Delete", kIdDelete, 2, &CRemoteCmdDlg::OnDelete);
    remoteEx_ = make("Remote Ex", kIdRemoteEx, 3, &CRemoteCmdDlg::OnRemoteExecute);
    localEx_ = make("Local Ex", kIdLocalEx, 4, &CRemoteCmdDlg::OnLocalExecute);
    kill_ = make("Kill", kIdKill, 5, &CRemoteCmdDlg::OnKill);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setProperty("controlId", kIdCancel);
    connect(cancel_, &QPushButton::clicked, this, &CRemoteCmdDlg::reject);
    grid->addWidget(cancel_, 7, 1);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CRemoteCmdDlg::UpdateButtons);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnModify(); });
    LangTranslateOnOpen(this);
    Fill();
    UpdateButtons();
    resize(600, 300);
}

QPushButton* CRemoteCmdDlg::Button(int id) const {
    for (QPushButton* b : {add_, modify_, delete_, remoteEx_, localEx_, kill_, cancel_})
        if (b->property("controlId").toInt() == id) return b;
    return nullptr;
}

void CRemoteCmdDlg::Fill() {
    list_->clear();
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        list_->addTopLevelItem(new QTreeWidgetItem(list_));
        FillRow(static_cast<int>(i));
    }
}

void CRemoteCmdDlg::FillRow(int row) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (!item || row >= static_cast<int>(commands_.size())) return;
    const CRemoteCommand& c = commands_[static_cast<std::size_t>(row)];
    item->setText(0, QString::fromStdString(c.name));
    item->setText(1, QString::fromStdString(c.file));
    item->setText(2, RunModeText(c.runMode));
    item->setText(3, c.executed == 1 ? LangQString("Remote Execute") : QString());
}

void CRemoteCmdDlg::UpdateButtons() {
    const int selected = static_cast<int>(list_->selectedItems().size());
    for (QPushButton* b : {modify_, remoteEx_, localEx_, kill_})
        b->setEnabled(selected == 1);
    delete_->setEnabled(selected >= 1);
}

int CRemoteCmdDlg::SelectedRow() const {
    const auto items = list_->selectedItems();
    if (items.size() != 1) return -1;
    return list_->indexOfTopLevelItem(items.front());
}

bool CRemoteCmdDlg::SelectedOrAsk(int row) {
    if (row >= 0) return true;
    LangMessageBox(this, "Please select a command to execute!", "Information",
                   MB_OK | MB_ICONINFORMATION);
    return false;
}

void CRemoteCmdDlg::OnAdd() {
    CCommandEditDlg editor(this);
    if (runEditor_(editor) != QDialog::Accepted) return;
    commands_.Add(editor.Command());
    list_->addTopLevelItem(new QTreeWidgetItem(list_));
    FillRow(static_cast<int>(commands_.size()) - 1);
}

void CRemoteCmdDlg::OnModify() {
    const int row = SelectedRow();
    if (!SelectedOrAsk(row)) return;
    CRemoteCommand& c = commands_[static_cast<std::size_t>(row)];
    CCommandEditDlg editor(this);
    editor.SetCommand(c);
    if (runEditor_(editor) != QDialog::Accepted) return;
    const std::uint16_t executed = c.executed;
    c = editor.Command();
    c.executed = executed;
    FillRow(row);
}

void CRemoteCmdDlg::OnDelete() {
    if (list_->selectedItems().isEmpty()) return;
    if (LangMessageBox(this, "Would you like to delete the command!", "Information",
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    std::vector<int> rows;
    for (QTreeWidgetItem* item : list_->selectedItems())
        rows.push_back(list_->indexOfTopLevelItem(item));
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        if (row < 0 || row >= static_cast<int>(commands_.size())) continue;
        commands_.RemoveAt(static_cast<std::size_t>(row));
        delete list_->takeTopLevelItem(row);
    }
    UpdateButtons();
}

void CRemoteCmdDlg::OnRemoteExecute() {
    const int row = SelectedRow();
    if (!SelectedOrAsk(row)) return;
    CRemoteCommand& c = commands_[static_cast<std::size_t>(row)];
    if (c.executed == 1) {
        LangMessageBox(this, "The command has been executed!", "Information",
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    sender_.Send(targets_, remote_command::BuildExecuteBody(c));
    c.executed = 1;
    FillRow(row);
}

void CRemoteCmdDlg::OnKill() {
    const int row = SelectedRow();
    if (!SelectedOrAsk(row)) return;
    CRemoteCommand& c = commands_[static_cast<std::size_t>(row)];
    if (c.executed == 0) return;
    sender_.Send(targets_, remote_command::BuildKillBody(c.file));
    c.executed = 0;
    FillRow(row);
}

void CRemoteCmdDlg::OnLocalExecute() {
    const int row = SelectedRow();
    if (row < 0) return;
    const CRemoteCommand& c = commands_[static_cast<std::size_t>(row)];
    const auto file = remote_command::ExpandProgramText(c.file, programDir_);
    const auto folder = remote_command::ExpandProgramText(c.folder, programDir_);
    // A program that cannot be started here shows nothing.
    if (file && folder) local_.Run(*file, c.parameters, *folder, c.runMode);
}
