// The "Select language" dialog: the display names of the player's language files
// (Language/KvPlayer*.ini of the program's data folder); OK with another language picked
// names its file (Chosen), which the frame then applies.
#pragma once

#include <QDialog>
#include <filesystem>
#include <string>
#include <vector>

class QComboBox;

class CSelectLanguageDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 134;
    static constexpr int kComboId = 1012;

    // folder: where the Language folder lies.
    explicit CSelectLanguageDlg(std::filesystem::path folder, QWidget* parent = nullptr);
    // After OK: the file of the language picked when it is another than the current one;
    // empty otherwise.
    const std::filesystem::path& Chosen() const { return chosen_; }

    // The language files of folder/Language matching KvPlayer*.ini, in name order, with their
    // [LanguageName] Name (empty when absent).
    static std::vector<std::pair<std::filesystem::path, std::string>> LanguageFiles(
        const std::filesystem::path& folder);

    QComboBox* Combo() const { return combo_; }
    void accept() override;

  private:
    std::filesystem::path folder_;
    std::filesystem::path chosen_;
    QComboBox* combo_ = nullptr;
};
