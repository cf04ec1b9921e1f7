// The choice of the program window to share: a list of the visible top-level windows with a
// title (the program's own window left out), each with its program's icon; "Share" (or a
// double click on a row) takes the selected row, "Cancel" takes nothing.
#pragma once

#include <QDialog>
#include <vector>

#include "screen/X11Desktop.h"

class QListWidget;
class QListWidgetItem;

class CSelectProgramDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kListId = 1192;
    static constexpr int kColumnWidth = 200;

    CSelectProgramDlg(std::vector<DesktopWindowInfo> windows, QWidget* parent = nullptr);

    // The chosen window, 0 until a choice is made.
    DesktopWindow Result() const { return result_; }
    QListWidget* List() const { return list_; }
    // "Share": the selected row's window; the dialog stays open when no row is selected.
    void OnOK();

  private:
    QListWidget* list_ = nullptr;
    DesktopWindow result_ = 0;
};
