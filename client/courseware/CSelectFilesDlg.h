// The file selection dialog ("Select files and directories"): while packing a web page for
// upload, the teacher picks further files and folders of the page's folder to go into the
// package. It lists one folder at a time, goes up one level or to any folder picked with the
// folder browser, and returns the selected rows with their kinds.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

#include "base/BaseTypes.h"
#include "courseware/FileListModel.h"

class QCheckBox;
class QLineEdit;
class QToolButton;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CSelectFilesDlg : public QDialog {
  public:
    explicit CSelectFilesDlg(QWidget* parent = nullptr);

    // Set before exec; read after it returned QDialog::Accepted.
    QStringList m_SelPaths;
    std::vector<DWORD> m_SelKinds;  // 0 file, 1 folder
    QString m_strFolder = QStringLiteral("/");
    QString m_strStartFile = QStringLiteral("Default.htm");  // shown, not used by the packing
    bool m_bIncludeChild = true;

    // Fills the list from m_strFolder (exec does it before showing).
    void OnInitDialog();
    int exec() override;

    // The handlers of the dialog's controls.
    void OnBrowse();
    void OnUpOneLevel();
    void OnRowDoubleClicked(int row);
    void OnOK();

    // Lists folder into the model and the list; false (nothing changed) when it cannot be
    // listed.
    bool FillFileList(const QString& folder);
    const FileListModel& Model() const { return model_; }
    QTreeWidget* List() const { return list_; }

  private:
    void UpdateData(bool fromControls);

    FileListModel model_;
    QLineEdit* folderEdit_ = nullptr;
    QPushButton* browse_ = nullptr;
    QToolButton* up_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLineEdit* startEdit_ = nullptr;
    QCheckBox* includeChild_ = nullptr;
};
