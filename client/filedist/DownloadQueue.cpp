#include "filedist/DownloadQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cctype>

#include "filedist/internal/ReceivedPath.h"
#include "filedist/internal/Texts.h"
#include "platform/AppPaths.h"
#include "platform/DialogService.h"
#include "platform/ProgramRunner.h"
#include "transport/DownloadFile.h"

namespace filedist {

namespace {

constexpr char kOpenPrinted[] = "Open the printed file...";
constexpr char kAskOpenFolder[] = "Is open the floder of download file?";
constexpr std::size_t kFilterSuffixLength = 3;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

// One running download. Its worker reports through queued calls that check, on the interface
// thread, that the queue still exists and still wants this download.
struct DownloadQueue::Running {
    DOWNLOAD_ITEM item;
    std::atomic<bool> wanted{true};
    QPointer<DownloadQueue> queue;
};

DownloadQueue::DownloadQueue(QObject* parent) : QObject(parent) {}

DownloadQueue::~DownloadQueue() {
    Stop();
}

void DownloadQueue::AddFile(const std::string& url, const std::string& localName, DWORD option) {
    queue_.push_back(DOWNLOAD_ITEM{url, localName, option});
    if (!running_) StartNext();
}

bool DownloadQueue::DownloadCommand(const std::string& url, DWORD option,
                                    const std::filesystem::path& receiveDir) {
    std::string address = url;
    std::replace(address.begin(), address.end(), '\\', '/');
    // Addresses come from the network: never a local file or another scheme.
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://"))
        return false;
    std::string last = address.substr(address.rfind('/') + 1);
    last = last.substr(0, last.find_first_of("?#"));
    if (last.empty()) return false;
    std::string local;
    if (option == kDownloadPrintedPages || option == kDownloadTestPaper) {
        const std::optional<std::filesystem::path> path = ReceivedFilePath(receiveDir, last);
        if (!path || !AppPaths::EnsureDir(receiveDir)) return false;
        local = path->string();
    } else {
        const QString name = QString::fromStdString(last);
        const QString suffix = name.right(kFilterSuffixLength);
        const QString filter = QStringLiteral("Files(*.%1)|*.%1||").arg(suffix);
        const QString chosen =
            DialogService::Current().GetSaveFileName(owner_, QString(), name, filter, suffix);
        if (chosen.isEmpty()) return false;
        local = chosen.toStdString();
    }
    AddFile(address, local, option);
    return true;
}

void DownloadQueue::Stop() {
    if (running_) running_->wanted = false;
    running_.reset();
    queue_.clear();
}

void DownloadQueue::StartNext() {
    running_.reset();
    if (queue_.empty()) {
        if (events_.idle) events_.idle();
        return;
    }
    auto job = std::make_shared<Running>();
    job->item = std::move(queue_.front());
    job->queue = this;
    queue_.pop_front();
    running_ = job;
    if (events_.status) events_.status(QString::fromStdString(job->item.localName));
    if (events_.progress) events_.progress(0, 0);

    // Runs on the download's worker thread: only hands the notice to the interface thread.
    DownloadNotify notify = [job](int notice, const DownloadJob& d) {
        if (!job->wanted) return;
        const std::uint64_t bytes = d.byteCount;
        const std::uint64_t total = d.contentLength;
        const QString error = QString::fromStdString(d.errorText);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job, notice, bytes, total, error] {
                DownloadQueue* queue = job->queue.data();
                if (!queue || !job->wanted) return;
                if (notice == kDownloadProgress)
                    queue->OnProgress(job, bytes, total);
                else
                    queue->OnEnded(job, notice == kDownloadDone, error);
            },
            Qt::QueuedConnection);
    };
    if (!DownloadFile(job->item.url, job->item.localName, 0, 0, notify, TRUE))
        OnEnded(job, false, QStringLiteral("cannot start the download"));
}

void DownloadQueue::OnProgress(const std::shared_ptr<Running>& job, std::uint64_t bytes,
                               std::uint64_t total) {
    if (job != running_) return;
    // The bar runs from 0 to the announced length; without one it only shows activity.
    if (events_.progress) events_.progress(bytes, total);
}

void DownloadQueue::OnEnded(const std::shared_ptr<Running>& job, bool ok, const QString& error) {
    if (job != running_) return;
    job->wanted = false;  // nothing more from this worker
    const DOWNLOAD_ITEM item = job->item;
    if (!ok) {
        DialogService::Current().MessageBox(owner_, error, Tr(kCaptionError), MB_OK | MB_ICONERROR);
    } else if (item.option == kDownloadPrintedPages) {
        if (printedPages_) {
            if (events_.status) events_.status(Tr(kOpenPrinted));
            printedPages_(item.localName);
        }
    } else if (item.option == kDownloadTestPaper) {
        if (testPaper_) testPaper_(item.localName);
    } else if (Inform(owner_, Tr(kAskOpenFolder), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        const std::string folder = std::filesystem::path(item.localName).parent_path().string();
        if (openFolder_)
            openFolder_(folder);
        else
            OpenWithDesktop(folder);
    }
    if (events_.ended) events_.ended(ok, item);
    // The queue may have been stopped while a question was open.
    if (running_ == job) StartNext();
}

}  // namespace filedist
