#include "player/parts/CSelectLanguageDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/IniFile.h"
#include "shell/LangString.h"

namespace {

constexpr std::string_view kPrefix = "KvPlayer";
constexpr std::string_view kSuffix = ".ini";

bool SameText(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::vector<std::pair<std::filesystem::path, std::string>> CSelectLanguageDlg::LanguageFiles(
    const std::filesystem::path& folder) {
    std::vector<std::pair<std::filesystem::path, std::string>> out;
    std::error_code ec;
    const std::filesystem::path dir = folder / "Language";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
            name.ends_with(kSuffix) && entry.is_regular_file(ec))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        IniFile ini(f);
        ini.Load();
        out.emplace_back(f, ini.GetString("LanguageName", "Name", ""));
    }
    return out;
}

CSelectLanguageDlg::CSelectLanguageDlg(std::filesystem::path folder, QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)) {
    setObjectName("SelectLanguageDlg");
    setWindowTitle("Select language");
    auto* layout = new QVBoxLayout(this);
    combo_ = new QComboBox(this);
    combo_->setObjectName("Languages");
    combo_->setProperty(kLangKeepItemsProperty, true);
    const std::string current = LangGetLanguageName();
    for (const auto& [path, name] : LanguageFiles(folder_)) {
        combo_->addItem(QString::fromStdString(name));
        if (SameText(name, current)) combo_->setCurrentIndex(combo_->count() - 1);
    }
    layout->addWidget(combo_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectLanguageDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    LangTranslateOnOpen(this);
}

void CSelectLanguageDlg::accept() {
    const std::string chosen = combo_->currentText().toStdString();
    chosen_.clear();
    if (combo_->currentIndex() >= 0 && !SameText(chosen, LangGetLanguageName())) {
        for (const auto& [path, name] : LanguageFiles(folder_)) {
            if (SameText(name, chosen)) {
                chosen_ = path;
                break;
            }
        }
    }
    QDialog::accept();
}
