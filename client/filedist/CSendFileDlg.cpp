#include "filedist/CSendFileDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "filedist/FileMessages.h"
#include "filedist/FileUploader.h"
#include "filedist/internal/Texts.h"
#include "platform/DialogService.h"

namespace filedist {

namespace {

constexpr char kTitle[] = "Send file";
constexpr char kLimitNote[] = "(Please send the file litter than %dM)";
constexpr int kPathEditId = 1172;

}  // namespace

CSendFileDlg::CSendFileDlg(FileUploader& uploader, int uploadLimitMb, QWidget* parent)
    : QDialog(parent), uploader_(uploader) {
    baseTitle_ = Tr(kTitle) + TrFormat(kLimitNote, uploadLimitMb);
    setWindowTitle(baseTitle_);
    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QString::number(kPathEditId));
    browse_ = new QPushButton(Tr("Browse..."), this);
    send_ = new QPushButton(Tr("Send"), this);
    stop_ = new QPushButton(Tr("Stop"), this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    progressText_ = new QLabel(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(Tr("File:"), this), 0, 0);
    grid->addWidget(pathEdit_, 0, 1);
    grid->addWidget(browse_, 0, 2);
    grid->addWidget(bar_, 1, 0, 1, 3);
    grid->addWidget(progressText_, 2, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(send_);
    buttons->addWidget(stop_);
    grid->addLayout(buttons, 3, 0, 1, 3);

    connect(browse_, &QPushButton::clicked, this, &CSendFileDlg::Browse);
    connect(send_, &QPushButton::clicked, this,
            [this] { SetPath(pathEdit_->text().toStdString()); });
    connect(stop_, &QPushButton::clicked, this, &CSendFileDlg::OnStop);
    connect(pathEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { send_->setEnabled(!text.isEmpty()); });
    InstallEvents();
}

CSendFileDlg::~CSendFileDlg() {
    uploader_.SetEvents({});
    uploader_.SetMessageOwner(nullptr);
}

void CSendFileDlg::InstallEvents() {
    FileUploader::Events events;
    events.progress = [this](std::uint64_t sent, std::uint64_t size, int percent) {
        SetProgress(sent, size, percent);
    };
    events.title = [this](const QString& title) { setWindowTitle(title); };
    events.closed = [this] { done(QDialog::Accepted); };
    uploader_.SetEvents(std::move(events));
    uploader_.SetMessageOwner(this);
}

void CSendFileDlg::Open(const std::string& presetPath) {
    InstallEvents();
    setWindowTitle(baseTitle_);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    progressText_->clear();
    pathEdit_->setEnabled(true);
    if (uploader_.Mode() == kModePlain) {
        pathEdit_->clear();
        send_->setEnabled(false);
        return;
    }
    pathEdit_->setText(QString::fromStdString(presetPath));
    SetPath(presetPath);
}

void CSendFileDlg::SetPath(const std::string& path) {
    pathEdit_->setText(QString::fromStdString(path));
    pathEdit_->setEnabled(false);
    if (!uploader_.Start(path)) pathEdit_->setEnabled(true);
}

void CSendFileDlg::SetProgress(std::uint64_t sent, std::uint64_t size, int percent) {
    bar_->setValue(percent);
    progressText_->setText(QStringLiteral("%1/%2").arg(sent).arg(size));
}

void CSendFileDlg::Browse() {
    const QString path =
        DialogService::Current().GetOpenFileName(this, QString(), pathEdit_->text(), QString());
    if (path.isEmpty()) return;
    pathEdit_->setText(path);
    send_->setEnabled(true);
}

void CSendFileDlg::OnStop() {
    uploader_.Stop(false);
}

void CSendFileDlg::reject() {
    uploader_.Stop(true);
    QDialog::reject();
}

}  // namespace filedist
