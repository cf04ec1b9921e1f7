#include "platform/DocumentConverter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <poppler-qt6.h>

namespace {

const QStringList kOfficeSuffixes = {"doc", "docx", "odt",  "rtf", "xls", "xlsx",
                                     "ods", "ppt",  "pptx", "odp", "pps", "ppsx"};

}  // namespace

DocumentConverter::DocumentConverter() : office_(QStringLiteral("soffice")) {}

QString DocumentConverter::PageFileName(int page) {
    return QStringLiteral("%1.jkv").arg(page, 8, 10, QLatin1Char('0'));
}

DocumentConverter::Result DocumentConverter::Convert(const QString& input,
                                                     const QString& outputFolder, int* pageCount) {
    if (pageCount) *pageCount = 0;
    const QFileInfo info(input);
    if (!info.isFile() || !info.isReadable()) return Result::kFailed;
    if (started_) started_();
    QTemporaryDir work(QDir(outputFolder).filePath(QStringLiteral(".convert-XXXXXX")));
    if (!work.isValid()) return Result::kFailed;
    const QString suffix = info.suffix().toLower();
    QString pdf;
    Result r = Result::kOk;
    if (suffix == QLatin1String("pdf")) {
        pdf = input;
    } else if (kOfficeSuffixes.contains(suffix)) {
        r = OfficeToPdf(input, work.path(), &pdf);
    } else {
        pdf = QDir(work.path()).filePath(QStringLiteral("document.pdf"));
        r = TextOrPictureToPdf(input, pdf);
    }
    if (r != Result::kOk) return r;
    if (cancelled_) return Result::kCancelled;
    return RenderPdf(pdf, outputFolder, pageCount);
}

DocumentConverter::Result DocumentConverter::OfficeToPdf(const QString& input,
                                                         const QString& workFolder, QString* pdf) {
    // The office suite keeps its settings in a profile of its own for this run, so a running
    // office window of the user neither takes the job nor is disturbed.
    const QString profile = QDir(workFolder).filePath(QStringLiteral("profile"));
    const QString out = QDir(workFolder).filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    QProcess process;
    process.setProgram(office_);
    process.setArguments(
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
         QStringLiteral("--outdir"), out,
         // Absolute, so that a name beginning with "-" is never taken for an option.
         QFileInfo(input).absoluteFilePath()});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted()) return Result::kFailed;
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(kPollMs)) {
        if (cancelled_ || clock.elapsed() > kOfficeTimeoutMs) {
            process.kill();
            process.waitForFinished();
            return cancelled_ ? Result::kCancelled : Result::kFailed;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return Result::kFailed;
    *pdf = QDir(out).filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".pdf"));
    return QFileInfo::exists(*pdf) ? Result::kOk : Result::kFailed;
}

DocumentConverter::Result DocumentConverter::TextOrPictureToPdf(const QString& input,
                                                                const QString& pdf) {
    QImageReader reader(input);
    QImage picture;
    const QString mime = QMimeDatabase().mimeTypeForFile(input).name();
    if (reader.canRead()) {
        picture = reader.read();
        if (picture.isNull()) return Result::kFailed;
    } else if (!mime.startsWith(QLatin1String("text/"))) {
        return Result::kUnsupported;
    }
    QPdfWriter writer(pdf);
    writer.setResolution(kPageDpi);
    writer.setPageSize(QPageSize(QPageSize::A4));
    if (!picture.isNull()) {
        QPainter painter(&writer);
        if (!painter.isActive()) return Result::kFailed;
        const QRect page = painter.viewport();
        const QSize size = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint(0, 0), size.boundedTo(picture.size().expandedTo(size))),
                          picture);
        return Result::kOk;
    }
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) return Result::kFailed;
    QTextDocument document;
    document.setPlainText(QString::fromUtf8(file.readAll()));
    document.print(&writer);
    return Result::kOk;
}

DocumentConverter::Result DocumentConverter::RenderPdf(const QString& pdf,
                                                       const QString& outputFolder,
                                                       int* pageCount) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    if (!document || document->isLocked()) return Result::kFailed;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const int pages = document->numPages();
    if (pages <= 0) return Result::kFailed;
    for (int i = 0; i < pages; ++i) {
        if (cancelled_) return Result::kCancelled;
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page) return Result::kFailed;
        const QImage image = page->renderToImage(kPageDpi, kPageDpi);
        if (image.isNull()) return Result::kFailed;
        const QString path = QDir(outputFolder).filePath(PageFileName(i + 1));
        if (!image.convertToFormat(QImage::Format_RGB888).save(path, "JPEG", kJpegQuality))
            return Result::kFailed;
        if (pageCount) *pageCount = i + 1;
    }
    return Result::kOk;
}
