// "PrintFile" (window title "KvPrintFile"): prints a document to the whiteboard. The document
// is turned into page pictures on a worker thread, in a folder made for this job; the worker
// reports WM_USER+107 with 0 when it has begun and 1 when the pages are ready, and the dialog
// then sends WM_USER+108 to the window to notify, which loads the pages. Cancel ends it at any
// time, a running conversion included.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <thread>

#include "platform/WindowMessages.h"

class DocumentConverter;
class QLabel;

class CPrintFileDlg : public QDialog, public MessageTarget {
  public:
    static constexpr UINT kProgressMessage = WM_USER + 107;
    static constexpr UINT kLoadPagesMessage = WM_USER + 108;
    static constexpr UINT kStartMessage = WM_USER + 109;
    static constexpr WPARAM kProgressBegun = 0;
    static constexpr WPARAM kProgressReady = 1;
    // Posted by the worker when the document could not be turned into pages.
    static constexpr WPARAM kProgressFailed = 0xFFFF;

    explicit CPrintFileDlg(QWidget* parent = nullptr);
    ~CPrintFileDlg() override;

    void SetFilePath(const QString& path) { path_ = path; }
    QString FilePath() const { return path_; }
    void SetNotifyWindow(QObject* window) { notify_ = window; }
    // The office program the converter runs (tests).
    void SetOfficeProgram(const QString& program) { office_ = program; }
    // [Format] PrintRate: the size the pages are made at.
    void SetPrintRate(int rate) { printRate_ = rate; }
    // The folder of this job's pages (valid once printing has begun).
    QString PagesFolder() const;
    int PageCount() const { return pages_; }
    QString StatusText() const;

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void StartPrinting();
    void StopWorker();

    QString path_;
    QString office_;
    QPointer<QObject> notify_;
    QLabel* file_;
    QLabel* status_;
    std::unique_ptr<QTemporaryDir> pagesFolder_;
    std::unique_ptr<DocumentConverter> converter_;
    std::thread worker_;
    std::atomic<int> workerPages_{0};
    int pages_ = 0;
    int printRate_ = 1;
    bool started_ = false;
};
