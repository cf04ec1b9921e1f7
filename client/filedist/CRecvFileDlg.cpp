#include "filedist/CRecvFileDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "filedist/internal/Texts.h"

namespace filedist {

CRecvFileDlg::CRecvFileDlg(const QString& name, std::uint64_t size, bool cancelEnabled,
                           QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(Tr("Receiving file"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(name, this));
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    layout->addWidget(bar_);
    progressText_ = new QLabel(QStringLiteral("0/%1").arg(size), this);
    layout->addWidget(progressText_);
    cancel_ = new QPushButton(Tr("Cancel"), this);
    cancel_->setEnabled(cancelEnabled);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        hide();
        if (cancelled_) cancelled_();
    });
}

void CRecvFileDlg::SetProgress(std::uint64_t offset, std::uint64_t size) {
    bar_->setValue(size > 0 ? static_cast<int>(offset * 100 / size) : 0);
    progressText_->setText(QStringLiteral("%1/%2").arg(offset).arg(size));
}

}  // namespace filedist
