#include "tools/CPrintFileDlg.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "platform/DialogService.h"
#include "platform/DocumentConverter.h"
#include "shell/LangString.h"

CPrintFileDlg::CPrintFileDlg(QWidget* parent) : QDialog(parent), MessageTarget(this) {
    setWindowTitle(QStringLiteral("PrintFile"));
    auto* layout = new QVBoxLayout(this);
    file_ = new QLabel(this);
    file_->setTextFormat(Qt::PlainText);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    layout->addWidget(file_);
    layout->addWidget(status_);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &CPrintFileDlg::reject);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    LangTranslateOnOpen(this);
}

CPrintFileDlg::~CPrintFileDlg() {
    StopWorker();
}

QString CPrintFileDlg::PagesFolder() const {
    return pagesFolder_ ? pagesFolder_->path() : QString();
}

QString CPrintFileDlg::StatusText() const {
    return status_->text();
}

void CPrintFileDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    // The title stays untranslated: other parts of the program find the dialog by it.
    setWindowTitle(QStringLiteral("KvPrintFile"));
    QString line = LangQString("Print file -- %s");
    const int at = line.indexOf(QStringLiteral("%s"));
    if (at >= 0) line.replace(at, 2, path_);
    file_->setText(line);
    status_->setText(LangQString("Connecting the printer..."));
    PostMessage(this, kStartMessage, 0, 0);
}

void CPrintFileDlg::StartPrinting() {
    // Each job's pages go into a private folder of their own, never a shared one.
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    QDir().mkpath(base);
    pagesFolder_ = std::make_unique<QTemporaryDir>(QDir(base).filePath("print-XXXXXX"));
    if (!pagesFolder_->isValid()) {
        LangMessageBox(this, "Print file fail!", "Information", MB_OK | MB_ICONINFORMATION);
        accept();
        return;
    }
    converter_ = std::make_unique<DocumentConverter>();
    if (!office_.isEmpty()) converter_->SetOfficeProgram(office_);
    converter_->SetPrintRate(printRate_);
    converter_->SetStartedHook([this] { PostMessage(this, kProgressMessage, kProgressBegun, 0); });
    const QString input = path_;
    const QString folder = pagesFolder_->path();
    worker_ = std::thread([this, input, folder] {
        int pages = 0;
        const auto result = converter_->Convert(input, folder, &pages);
        workerPages_ = pages;
        if (result == DocumentConverter::Result::kOk)
            PostMessage(this, kProgressMessage, kProgressReady, 0);
        else if (result != DocumentConverter::Result::kCancelled)
            PostMessage(this, kProgressMessage, kProgressFailed, 0);
    });
}

void CPrintFileDlg::StopWorker() {
    if (converter_) converter_->Cancel();
    if (worker_.joinable()) worker_.join();
}

LRESULT CPrintFileDlg::OnWindowMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == kStartMessage) {
        StartPrinting();
        return 0;
    }
    if (message != kProgressMessage) return 0;
    if (wParam == kProgressBegun) {
        status_->setText(LangQString("Printing the file..."));
    } else if (wParam == kProgressReady) {
        StopWorker();
        pages_ = workerPages_;
        status_->setText(LangQString("Open the printed file..."));
        if (notify_) SendMessage(notify_.data(), kLoadPagesMessage, 0, HandleParam(this));
        accept();
    } else if (wParam == kProgressFailed) {
        StopWorker();
        LangMessageBox(this, "Print file fail!", "Information", MB_OK | MB_ICONINFORMATION);
        accept();
    }
    return 0;
}

void CPrintFileDlg::reject() {
    StopWorker();
    QDialog::reject();
}
