// "Add/modify command": one command of the teacher's list (name, program file, run mode,
// parameters, work folder), with browsing for the file and the folder.
#pragma once

#include <QDialog>

#include "config/CRemoteCommand.h"

class QComboBox;
class QLineEdit;

class CCommandEditDlg : public QDialog {
  public:
    // Each text is held to this many bytes, the message's field less its terminator.
    static constexpr int kMaxTextBytes = 255;

    explicit CCommandEditDlg(QWidget* parent = nullptr);

    void SetCommand(const CRemoteCommand& command);
    // The values entered (executed flag 0).
    CRemoteCommand Command() const;

    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* FileEdit() const { return file_; }
    QLineEdit* ParametersEdit() const { return parameters_; }
    QLineEdit* FolderEdit() const { return folder_; }
    QComboBox* RunModeCombo() const { return runMode_; }

    void OnBrowseFile();
    void OnBrowseFolder();
    // OK: a name and a program file are needed, and no text longer than the message holds.
    void accept() override;

  private:
    QLineEdit* name_;
    QLineEdit* file_;
    QLineEdit* parameters_;
    QLineEdit* folder_;
    QComboBox* runMode_;
};
