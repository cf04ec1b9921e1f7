#include "filedist/FileUploader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMetaObject>

#include <chrono>
#include <filesystem>

#include "base/Clock.h"
#include "filedist/FileMessages.h"
#include "filedist/internal/Texts.h"
#include "platform/DialogService.h"

namespace filedist {

namespace {

constexpr char kNotSpeaker[] = "You aren't the speaker!";
constexpr char kEmptyFile[] = "You can not send an empty file!";
constexpr char kCannotOpen[] = "Can not open the file!";
constexpr char kTooBig[] =
    "The size of the file you send is too big! please send the file litter than %dM.";
constexpr char kFailed[] = "Failed to send the file!";
constexpr char kAlreadySent[] =
    "The file has already been sended to the server,please wait a minute for the other users "
    "to download it!";
constexpr char kAskStop[] = "Would like to stop sending the file?";
constexpr char kSendingTitle[] = "Sending file......";
constexpr char kStoppingTitle[] = "Stoping the file send......";

constexpr std::uint64_t kUploadBytesPerMb = 1048576;
// The limit is checked with a tenth to spare, which the message does not mention.
constexpr std::uint64_t kLimitMarginTenths = 11;

// The file descriptor of a file opened for reading, closed with the object.
class ReadFile {
  public:
    explicit ReadFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    // The size of a regular file; nullopt for anything else.
    std::optional<std::uint64_t> Size() const {
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }
    ssize_t ReadAt(BYTE* out, std::size_t n, std::uint64_t offset) const {
        for (;;) {
            const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            return got;
        }
    }

  private:
    int fd_;
};

}  // namespace

FileUploader::FileUploader(FileDistServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

FileUploader::~FileUploader() {
    running_ = false;
    JoinThread();
}

int FileUploader::Send(const std::vector<BYTE>& message) {
    return services_.sendToServer ? services_.sendToServer(message) : 0;
}

void FileUploader::Close() {
    if (events_.closed) events_.closed();
}

void FileUploader::Refuse(const QString& text) {
    Inform(owner_, text, MB_OK | MB_ICONINFORMATION);
    if (mode_ != kModePlain) Close();
}

bool FileUploader::Start(const std::string& path) {
    const FileDistSettings settings =
        services_.settings ? services_.settings() : FileDistSettings{};
    if (!settings.inCharge) {
        Inform(owner_, Tr(kNotSpeaker), MB_OK | MB_ICONINFORMATION);
        Close();
        return false;
    }
    if (path.empty()) {
        Refuse(Tr(kEmptyFile));
        return false;
    }
    if (IsBusy()) return false;  // one upload at a time
    running_ = false;
    ReadFile file(path);
    const std::optional<std::uint64_t> size = file.Size();
    if (!file.IsOpen() || !size) {
        Refuse(Tr(kCannotOpen));
        return false;
    }
    const std::uint64_t limitMb =
        static_cast<std::uint64_t>(settings.uploadLimitMb > 0 ? settings.uploadLimitMb : 0);
    // The size must also fit the request's u32 and the u16 piece indexes of re-requests.
    const std::uint64_t hardLimit = static_cast<std::uint64_t>(kMaxPieceCount) * kPieceSize;
    if (*size * 10 > limitMb * kUploadBytesPerMb * kLimitMarginTenths || *size > hardLimit) {
        Refuse(TrFormat(kTooBig, static_cast<long long>(limitMb)));
        return false;
    }
    if (*size == 0) {
        Refuse(Tr(kEmptyFile));
        return false;
    }
    path_ = path;
    size_ = *size;
    fileId_ = 0;
    finished_ = false;
    noticeSent_ = false;
    endRequested_ = false;
    onServer_ = false;
    myId_ = settings.myId;
    distributeByMulti_ = settings.distributeByMulti;
    const std::string fileName = std::filesystem::path(path).filename().string();
    uploadName_ = MakeUploadName(settings.loginName, fileName, distributeByMulti_, mode_, NowMs());
    requested_ = true;
    Send(BuildUploadRequest(uploadName_, static_cast<DWORD>(size_), distributeByMulti_, mode_));
    if (events_.title) events_.title(Tr(kSendingTitle));
    return true;
}

void FileUploader::OnServerReply(BYTE subCode, const BYTE* body, int len) {
    if (!requested_ || finished_) return;  // nothing of ours is under way
    if (subCode == kSubInfo) {
        const std::optional<UploadReply> reply =
            ParseUploadReply(std::span<const BYTE>(body, len > 0 ? std::size_t(len) : 0));
        if (!reply) return;
        if (reply->status == kReplyAccepted) {
            if (running_ || thread_.joinable()) return;  // a second acceptance
            fileId_ = reply->fileId;
            running_ = true;
            if (distributeByMulti_) {
                FileInfo info{fileId_, uploadName_, static_cast<DWORD>(size_), mode_};
                Send(BuildInfoNotice(myId_, info));
            }
            StartThread();
        } else if (reply->status == kReplyFailed) {
            if (!running_) {
                requested_ = false;
                Inform(owner_, Tr(kFailed), MB_OK | MB_ICONINFORMATION);
                Close();
            }
        } else if (reply->status == kReplyAlreadyThere) {
            OnSent();
            OnComplete();
        }
        return;
    }
    if (subCode == kSubComplete) OnComplete();
}

void FileUploader::StartThread() {
    const FileDistSettings settings =
        services_.settings ? services_.settings() : FileDistSettings{};
    thread_ = std::thread(&FileUploader::SendThread, this, path_, settings.fileSendSpeedBps,
                          settings.classBandwidthKbps);
}

void FileUploader::JoinThread() {
    { std::lock_guard<std::mutex> hold(waitLock_); }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FileUploader::SetPaused(bool paused) {
    {
        std::lock_guard<std::mutex> hold(waitLock_);
        paused_ = paused;
    }
    wake_.notify_all();
}

bool FileUploader::PauseUntil(std::chrono::steady_clock::time_point due) {
    std::unique_lock<std::mutex> hold(waitLock_);
    wake_.wait_until(hold, due, [this] { return !running_.load(); });
    return running_.load();
}

bool FileUploader::Pause(int ms) {
    if (ms <= 0) return running_.load();
    std::unique_lock<std::mutex> hold(waitLock_);
    wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return !running_.load(); });
    return running_.load();
}

void FileUploader::SendThread(std::string path, int speedBps, int bandwidthKbps) {
    ReadFile file(path);
    if (!file.IsOpen()) return;
    if (!Pause(kStartDelayMs)) return;
    const std::uint64_t size = size_;
    const DWORD fileId = fileId_;
    std::uint64_t offset = 0;
    std::uint64_t pieces = 0;
    BYTE buffer[kPieceSize];
    using Clock = std::chrono::steady_clock;
    const long long rate = PaceRateBps(speedBps, bandwidthKbps);
    Clock::time_point due = Clock::now();
    while (running_) {
        if (paused_) {
            std::unique_lock<std::mutex> hold(waitLock_);
            wake_.wait(hold, [this] { return !paused_.load() || !running_.load(); });
            continue;
        }
        if (services_.sendQueueLength && services_.sendQueueLength() > kMaxQueuedCells) {
            Pause(kQueueWaitMs);
            continue;
        }
        // Never more than the announced size, should the file grow meanwhile.
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(kPieceSize, size - std::min(size, offset)));
        const ssize_t n = want > 0 ? file.ReadAt(buffer, want, offset) : 0;
        if (n <= 0) {
            // Marked before it is asked: the server's "complete" can be handled before this
            // thread runs on, and then finds the end requested and tells the class.
            endRequested_ = true;
            Send(BuildUploadEnd(fileId));
            QMetaObject::invokeMethod(
                this, [this] { OnSent(); }, Qt::QueuedConnection);
            break;
        }
        const auto length = static_cast<std::size_t>(n);
        Send(BuildUploadPiece(fileId, static_cast<DWORD>(offset),
                              std::span<const BYTE>(buffer, length)));
        offset += length;
        // The piece's share of the rate, in microseconds, added to the upload's clock.
        const auto now = Clock::now();
        if (now - due > std::chrono::milliseconds(kMaxCatchUpMs)) due = now;
        due += std::chrono::microseconds(static_cast<long long>(kPieceHeadSize + length) * 8 *
                                         1'000'000 / rate);
        if (due > now && !PauseUntil(due)) break;
        if (++pieces % kProgressEveryPieces == 0) {
            const int percent = static_cast<int>(offset * 100 / size);
            QMetaObject::invokeMethod(
                this,
                [this, percent] {
                    if (events_.progress)
                        events_.progress(size_ * static_cast<std::uint64_t>(percent) / 100, size_,
                                         percent);
                },
                Qt::QueuedConnection);
        }
    }
}

