// "Open URL file": an editable list of the recent addresses ([FILE] of Player.ini), Open and
// Cancel. Open adds a text not yet listed (letter case aside) at the end and writes the whole
// list back.
#pragma once

#include <QComboBox>
#include <QDialog>

#include <filesystem>
#include <string>
#include <vector>

class COpenUrlDlg : public QDialog {
    Q_OBJECT

  public:
    explicit COpenUrlDlg(std::filesystem::path settingsFile, QWidget* parent = nullptr);

    // The address chosen by Open (trimmed).
    QString Url() const { return url_; }
    QComboBox* Combo() const { return combo_; }
    // Open: stores the list and accepts; an empty text does nothing.
    void OnOpen();

    // The list after adding text: appended unless already there without regard to case.
    static std::vector<std::string> WithUrl(std::vector<std::string> urls, const std::string& text);

  private:
    std::filesystem::path settingsFile_;
    QComboBox* combo_;
    QString url_;
};
