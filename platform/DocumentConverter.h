// Turns a document into page pictures for the whiteboard: "00000001.jkv", "00000002.jkv", ...
// (JPEG, quality 70) in a folder the caller gives. PDF is rendered as it is; Office and
// OpenDocument files are first converted to PDF by the office suite (soffice, headless, with a
// private profile folder, bounded in time); pictures and plain text are laid out on PDF pages
// first.
//
// Convert runs on a worker thread; Cancel may be called from any other thread and ends a
// running office conversion by its process.
#pragma once

#include <QString>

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

    Result Convert(const QString& input, const QString& outputFolder, int* pageCount);
    void Cancel() { cancelled_ = true; }

    // The page file name for page n (from 1).
    static QString PageFileName(int page);

  private:
    Result OfficeToPdf(const QString& input, const QString& workFolder, QString* pdf);
    Result TextOrPictureToPdf(const QString& input, const QString& pdf);
    Result RenderPdf(const QString& pdf, const QString& outputFolder, int* pageCount);

    QString office_;
    std::function<void()> started_;
    std::atomic<bool> cancelled_{false};
};
