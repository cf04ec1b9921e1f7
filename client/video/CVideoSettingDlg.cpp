#include "video/CVideoSettingDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <functional>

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
    rows_ = new QWidget(this);
    rowsLayout_ = new QGridLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rows_);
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
    controls_->setPlainText(QString("%1 x %2\n").arg(width_).arg(height_));
    ShowControls();
    return true;
}

void CVideoSettingDlg::ShowControls() {
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        delete item->widget();  // none of the rows' widgets is in a signal of its own here
        delete item;
    }
    if (!capture_ || !(m_bFormatDlg || m_bSourceDlg)) return;
    int row = 0;
    for (const CaptureControl& c : capture_->Controls()) {
        if (c.kind == CaptureControl::Kind::Other) continue;
        const uint32_t id = c.id;
        const QString name = QString::number(id);
        rowsLayout_->addWidget(new QLabel(QString::fromStdString(c.name), rows_), row, 0);
        // Each editor sets the device at once; "Default" puts the editor back without a
        // second set and sets the device itself.
        std::function<void(int)> show;
        switch (c.kind) {
            case CaptureControl::Kind::Integer: {
                auto* slider = new QSlider(Qt::Horizontal, rows_);
                slider->setObjectName(name);
                slider->setRange(c.minimum, c.maximum);
                slider->setSingleStep(c.step);
                slider->setPageStep(c.step);
                slider->setValue(c.value);
                connect(slider, &QSlider::valueChanged, this,
                        [this, id](int v) { capture_->SetControl(id, v); });
                rowsLayout_->addWidget(slider, row, 1);
                show = [slider](int v) {
                    QSignalBlocker block(slider);
                    slider->setValue(v);
                };
                break;
            }
            case CaptureControl::Kind::Boolean: {
                auto* box = new QCheckBox(rows_);
                box->setObjectName(name);
                box->setChecked(c.value != 0);
                connect(box, &QCheckBox::toggled, this,
                        [this, id](bool on) { capture_->SetControl(id, on ? 1 : 0); });
                rowsLayout_->addWidget(box, row, 1);
                show = [box](int v) {
                    QSignalBlocker block(box);
                    box->setChecked(v != 0);
                };
                break;
            }
            case CaptureControl::Kind::Menu: {
                auto* list = new QComboBox(rows_);
                list->setObjectName(name);
                for (const auto& [value, text] : c.items)
                    list->addItem(QString::fromStdString(text), value);
                list->setCurrentIndex(list->findData(c.value));
                connect(list, &QComboBox::currentIndexChanged, this, [this, id, list](int i) {
                    if (i >= 0) capture_->SetControl(id, list->itemData(i).toInt());
                });
                rowsLayout_->addWidget(list, row, 1);
                show = [list](int v) {
                    QSignalBlocker block(list);
                    list->setCurrentIndex(list->findData(v));
                };
                break;
            }
            case CaptureControl::Kind::Other:
                break;
        }
        auto* byDefault = new QPushButton(LangQString("Default"), rows_);
        byDefault->setObjectName(name + "-default");
        const int fallback = c.defaultValue;
        connect(byDefault, &QPushButton::clicked, this, [this, id, fallback, show] {
            show(fallback);
            capture_->SetControl(id, fallback);
        });
        rowsLayout_->addWidget(byDefault, row, 2);
        ++row;
    }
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
