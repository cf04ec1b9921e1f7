// Printed pages' share of the main frame. When the print dialog (command 32899) has turned a
// document into pages, it sends WM_USER+108: the pages are taken into a job folder of this
// part, packed into a package on a worker thread, uploaded to the class (file mode 4; the
// whiteboard keeps the package's server name for members who join later) and put on the own
// whiteboard as background pictures. A page package that reaches a member (pushed in mode 4
// or downloaded after the pages notice) is unpacked on a worker thread into a folder of its
// own and loaded the same way. While pages load, the page tabs do not turn the whiteboard.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/FramePart.h"

class CMainFrame;
class CWhiteBoardWnd;

class FramePrintPart : public FramePart {
  public:
    static constexpr UINT kPrintDoneMessage = WM_USER + 108;
    // The office suite's time limit for one metafile page.
    static constexpr int kMetafileTimeoutMs = 30000;

    explicit FramePrintPart(CMainFrame& frame);
    ~FramePrintPart() override;
    FramePrintPart(const FramePrintPart&) = delete;
    FramePrintPart& operator=(const FramePrintPart&) = delete;

    void OnCreate() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // The pages of folder (a job's own) packed, sent to the class and loaded; returns at once.
    void PrintPages(const std::filesystem::path& folder);
    // A received page package: unpacked off the interface thread, then loaded.
    void UnpackPagePackage(const std::string& path);
    // The pages of folder on the whiteboard (page k on page k - 1); the count loaded.
    int LoadPrintedPages(const QString& folder);

    bool IsLoading() const { return loading_; }
    bool IsBusy() const { return running_ > 0; }
    const QString& PagesFolder() const { return pagesFolder_; }

  private:
    CWhiteBoardWnd* Board() const;
    std::filesystem::path ReceiveDir() const;
    // Runs work on a thread of this part; done follows on the interface thread.
    void RunWorker(std::function<void()> work, std::function<void()> done);
    void JoinWorkers();
    void OnPacked(const std::filesystem::path& folder, const std::filesystem::path& package,
                  bool packed);

    CMainFrame& frame_;
    std::unique_ptr<QObject> context_;  // queued completions; gone before the workers end
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<Worker> workers_;
    std::atomic<int> running_{0};
    QString pagesFolder_;
    bool loading_ = false;
    bool closed_ = false;
};
