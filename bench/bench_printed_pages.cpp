// links: QvWhiteboard QvCourseware QvPlatform
// Printing a document to the class, on this computer: a 20-page PDF made at run time is turned
// into page files at the print rate's size (render + JPEG page file) and packed, per page; the
// reference of the same run is a bare render of a page by poppler at that size. Also the bytes
// per page of the package, and (when the office suite is installed) its time for turning a
// 20-page Word document into pages and into an HTML course page.
// Target: render + page file + pack <= 40 ms per page.
// Usage: bench_printed_pages [pages (20)]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <poppler-qt6.h>

#include "bench_pdf.h"
#include "courseware/COfficeConverter.h"
#include "platform/DocumentConverter.h"
#include "platform/PageFile.h"
#include "whiteboard/PrintedPages.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTargetMsPerPage = 40.0;
constexpr int kRounds = 3;

double BareRenderMsPerPage(const QString& pdf, int pages) {
    auto document = Poppler::Document::load(pdf);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < pages; ++i) {
        auto page = document->page(i);
        const QSizeF points = page->pageSizeF();
        const QImage image = page->renderToImage(72.0 * 735 / points.width(),
                                                 72.0 * 1050 / points.height(), 0, 0, 735, 1050);
        if (image.isNull()) std::abort();
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6 / pages;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 20;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
    benchrep::WritePdf(pdf, pages);

    double bestBare = 1e9;
    double bestFull = 1e9;
    double bestPack = 1e9;
    std::uintmax_t packageBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        bestBare = std::min(bestBare, BareRenderMsPerPage(pdf, pages));
        QTemporaryDir job;
        DocumentConverter converter;
        converter.SetPrintRate(1);
        int made = 0;
        QElapsedTimer clock;
        clock.start();
        if (converter.Convert(pdf, job.path(), &made) != DocumentConverter::Result::kOk ||
            made != pages) {
            std::fprintf(stderr, "conversion failed\n");
            return 1;
        }
        const double convertMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        const fs::path package = fs::path(dir.path().toStdString()) / "123.kvz";
        int packed = 0;
        if (!printed_pages::PackPages(job.path().toStdString(), package, &packed) ||
            packed != pages) {
            std::fprintf(stderr, "packing failed\n");
            return 1;
        }
        const double packMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        packageBytes = fs::file_size(package);
        fs::remove(package);
        bestFull = std::min(bestFull, (convertMs + packMs) / pages);
        bestPack = std::min(bestPack, packMs / pages);
    }
    std::printf("printed pages, %d-page PDF at 735 x 1050 (best of %d runs)\n", pages, kRounds);
    std::printf(
        "  render + page file + pack: %.1f ms per page, of which packing %.2f ms (reference, a "
        "bare poppler render: %.1f ms per page; ratio %.2f) (target <= %.0f ms)  %s\n",
        bestFull, bestPack, bestBare, bestFull / bestBare, kTargetMsPerPage,
        bestFull <= kTargetMsPerPage ? "ok" : "OVER");
    std::printf("  package: %ju bytes, %.0f bytes per page\n", packageBytes,
                static_cast<double>(packageBytes) / pages);

    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        std::printf("  office suite: not installed, its times not measured\n");
        return 0;
    }
    // A 20-page Word document: text with a page break before every chapter, made by the suite.
    const QString html = dir.filePath(QStringLiteral("long.html"));
    {
        std::ofstream out(html.toStdString());
        out << "<html><body>";
        for (int i = 0; i < pages; ++i) {
            out << "<h1 style='page-break-before:always'>Chapter " << i + 1 << "</h1>";
            for (int p = 0; p < 12; ++p)
                out << "<p>Paragraph " << p + 1 << " of chapter " << i + 1
                    << ": the quick brown fox jumps over the lazy dog.</p>";
        }
        out << "</body></html>";
    }
    QProcess make;
    make.start(QStringLiteral("soffice"), DocumentConverter::OfficeArguments(
                                              dir.filePath(QStringLiteral("profile")),
                                              QStringLiteral("doc:MS Word 97"), dir.path(), html));
    make.waitForFinished(300000);
    const QString doc = dir.filePath(QStringLiteral("long.doc"));
    if (!QFileInfo::exists(doc)) {
        std::printf("  office suite: could not make the Word document\n");
        return 0;
    }
    QTemporaryDir job;
    DocumentConverter converter;
    int made = 0;
    QElapsedTimer clock;
    clock.start();
    const auto result = converter.Convert(doc, job.path(), &made);
    const double printMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("  office suite: %d-page .doc printed to pages in %.0f ms (%s, %d pages)\n", pages,
                printMs, result == DocumentConverter::Result::kOk ? "ok" : "failed", made);
    QTemporaryDir work;
    COfficeConverter office;
    clock.restart();
    const bool converted = office.Convert(doc, work.filePath(QStringLiteral("long.htm")));
    std::printf("  office suite: the same .doc to an HTML course page in %.0f ms (%s)\n",
                static_cast<double>(clock.nsecsElapsed()) / 1e6, converted ? "ok" : "failed");
    return 0;
}
