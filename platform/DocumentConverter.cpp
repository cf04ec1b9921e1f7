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

#include "platform/PageFile.h"

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr int kMaxRenderSide = 16000;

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

QStringList DocumentConverter::OfficeArguments(const QString& profileFolder,
                                               const QString& convertTo,
                                               const QString& outputFolder, const QString& input) {
    // An input name that begins with "-" must never be read as an option.
    QString path = input;
    if (path.startsWith(QLatin1Char('-'))) path.prepend(QStringLiteral("./"));
    return {QStringLiteral("--headless"),
            QStringLiteral("--norestore"),
            QStringLiteral("-env:UserInstallation=") +
                QUrl::fromLocalFile(profileFolder).toString(QUrl::FullyEncoded),
            QStringLiteral("--convert-to"),
            convertTo,
            QStringLiteral("--outdir"),
            outputFolder,
            path};
}

DocumentConverter::Result DocumentConverter::RunOffice(const QString& workFolder,
                                                       const QString& convertTo,
                                                       const QString& outputFolder,
                                                       const QString& input) {
    // The office suite keeps its settings in a profile of its own for this run, so a running
    // office window of the user neither takes the job nor is disturbed.
    const QString profile = QDir(workFolder).filePath(QStringLiteral("profile"));
    QProcess process;
    process.setProgram(office_);
    process.setArguments(OfficeArguments(profile, convertTo, outputFolder, input));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted()) return Result::kFailed;
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(kPollMs)) {
        if (cancelled_ || clock.elapsed() > officeTimeoutMs_) {
            // Ends the child by its process id; the wait after it is short.
            process.kill();
            process.waitForFinished();
            return cancelled_ ? Result::kCancelled : Result::kFailed;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return Result::kFailed;
    return Result::kOk;
}

DocumentConverter::Result DocumentConverter::OfficeToPdf(const QString& input,
                                                         const QString& workFolder, QString* pdf) {
    const QString out = QDir(workFolder).filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const Result r =
        RunOffice(workFolder, QStringLiteral("pdf"), out, QFileInfo(input).absoluteFilePath());
    if (r != Result::kOk) return r;
    *pdf = QDir(out).filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".pdf"));
    return QFileInfo::exists(*pdf) ? Result::kOk : Result::kFailed;
}

DocumentConverter::Result DocumentConverter::ConvertToHtml(const QString& input,
                                                           const QString& filter,
                                                           const QString& targetHtml) {
    const QFileInfo info(input);
    if (!info.isFile() || !info.isReadable()) return Result::kFailed;
    const QFileInfo target(targetHtml);
    QTemporaryDir work(target.absoluteDir().filePath(QStringLiteral(".convert-XXXXXX")));
    if (!work.isValid()) return Result::kFailed;
    // The profile lies beside the output, never in it: the output folder is packed whole.
    const QString out = QDir(work.path()).filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const Result r =
        RunOffice(work.path(), QStringLiteral("html:") + filter, out, info.absoluteFilePath());
    if (r != Result::kOk) return r;
    const QString page = QDir(out).filePath(info.completeBaseName() + QStringLiteral(".html"));
    if (!QFileInfo(page).isFile()) return Result::kFailed;
    // The page takes the target's name; its pictures go beside it under their own names.
    const QDir destination = target.absoluteDir();
    const QFileInfoList produced =
        QDir(out).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& file : produced) {
        const QString to = file.absoluteFilePath() == QFileInfo(page).absoluteFilePath()
                               ? target.absoluteFilePath()
                               : destination.filePath(file.fileName());
        QFile::remove(to);
        if (!QFile::rename(file.absoluteFilePath(), to)) return Result::kFailed;
    }
    return Result::kOk;
}

QImage DocumentConverter::RenderMetafile(const QString& input, QSize size) {
    if (size.isEmpty()) return {};
    const QFileInfo info(input);
    if (!info.isFile()) return {};
    QTemporaryDir work;
    if (!work.isValid()) return {};
    const QString out = QDir(work.path()).filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    if (RunOffice(work.path(), QStringLiteral("png"), out, info.absoluteFilePath()) != Result::kOk)
        return {};
    QImageReader reader(QDir(out).filePath(info.completeBaseName() + QStringLiteral(".png")));
    const QSize found = reader.size();
    if (!found.isValid() || found.width() > kMaxRenderSide || found.height() > kMaxRenderSide)
        return {};
    const QImage drawn = reader.read();
    if (drawn.isNull()) return {};
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), drawn);
    return page;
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
        // The page is drawn at the size the print rate gives (at 96 dpi for rate 0).
        const QSizeF points = page->pageSizeF();
        if (points.isEmpty()) return Result::kFailed;
        const bool landscape = points.width() > points.height();
        const QSize natural(qRound(points.width() * kPageDpi / kPointsPerInch),
                            qRound(points.height() * kPageDpi / kPointsPerInch));
        const QSize portrait = landscape ? natural.transposed() : natural;
        const QSize size = page_file::PrintedPageSize(printRate_, portrait, landscape);
        if (size.isEmpty() || size.width() > page_file::kMaxSide ||
            size.height() > page_file::kMaxSide)
            return Result::kFailed;
        const double xDpi = kPointsPerInch * size.width() / points.width();
        const double yDpi = kPointsPerInch * size.height() / points.height();
        QImage image = page->renderToImage(xDpi, yDpi, 0, 0, size.width(), size.height());
        if (image.isNull()) return Result::kFailed;
        const QString path = QDir(outputFolder).filePath(PageFileName(i + 1));
        if (!page_file::Save(image, path, kJpegQuality)) return Result::kFailed;
        if (pageCount) *pageCount = i + 1;
    }
    return Result::kOk;
}
