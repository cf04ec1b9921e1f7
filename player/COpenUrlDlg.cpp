#include "player/COpenUrlDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "player/CPlayerConfig.h"
#include "shell/LangString.h"

namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

COpenUrlDlg::COpenUrlDlg(std::filesystem::path settingsFile, QWidget* parent)
    : QDialog(parent), settingsFile_(std::move(settingsFile)), combo_(new QComboBox(this)) {
    setObjectName(QStringLiteral("OpenUrlDlg"));
    setWindowTitle(QStringLiteral("Open URL file"));
    combo_->setObjectName(QStringLiteral("Combo1008"));
    combo_->setEditable(true);
    combo_->setProperty(kLangKeepItemsProperty, true);
    combo_->setMinimumWidth(420);
    for (const std::string& url : CPlayerConfig::LoadRecentUrls(settingsFile_))
        combo_->addItem(QString::fromStdString(url));
    if (combo_->count() > 0) combo_->setCurrentIndex(0);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("URL:"), this));
    row->addWidget(combo_, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* open = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("OpenButton"));
    open->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(open, &QPushButton::clicked, this, &COpenUrlDlg::OnOpen);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    LangTranslateOnOpen(this);
}

std::vector<std::string> COpenUrlDlg::WithUrl(std::vector<std::string> urls,
                                              const std::string& text) {
    for (const std::string& u : urls)
        if (SameNoCase(u, text)) return urls;
    urls.push_back(text);
    return urls;
}

void COpenUrlDlg::OnOpen() {
    const QString text = combo_->currentText().trimmed();
    if (text.isEmpty()) return;
    std::vector<std::string> urls;
    for (int i = 0; i < combo_->count(); ++i)
        urls.push_back(combo_->itemText(i).toStdString());
    CPlayerConfig::SaveRecentUrls(settingsFile_, WithUrl(std::move(urls), text.toStdString()));
    url_ = text;
    accept();
}
