#include "recording/CRecordingDlg.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "recording/CCourseRecorder.h"
#include "recording/internal/DialogUnits.h"
#include "shell/LangString.h"

using recording_ui::DluRect;

std::string FormatRecordSize(std::uint64_t bytes) {
    char text[48];
    if (bytes / 1048576 >= 1)
        std::snprintf(text, sizeof text, "%.3f MB", static_cast<double>(bytes) / 1048576.0);
    else if (bytes / 1024 < 1)
        std::snprintf(text, sizeof text, "%d B", static_cast<int>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
    return text;
}

std::string FormatRecordTime(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", (seconds / 3600) % 24, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

CRecordingDlg::CRecordingDlg(CCourseRecorder& recorder, std::function<void()> stopCommand,
                             QWidget* parent)
    : QDialog(parent),
      recorder_(recorder),
      stopCommand_(std::move(stopCommand)),
      cursor_([] { return QCursor::pos(); }) {
    setObjectName(QString::number(kIDD));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setWindowTitle("Recording course......");
    setFixedSize(recording_ui::DluX(295), recording_ui::DluY(19));
    setMouseTracking(true);

    stop_ = new QPushButton("Stop", this);
    stop_->setObjectName(QString::number(kStopId));
    stop_->setGeometry(DluRect(253, 1, 40, 14));
    stop_->setDefault(true);

    auto* timeLabel = new QLabel("Time used:", this);
    timeLabel->setGeometry(DluRect(4, 4, 52, 8));
    time_ = new QLabel(this);
    time_->setObjectName(QString::number(kTimeId));
    time_->setGeometry(DluRect(54, 3, 45, 11));
    time_->setAlignment(Qt::AlignCenter);
    time_->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* sizeLabel = new QLabel("Record size:", this);
    sizeLabel->setGeometry(DluRect(109, 4, 49, 8));
    size_ = new QLabel(this);
    size_->setObjectName(QString::number(kSizeId));
    size_->setGeometry(DluRect(162, 3, 45, 11));
    size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size_->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    pause_ = new QPushButton("Pause", this);
    pause_->setObjectName(QString::number(kPauseId));
    pause_->setGeometry(DluRect(211, 1, 40, 14));
    pause_->setCheckable(true);
    pause_->setAutoDefault(false);

    // The strip left when slid up may lie over any control: their moves count as the dialog's.
    for (QWidget* child : {static_cast<QWidget*>(stop_), static_cast<QWidget*>(pause_),
                           static_cast<QWidget*>(time_), static_cast<QWidget*>(size_),
                           static_cast<QWidget*>(timeLabel), static_cast<QWidget*>(sizeLabel)}) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }

    connect(pause_, &QPushButton::clicked, this, [this] { OnPause(); });
    connect(stop_, &QPushButton::clicked, this, [this] { accept(); });
    timer_ = new QTimer(this);
    timer_->setInterval(kTimerMs);
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

void CRecordingDlg::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CRecordingDlg::OnInitDialog() {
    hidden_ = false;
    paused_ = false;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    move(origin.x() + kLeft, origin.y());
    elapsed_ = 0;
    timer_->start();
    LangTranslateWindow(this, TRUE);
    // The path is the user's: appended after the caption was translated.
    setWindowTitle(windowTitle() + QString::fromStdString(recorder_.Path().string()));
}

void CRecordingDlg::OnPause() {
    paused_ = !paused_;
    recorder_.SetPaused(paused_ ? TRUE : FALSE);
    pause_->setChecked(paused_);
    if (pauseHook_) pauseHook_(paused_);
}

void CRecordingDlg::accept() {
    // Posted: the command removes this dialog.
    if (stopCommand_)
        QMetaObject::invokeMethod(
            this, [command = stopCommand_] { command(); }, Qt::QueuedConnection);
}

void CRecordingDlg::OnTimer() {
    if (recorder_.IsOpen() && !paused_) {
        ++elapsed_;
        size_->setText(QString::fromStdString(FormatRecordSize(recorder_.ByteCount())));
        time_->setText(QString::fromStdString(FormatRecordTime(elapsed_)));
    }
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenTop = screen ? screen->geometry().top() : 0;
    const QRect frame = frameGeometry();
    if (!hidden_ && frame.top() - screenTop < kSlideZone && !frame.contains(cursor_())) {
        move(frame.left(), screenTop + kStripPixels - frame.height());
        hidden_ = true;
    }
}

void CRecordingDlg::SlideDown() {
    if (!hidden_) return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    move(frameGeometry().left(), screen ? screen->geometry().top() : 0);
    hidden_ = false;
}

void CRecordingDlg::mouseMoveEvent(QMouseEvent* event) {
    SlideDown();
    QDialog::mouseMoveEvent(event);
}

bool CRecordingDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) SlideDown();
    return QDialog::eventFilter(watched, event);
}

void CRecordingDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
}