// The whole file is with the server: the class is told where to find it.
void FileUploader::OnSent() {
    if (finished_ || !requested_ || noticeSent_) return;
    noticeSent_ = true;
    if (events_.progress) events_.progress(size_, size_, 100);
    if (mode_ == kModePrintedPages) {
        const FileDistSettings settings =
            services_.settings ? services_.settings() : FileDistSettings{};
        Send(BuildPagesNotice(
            myId_, PagesNotice{fileId_, uploadName_, static_cast<DWORD>(settings.printRate)}));
    } else if (mode_ != kModePackage) {
        Send(BuildEndNotice(myId_,
                            FileInfo{fileId_, uploadName_, static_cast<DWORD>(size_), mode_}));
    }
}

void FileUploader::OnComplete() {
    if (finished_) return;
    // The server may say "complete" before the thread's report of the end has been handled.
    if (endRequested_) OnSent();
    finished_ = true;
    onServer_ = true;
    running_ = false;
    JoinThread();
    const BYTE mode = mode_;
    mode_ = kModePlain;
    Close();
    if (mode == kModePlain) Inform(owner_, Tr(kAlreadySent), MB_OK | MB_ICONINFORMATION);
}

bool FileUploader::Stop(bool closing) {
    if (running_ && thread_.joinable() && !closing) {
        paused_ = true;
        const bool stop = Inform(owner_, Tr(kAskStop), MB_YESNO | MB_ICONQUESTION) == IDYES;
        SetPaused(false);
        if (!stop) return false;
    }
    const bool wasUnderWay = requested_ && !finished_;
    running_ = false;
    if (thread_.joinable() && events_.title) events_.title(Tr(kStoppingTitle));
    JoinThread();
    if (wasUnderWay && fileId_ != 0) {
        Send(BuildUploadStop(fileId_));
        Send(BuildStopNotice(myId_, fileId_));
    }
    requested_ = false;
    finished_ = false;
    Close();
    return true;
}

}  // namespace filedist
