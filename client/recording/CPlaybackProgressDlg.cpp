#include "recording/CPlaybackProgressDlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

#include <cstdio>

#include "recording/CCoursePlayer.h"
#include "recording/internal/DialogUnits.h"
#include "shell/LangString.h"

using recording_ui::DluRect;

CPlaybackProgressDlg::CPlaybackProgressDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kIDD));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    setWindowTitle(QString());
    setFixedSize(recording_ui::DluX(265), recording_ui::DluY(21));

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QString::number(kSliderId));
    slider_->setGeometry(DluRect(2, 3, 179, 13));
    slider_->setRange(0, kSliderRange);
    slider_->setTickPosition(QSlider::NoTicks);

    percent_ = new QLabel(this);
    percent_->setObjectName(QString::number(kPercentId));
    percent_->setGeometry(DluRect(185, 4, 34, 11));
    percent_->setAlignment(Qt::AlignCenter);
    percent_->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    stop_ = new QPushButton("Stop", this);
    stop_->setObjectName(QString::number(kStopId));
    stop_->setGeometry(DluRect(225, 3, 38, 14));
    stop_->setAutoDefault(false);

    connect(slider_, &QSlider::sliderPressed, this, [this] { dragging_.store(true); });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        dragging_.store(false);
        SeekToSlider();
    });
    // Clicks beside the thumb and keys move the slider without a drag: jump once the move is
    // done (the value changes after this signal).
    connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || slider_->isSliderDown()) return;
        dragging_.store(true);
        QMetaObject::invokeMethod(
            this,
            [this] {
                dragging_.store(false);
                SeekToSlider();
            },
            Qt::QueuedConnection);
    });
    connect(stop_, &QPushButton::clicked, this, [this] {
        // Posted: the command removes this dialog.
        if (stopCommand_)
            QMetaObject::invokeMethod(
                this, [command = stopCommand_] { command(); }, Qt::QueuedConnection);
    });
    LangTranslateOnOpen(this);
}

void CPlaybackProgressDlg::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        dragging_.store(false);
        if (const QScreen* screen =
                this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

void CPlaybackProgressDlg::SetPosition(std::uint64_t position) {
    QPointer<CPlaybackProgressDlg> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, position] {
            if (self) self->ShowPosition(position);
        },
        Qt::QueuedConnection);
}

void CPlaybackProgressDlg::ShowPosition(std::uint64_t position) {
    const std::uint64_t length = length_.load();
    if (dragging_.load() || length == 0) return;
    const double fraction = static_cast<double>(position) / static_cast<double>(length);
    slider_->setValue(static_cast<int>(position * kSliderRange / length));
    char text[32];
    std::snprintf(text, sizeof text, "%2.1f%%", fraction * 100.0);
    percent_->setText(QString::fromLatin1(text));
}

void CPlaybackProgressDlg::SeekToSlider() {
    if (!player_) return;
    const double position =
        static_cast<double>(slider_->value()) * static_cast<double>(length_.load()) / kSliderRange;
    player_->Seek(static_cast<std::uint64_t>(position));
}
