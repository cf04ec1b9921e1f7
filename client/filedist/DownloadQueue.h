// The HTTP download queue, the logic of the "Downloading file" dialog: downloads of
// distributed files and printed pages run one after another, each on a worker of the
// transport's DownloadFile; when one ends, printed pages are handed to the main frame and a
// plain file offers to open its folder. Interface thread; the workers report through queued
// calls.
//
// A download writes a temporary file that replaces the target only when the whole body came,
// so a failed download never leaves a half file under the target's name.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/BaseTypes.h"

class QWidget;

namespace filedist {

// Options of a queued download.
inline constexpr DWORD kDownloadPlain = 0;
inline constexpr DWORD kDownloadPrintedPages = 1;
// A test paper fetched from the course folder: stored like printed pages, then answered.
inline constexpr DWORD kDownloadTestPaper = 2;

struct DOWNLOAD_ITEM {
    std::string url;
    std::string localName;  // full path
    DWORD option = kDownloadPlain;
};

class DownloadQueue : public QObject {
  public:
    struct Events {
        // A download started (its local name shown), or the status text changed.
        std::function<void(const QString& text)> status;
        // Bytes received so far of total (0: unknown).
        std::function<void(std::uint64_t received, std::uint64_t total)> progress;
        // The queue ran dry: the dialog closes.
        std::function<void()> idle;
        // One download ended: ok, the item.
        std::function<void(bool ok, const DOWNLOAD_ITEM& item)> ended;
    };

    explicit DownloadQueue(QObject* parent = nullptr);
    ~DownloadQueue() override;
    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    void SetEvents(Events events) { events_ = std::move(events); }
    void SetMessageOwner(QWidget* owner) { owner_ = owner; }
    // Where complete printed pages go (the main frame's page opener); empty: they are only
    // saved.
    void SetPrintedPagesHandler(std::function<void(const std::string& path)> handler) {
        printedPages_ = std::move(handler);
    }
    // Where a complete test paper goes (the answer sheet); empty: it is only saved.
    void SetTestPaperHandler(std::function<void(const std::string& path)> handler) {
        testPaper_ = std::move(handler);
    }
    // Opens a folder with the desktop (empty: the desktop services).
    void SetFolderOpener(std::function<void(const std::string& path)> opener) {
        openFolder_ = std::move(opener);
    }

    // Appends a download; the queue starts when it is idle.
    void AddFile(const std::string& url, const std::string& localName, DWORD option);
    // The main frame's download command: backslashes of the address become slashes; printed
    // pages and test papers go into receiveDir under the safe form of the address's last part, a
    // plain file where the user saves it (cancel drops it). Only http and https addresses are
    // taken. False when nothing was queued.
    bool DownloadCommand(const std::string& url, DWORD option,
                         const std::filesystem::path& receiveDir);
    // Abandons the running download (its worker ends on its own; nothing it reports arrives
    // any more) and empties the queue. Returns at once.
    void Stop();

    bool IsRunning() const { return running_ != nullptr; }
    std::size_t Pending() const { return queue_.size(); }

  private:
    struct Running;
    void StartNext();
    void OnProgress(const std::shared_ptr<Running>& job, std::uint64_t bytes, std::uint64_t total);
    void OnEnded(const std::shared_ptr<Running>& job, bool ok, const QString& error);

    Events events_;
    QWidget* owner_ = nullptr;
    std::function<void(const std::string&)> printedPages_;
    std::function<void(const std::string&)> testPaper_;
    std::function<void(const std::string&)> openFolder_;
    std::deque<DOWNLOAD_ITEM> queue_;
    std::shared_ptr<Running> running_;
};

}  // namespace filedist
