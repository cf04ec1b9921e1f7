#include "filedist/FileDistributor.h"

#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <span>

#include "base/ByteReader.h"
#include "filedist/CDownloadDlg.h"
#include "filedist/CRecvFileDlg.h"
#include "filedist/CSendFileDlg.h"
#include "filedist/FileMessages.h"
#include "filedist/internal/ReceivedPath.h"
#include "filedist/internal/Texts.h"
#include "platform/CZipArchive.h"
#include "platform/DialogService.h"
#include "platform/ProgramRunner.h"

namespace filedist {

namespace fs = std::filesystem;

namespace {

constexpr char kAskDownload[] =
    "The teacher is distributing the file %s,size %d byte,\\nWould you like to download?";
constexpr char kAskOpen[] = "The file received OK!Would you like to open it?";
constexpr char kUnpacking[] = "Unpacking file......";
constexpr char kSendingAnother[] = "You are sending another file,Please send later!";
constexpr char kPackageMark[] = ".kvz";
constexpr std::size_t kSenderIdSize = 4;
constexpr std::uint64_t kBytesPerMb = 1048576;

// The two characters "\n" of a translated text are a line break.
QString WithLineBreaks(QString text) {
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// A package path to delete must name something inside the course cache: relative, without
// ".." levels or control characters.
bool IsRelativeCachePath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    if (path.size() >= 2 && path[1] == ':') return false;  // a drive name
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return std::none_of(path.begin(), path.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

struct FileDistributor::Entry {
    std::unique_ptr<FileReceiver> receiver;
    QPointer<CRecvFileDlg> dialog;
};

FileDistributor::FileDistributor(FileDistServices services, QWidget* dialogParent, bool showDialogs,
                                 QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      dialogParent_(dialogParent),
      showDialogs_(showDialogs),
      uploader_(services_) {
    downloads_.SetMessageOwner(dialogParent);
    downloads_.SetPrintedPagesHandler([this](const std::string& path) {
        if (services_.openPrintedPages) services_.openPrintedPages(path);
    });
    downloads_.SetTestPaperHandler([this](const std::string& path) {
        if (services_.openTestPaper) services_.openTestPaper(path);
    });
    downloads_.SetFolderOpener([this](const std::string& path) { OpenWithShell(path); });
    DownloadQueue::Events events;
    events.status = [this](const QString& text) {
        if (!showDialogs_) return;
        if (!downloadDialog_) downloadDialog_ = new CDownloadDlg(dialogParent_.data());
        downloadDialog_->SetStatus(text);
        downloadDialog_->show();
    };
    events.progress = [this](std::uint64_t received, std::uint64_t total) {
        if (downloadDialog_) downloadDialog_->SetProgress(received, total);
    };
    events.idle = [this] {
        if (downloadDialog_) downloadDialog_->hide();
    };
    downloads_.SetEvents(std::move(events));
}

FileDistributor::~FileDistributor() {
    StopAll();
    delete sendDialog_.data();
    delete downloadDialog_.data();
}

FileDistSettings FileDistributor::Settings() const {
    return services_.settings ? services_.settings() : FileDistSettings{};
}

std::uint64_t FileDistributor::MaxReceiveSize(const FileDistSettings& settings) const {
    // What a sender may send: the upload limit with its tenth to spare.
    const std::uint64_t limitMb =
        static_cast<std::uint64_t>(std::max(settings.uploadLimitMb, kDefaultUploadLimitMb));
    return limitMb * kBytesPerMb * 11 / 10;
}

LRESULT FileDistributor::OnFileDistributeMessage(WPARAM wParam, LPARAM lParam) {
    OnFileDistribute(static_cast<BYTE>(LoWord(wParam)), reinterpret_cast<const BYTE*>(lParam),
                     HiWord(wParam));
    return 0;
}

void FileDistributor::OnFileDistribute(BYTE subCode, const BYTE* body, int len) {
    if (len < 0 || (len > 0 && !body)) return;
    const FileDistSettings settings = Settings();
    if (settings.inCharge && subCode != kSubPages) {
        // The uploader's own answers; the member in charge never receives its own file.
        if (subCode == kSubInfo || subCode == kSubComplete || subCode == kSubEnd)
            uploader_.OnServerReply(subCode, body, len);
        return;
    }
    if (subCode == kSubPiece) {
        OfferToReceivers(subCode, body, len);
        return;
    }
    // Everything else is a notice relayed from a member: its id comes first.
    if (subCode != kSubInfo && subCode != kSubComplete && subCode != kSubEnd &&
        subCode != kSubStop && subCode != kSubDeletePackages && subCode != kSubPages)
        return;
    if (static_cast<std::size_t>(len) < kSenderIdSize) return;
    ByteReader r(body, static_cast<std::size_t>(len));
    const DWORD sender = r.ReadU32();
    if (services_.senderMayDistribute && !services_.senderMayDistribute(sender)) return;
    // Printed pages reach every other member, the one in charge too (the teacher may print
    // while a student holds the class); never the printer himself.
    if (subCode == kSubPages && sender == settings.myId) return;
    const BYTE* rest = body + kSenderIdSize;
    const int restLen = len - static_cast<int>(kSenderIdSize);
    switch (subCode) {
        case kSubInfo:
            return OnInfo(rest, restLen);
        case kSubComplete:
        case kSubEnd:
            return OnEndNotice(subCode, rest, restLen);
        case kSubStop:
            return OnStopNotice(rest, restLen);
        case kSubDeletePackages:
            return OnDeletePackages(rest, restLen);
        case kSubPages:
            return OnPages(rest, restLen);
        default:
            return;
    }
}

bool FileDistributor::OfferToReceivers(BYTE subCode, const BYTE* body, int len) {
    std::lock_guard<std::mutex> hold(receiversLock_);
    for (const auto& entry : receivers_)
        if (entry->receiver->OnFileMessage(subCode, body, len)) return true;
    return false;
}

void FileDistributor::OnInfo(const BYTE* body, int len) {
    const FileDistSettings settings = Settings();
    // Only pushed files have receivers; with other protocols the end notice matters.
    if (settings.receiveProtocol != kReceivePushed) return;
    if (OfferToReceivers(kSubInfo, body, len)) return;
    if (settings.receiveDir.empty()) return;
    const std::optional<FileInfo> info =
        ParseFileInfo(std::span<const BYTE>(body, static_cast<std::size_t>(len)));
    if (!info) return;
    std::lock_guard<std::mutex> hold(receiversLock_);
    if (receivers_.size() >= kMaxReceivers) return;
    // Two receivers never write the same file (different names may come to the same path).
    const std::optional<fs::path> target = ReceivedFilePath(settings.receiveDir, info->name);
    if (!target) return;
    for (const auto& other : receivers_)
        if (other->receiver->FilePath() == *target) return;
    auto entry = std::make_unique<Entry>();
    entry->receiver =
        std::make_unique<FileReceiver>(services_, settings.receiveDir, MaxReceiveSize(settings));
    entry->receiver->SetTickIntervalMs(receiverTickMs_);
    if (!entry->receiver->OnFileMessage(kSubInfo, body, len)) return;
    FileReceiver* receiver = entry->receiver.get();
    // What runs later names the file by its id: by then the receiver may have gone and
    // another may have taken its place in memory.
    const DWORD fileId = receiver->FileId();
    if (showDialogs_) {
        entry->dialog = new CRecvFileDlg(QString::fromStdString(info->name), info->size,
                                         info->mode == kModePlain, dialogParent_.data());
        // Cancel ends the transfer: the receiver goes (later pieces of the file are dropped)
        // and so does what had arrived. After the click's handling, as a stop notice.
        entry->dialog->SetCancelHandler([this, fileId] {
            QMetaObject::invokeMethod(
                this, [this, fileId] { CancelReceiver(fileId); }, Qt::QueuedConnection);
        });
        entry->dialog->show();
    }
    FileReceiver::Events events;
    // Runs while the receivers' lock is held: touches the dialog only.
    events.progress = [dialog = entry->dialog](std::uint64_t offset, std::uint64_t size) {
        if (dialog) dialog->SetProgress(offset, size);
    };
    // Handled after the current message, as the posted WM_USER+205 was.
    events.finished = [this, fileId] {
        QMetaObject::invokeMethod(
            this, [this, fileId] { OnFileReceived(fileId); }, Qt::QueuedConnection);
    };
    events.failed = [this, fileId] {
        QMetaObject::invokeMethod(
            this, [this, fileId] { RemoveReceiver(fileId); }, Qt::QueuedConnection);
    };
    receiver->SetEvents(std::move(events));
    receivers_.push_back(std::move(entry));
}

void FileDistributor::OnEndNotice(BYTE subCode, const BYTE* body, int len) {
    if (OfferToReceivers(subCode, body, len)) return;
    const FileDistSettings settings = Settings();
    if (settings.receiveProtocol == kReceivePushed) return;
    const std::optional<FileInfo> info =
        ParseFileInfo(std::span<const BYTE>(body, static_cast<std::size_t>(len)));
    if (!info || info->name.size() > kMaxNameLength) return;
    const std::string address = settings.courseUrl + info->name;
    if (address.size() > kMaxAddressLength) return;
    // A test paper is answered on a sheet, which needs the file itself: it is fetched into the
    // received files without asking, as printed pages are, and opens the sheet when whole.
    if (info->mode == kModeTestPaper) {
        RequestDownload(address, kDownloadTestPaper);
        return;
    }
    if (info->mode != kModePlain) {
        if (services_.navigateBrowser) services_.navigateBrowser(address);
        return;
    }
    const QString text = WithLineBreaks(TrFormat(kAskDownload, QString::fromStdString(info->name),
                                                 static_cast<long long>(info->size)));
    if (Inform(dialogParent_.data(), text, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    RequestDownload(address, kDownloadPlain);
}

void FileDistributor::OnStopNotice(const BYTE* body, int len) {
    ByteReader r(body, static_cast<std::size_t>(len));
    const DWORD fileId = r.ReadU32();
    if (!r.Ok()) return;
    RemoveReceiver(fileId);
}

void FileDistributor::OnDeletePackages(const BYTE* body, int len) {
    const std::optional<std::vector<std::string>> paths =
        ParsePackageList(std::span<const BYTE>(body, static_cast<std::size_t>(len)));
    if (!paths || !services_.deleteCoursePackage) return;
    for (const std::string& path : *paths)
        if (IsRelativeCachePath(path)) services_.deleteCoursePackage(path);
}

void FileDistributor::OnPages(const BYTE* body, int len) {
    const std::optional<PagesNotice> pages =
        ParsePagesNotice(std::span<const BYTE>(body, static_cast<std::size_t>(len)));
    if (!pages || pages->name.size() > kMaxNameLength) return;
    const FileDistSettings settings = Settings();
    const std::string address = settings.courseUrl + pages->name;
    if (address.size() > kMaxAddressLength) return;
    if (services_.setPrintRate) services_.setPrintRate(static_cast<int>(pages->printRate));
    RequestDownload(address, kDownloadPrintedPages);
}

void FileDistributor::RequestDownload(const std::string& url, DWORD option) {
    if (services_.requestDownload) {
        services_.requestDownload(url, option);
        return;
    }
    // Like the posted download command: after the current message.
    QMetaObject::invokeMethod(
        this,
        [this, url, option] { downloads_.DownloadCommand(url, option, Settings().receiveDir); },
        Qt::QueuedConnection);
}

std::size_t FileDistributor::ReceiverCount() const {
    std::lock_guard<std::mutex> hold(receiversLock_);
    return receivers_.size();
}

FileReceiver* FileDistributor::FindReceiver(DWORD fileId) const {
    std::lock_guard<std::mutex> hold(receiversLock_);
    for (const auto& e : receivers_)
        if (e->receiver->FileId() == fileId) return e->receiver.get();
    return nullptr;
}

std::unique_ptr<FileDistributor::Entry> FileDistributor::TakeReceiver(DWORD fileId,
                                                                      bool onlyWhole) {
    std::lock_guard<std::mutex> hold(receiversLock_);
    auto it = std::find_if(receivers_.begin(), receivers_.end(),
                           [fileId](const auto& e) { return e->receiver->FileId() == fileId; });
    if (it == receivers_.end() || (onlyWhole && !(*it)->receiver->IsDone())) return nullptr;
    std::unique_ptr<Entry> gone = std::move(*it);
    receivers_.erase(it);
    return gone;
}

void FileDistributor::RemoveReceiver(DWORD fileId) {
    const std::unique_ptr<Entry> gone = TakeReceiver(fileId);
    if (gone) delete gone->dialog.data();
}

void FileDistributor::CancelReceiver(DWORD fileId) {
    std::unique_ptr<Entry> gone = TakeReceiver(fileId);
    if (!gone) return;
    const fs::path partial = gone->receiver->PartialPath();
    const bool done = gone->receiver->IsDone();
    delete gone->dialog.data();
    gone.reset();  // the target is closed
    std::error_code ec;
    if (!done) fs::remove(partial, ec);
}

void FileDistributor::OnFileReceived(DWORD fileId) {
    const std::unique_ptr<Entry> entry = TakeReceiver(fileId, /*onlyWhole=*/true);
    if (!entry) return;
    const FileReceiver* receiver = entry->receiver.get();
    const std::string path = receiver->FilePath().string();
    switch (receiver->Mode()) {
        case kModeCourseFile:
            break;
        case kModeTestPaper:
            if (services_.openTestPaper) services_.openTestPaper(path);
            break;
        case kModePackage:
            if (path.find(kPackageMark) != std::string::npos)
                UnpackPackage(path, entry->dialog.data());
            break;
        case kModePrintedPages:
            if (services_.openPrintedPages) services_.openPrintedPages(path);
            break;
        default:
            if (Inform(dialogParent_.data(), Tr(kAskOpen), MB_YESNO | MB_ICONQUESTION) == IDYES)
                OpenWithShell(path);
            else
                OpenWithShell(Settings().receiveDir.string());
            break;
    }
    delete entry->dialog.data();
}

void FileDistributor::UnpackPackage(const std::string& path, QWidget* dialog) {
    if (dialog) dialog->setWindowTitle(Tr(kUnpacking));
    // lesson.kvz unpacks into the folder lesson beside it.
    const std::filesystem::path package(path);
    std::filesystem::path folder = package;
    folder.replace_extension();
    if (folder == package) return;
    try {
        CZipArchive zip;
        zip.Open(package, CZipArchive::zipOpen);
        zip.ExtractAll(folder);
        zip.Close();
        std::error_code ec;
        std::filesystem::remove(package, ec);
    } catch (const CZipException& e) {
        Inform(dialogParent_.data(), QString::fromStdString(e.what()), MB_OK | MB_ICONERROR);
    }
}

void FileDistributor::OpenWithShell(const std::string& path) {
    if (services_.openWithShell) {
        services_.openWithShell(path);
        return;
    }
    OpenWithDesktop(path);
}

void FileDistributor::StopAll() {
    std::vector<std::unique_ptr<Entry>> gone;
    {
        std::lock_guard<std::mutex> hold(receiversLock_);
        gone.swap(receivers_);
    }
    for (auto& e : gone)
        delete e->dialog.data();
    if (uploader_.IsBusy()) uploader_.Stop(true);
    // The send dialog goes too, whether or not an upload ran from it.
    delete sendDialog_.data();
    downloads_.Stop();
    if (downloadDialog_) downloadDialog_->hide();
}

void FileDistributor::CloseSendDialog() {
    if (!sendDialog_) return;
    if (uploader_.IsBusy()) uploader_.Stop(true);
    delete sendDialog_.data();
}

bool FileDistributor::SendDialogBusy() {
    if (!sendDialog_) return false;
    if (sendDialog_->isVisible()) return true;
    delete sendDialog_.data();
    return false;
}

void FileDistributor::ShowSendFileDialog() {
    if (!sendDialog_)
        sendDialog_ = new CSendFileDlg(uploader_, Settings().uploadLimitMb, dialogParent_.data());
    if (!sendDialog_->isVisible()) {
        uploader_.SetMode(kModePlain);
        sendDialog_->Open(std::string());
    }
    sendDialog_->show();
    sendDialog_->raise();
}

bool FileDistributor::DistributeFile(BYTE mode, const std::string& path, std::string* uploadName) {
    // A visible send dialog means an upload is running: the member is told, the caller stops.
    if ((sendDialog_ && sendDialog_->isVisible()) || uploader_.IsBusy()) {
        Inform(dialogParent_.data(), Tr(kSendingAnother), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    CSendFileDlg dialog(uploader_, Settings().uploadLimitMb, dialogParent_.data());
    uploader_.SetMode(mode);
    dialog.Open(path);
    if (mode != kModePlain) {
        // The upload started at once; the dialog closes when the server has answered.
        if (uploader_.IsBusy()) dialog.exec();
    } else {
        dialog.exec();
    }
    if (uploadName) *uploadName = uploader_.UploadName();
    return uploader_.OnServer();
}

}  // namespace filedist
