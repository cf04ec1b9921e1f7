#include "video/CVideoSettingDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "media/VideoImage.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"
#include "video/CVideoCapture.h"

CVideoSettingDlg::CVideoSettingDlg(int width, int height, int driver, QWidget* parent)
    : QDialog(parent), width_(width), height_(height), driver_(driver) {
    setWindowTitle(LangQString("Video setting"));
    auto* column = new QVBoxLayout(this);
    preview_ = new QLabel(this);
    preview_->setObjectName(QString::number(kIdPreview));
    preview_->setFixedSize(width, height);
    preview_->setStyleSheet("background: black");
    column->addWidget(preview_, 0, Qt::AlignCenter);
    controls_ = new QPlainTextEdit(this);
    controls_->setReadOnly(true);
    controls_->setMaximumHeight(100);
    column->addWidget(controls_);
    auto* row = new QHBoxLayout();
    reset_ = new QPushButton(LangQString("Reset"), this);
    reset_->setDefault(true);
    auto* cancel = new QPushButton(LangQString("Cancel"), this);
    row->addStretch();
    row->addWidget(reset_);
    row->addWidget(cancel);
    column->addLayout(row);
    connect(reset_, &QPushButton::clicked, this, &CVideoSettingDlg::OnReset);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CVideoSettingDlg::~CVideoSettingDlg() {
    if (capture_) capture_->Destroy();  // joins the capture thread before the labels go
}

bool CVideoSettingDlg::PreviewOpen() const {
    return capture_ && capture_->IsOpen();
}

bool CVideoSettingDlg::OpenPreview() {
    if (capture_) capture_->Destroy();
    capture_ = std::make_unique<CVideoCapture>();
    const bool ok = capture_->Create(width_, height_, driver_, [this](std::span<const BYTE> p) {
        QImage img = video::BgrBottomUpToImage(p, width_, height_);
        {
            std::lock_guard<std::mutex> guard(lock_);
            frame_ = std::move(img);
        }
        QMetaObject::invokeMethod(this, &CVideoSettingDlg::ShowPicture, Qt::QueuedConnection);
    });
    if (!ok) {
        capture_.reset();
        reset_->setEnabled(false);
        LangMessageBox(this, "Failed to initialize the video device!", "Error",
                       MB_OK | MB_ICONINFORMATION);
        return false;
    }
    QString details = QString("%1 x %2\n").arg(width_).arg(height_);
    if (m_bFormatDlg || m_bSourceDlg) details += QString::fromStdString(capture_->ControlSummary());
    controls_->setPlainText(details);
    return true;
}

void CVideoSettingDlg::OnReset() {
    OpenPreview();
}

void CVideoSettingDlg::ShowPicture() {
    QImage img;
    {
        std::lock_guard<std::mutex> guard(lock_);
        img = frame_;
    }
    if (!img.isNull()) preview_->setPixmap(QPixmap::fromImage(img));
}
