// Turns a document into page pictures for the whiteboard: "00000001.jkv", "00000002.jkv", ...
// (page files, see PageFile.h, JPEG quality 70, sized by the PrintRate setting) in a folder the
// caller gives. PDF is rendered as it is; Office and
// OpenDocument files are first converted to PDF by the office suite (soffice, headless, with a
// private profile folder, bounded in time); pictures and plain text are laid out on PDF pages
// first.
//
// Convert runs on a worker thread; Cancel may be called from any other thread and ends a
// running office conversion by its process.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class DocumentConverter {
  public:
    enum class Result { kOk, kUnsupported, kFailed, kCancelled };

    static constexpr int kJpegQuality = 70;
    static constexpr int kPageDpi = 96;
    static constexpr int kOfficeTimeoutMs = 120000;
    static constexpr int kPollMs = 100;

    DocumentConverter();
    // The office program (tests point it at a missing or a fake one); "soffice" by default.
    void SetOfficeProgram(QString program) { office_ = std::move(program); }
    // Called once the conversion has begun, on the converting thread.
    void SetStartedHook(std::function<void()> hook) { started_ = std::move(hook); }

    // [Format] PrintRate: the size pages are rendered at (see page_file::PrintedPageSize).
    void SetPrintRate(int rate) { printRate_ = rate; }

    Result Convert(const QString& input, const QString& outputFolder, int* pageCount);
    void Cancel() { cancelled_ = true; }

    // An Office document as an HTML page: the office suite writes the page with the filter
    // given and its companion files (pictures) into a fresh folder, and the page is renamed
    // to targetHtml; the companions are moved beside it. targetHtml's folder must exist.
    Result ConvertToHtml(const QString& input, const QString& filter, const QString& targetHtml);
    // A metafile (".emf", ".wmf") drawn by the office suite's drawing program into a picture
    // of the given size; null on failure, time-out or cancel.
    QImage RenderMetafile(const QString& input, QSize size);
    // The office program's time limit (tests shorten it).
    void SetOfficeTimeoutMs(int ms) { officeTimeoutMs_ = ms; }

    // The argument list of one office run (private profile, headless, no restore, the
    // conversion, the output folder, the input as a path that cannot read as an option).
    static QStringList OfficeArguments(const QString& profileFolder, const QString& convertTo,
                                       const QString& outputFolder, const QString& input);

    // The page file name for page n (from 1).
    static QString PageFileName(int page);

  private:
    Result OfficeToPdf(const QString& input, const QString& workFolder, QString* pdf);
    Result TextOrPictureToPdf(const QString& input, const QString& pdf);
    Result RenderPdf(const QString& pdf, const QString& outputFolder, int* pageCount);
    // Runs the office program with a private profile below workFolder; kOk when it ended
    // normally with code 0 inside the time limit.
    Result RunOffice(const QString& workFolder, const QString& convertTo,
                     const QString& outputFolder, const QString& input);

    QString office_;
    std::function<void()> started_;
    std::atomic<bool> cancelled_{false};
    int printRate_ = 1;
    int officeTimeoutMs_ = kOfficeTimeoutMs;
};
