#include "filedist/CDownloadDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <limits>

#include "filedist/internal/Texts.h"

namespace filedist {

namespace {

constexpr int kStatusTextId = 1294;
constexpr int kProgressBarId = 1293;

}  // namespace

CDownloadDlg::CDownloadDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr("Downloading file"));
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setObjectName(QString::number(kStatusTextId));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QString::number(kProgressBarId));
    bar_->setRange(0, 0);
    layout->addWidget(status_);
    layout->addWidget(bar_);
}

void CDownloadDlg::SetStatus(const QString& text) {
    status_->setText(text);
}

void CDownloadDlg::SetProgress(std::uint64_t received, std::uint64_t total) {
    if (total == 0) {
        bar_->setRange(0, 0);
        bar_->setFormat(QString::number(received));
        return;
    }
    // The bar counts in kilobytes so that large files fit its int range.
    const auto kb = [](std::uint64_t bytes) {
        return static_cast<int>(
            std::min<std::uint64_t>(bytes / 1024, std::numeric_limits<int>::max()));
    };
    bar_->setRange(0, kb(total));
    bar_->setValue(kb(received));
}

}  // namespace filedist
