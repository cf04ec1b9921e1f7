// The directory dialog ("Directory"): the name of a new or renamed directory of the course
// tree. It checks nothing itself; the tree trims and checks the name.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QVBoxLayout;

// The "Name:" row (edit control 1164) the directory and the course dialogs begin with, added
// to the dialog's layout; returns the edit.
QLineEdit* AddNameRow(QDialog* dialog, QVBoxLayout* layout);

class CDirectoryDlg : public QDialog {
  public:
    static constexpr int kTemplateId = 404;

    explicit CDirectoryDlg(QWidget* parent = nullptr);

    // Set before exec; holds the entered name after it returned QDialog::Accepted.
    QString m_strName;

    int exec() override;
    void accept() override;
    QLineEdit* NameEdit() const { return name_; }

  private:
    QLineEdit* name_;
};
