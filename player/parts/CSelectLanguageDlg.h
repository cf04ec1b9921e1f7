// The "Select language" dialog: the display names of the player's language files
// (Language/KvPlayer*.ini of the program's data folder); OK with another language picked
// hands its file to the frame.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QComboBox;

class CSelectLanguageDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 134;
    static constexpr int kComboId = 1012;

    // folder: where the Language folder lies; apply: the frame's ApplyLanguage.
    CSelectLanguageDlg(std::filesystem::path folder,
                       std::function<void(const std::filesystem::path&)> apply,
                       QWidget* parent = nullptr);

    // The language files of folder/Language matching KvPlayer*.ini, in name order, with their
    // [LanguageName] Name (empty when absent).
    static std::vector<std::pair<std::filesystem::path, std::string>> LanguageFiles(
        const std::filesystem::path& folder);

    QComboBox* Combo() const { return combo_; }
    void accept() override;

  private:
    std::filesystem::path folder_;
    std::function<void(const std::filesystem::path&)> apply_;
    QComboBox* combo_ = nullptr;
};
