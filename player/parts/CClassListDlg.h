// The "Select class" dialog: one row per announced class (classroom name, teacher name);
// double click is OK; OK without a selected row says "Please select a classroom!" and stays.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "player/parts/LiveMessages.h"

class QTreeWidget;

class CClassListDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 140;
    static constexpr int kListId = 1017;
    static constexpr int kColumnWidth = 100;
    static constexpr int kColumnPadding = 16;

    explicit CClassListDlg(QWidget* parent = nullptr);
    // Refills the list, keeping the selected class when it is still listed.
    void Fill(const std::vector<live::PLAYER_CLASS_ENTRY>& classes);
    // The entry chosen by OK.
    std::optional<live::PLAYER_CLASS_ENTRY> Chosen() const { return chosen_; }
    QTreeWidget* List() const { return list_; }

    void accept() override;

  private:
    QTreeWidget* list_ = nullptr;
    std::vector<live::PLAYER_CLASS_ENTRY> classes_;
    std::optional<live::PLAYER_CLASS_ENTRY> chosen_;
};
