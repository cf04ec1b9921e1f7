// "Remote command": the teacher's list of commands; runs the chosen one on the students the
// frame gave (Remote Ex), ends it there again (Kill), or runs it here (Local Ex). The list
// belongs to the per-user profile and outlives the dialog.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"

class CCommandEditDlg;
class CRemoteCommand;
class ProgramRunner;
class QPushButton;
class QTreeWidget;
class RemoteCommandList;
class RemoteCommandSender;

class CRemoteCmdDlg : public QDialog {
  public:
    CRemoteCmdDlg(RemoteCommandList& commands, RemoteCommandSender& sender, ProgramRunner& local,
                  std::string programDir, QWidget* parent = nullptr);

    void SetTargets(const std::vector<DWORD>& ids) { targets_ = ids; }
    const std::vector<DWORD>& Targets() const { return targets_; }
    // How the editor is run (tests answer it); default: modal exec.
    void SetEditorRunner(std::function<int(CCommandEditDlg&)> run) { runEditor_ = std::move(run); }

    QTreeWidget* List() const { return list_; }
    QPushButton* Button(int id) const;

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnRemoteExecute();
    void OnKill();
    void OnLocalExecute();

  private:
    void Fill();
    void FillRow(int row);
    void UpdateButtons();
    int SelectedRow() const;  // the one selected row, else -1
    // True for a selected row (row >= 0); otherwise asks the user to select a command.
    bool SelectedOrAsk(int row);

    RemoteCommandList& commands_;
    RemoteCommandSender& sender_;
    ProgramRunner& local_;
    std::string programDir_;
    std::vector<DWORD> targets_;
    std::function<int(CCommandEditDlg&)> runEditor_;
    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* modify_;
    QPushButton* delete_;
    QPushButton* remoteEx_;
    QPushButton* localEx_;
    QPushButton* kill_;
    QPushButton* cancel_;
};
