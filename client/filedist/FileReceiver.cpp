#include "filedist/FileReceiver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <span>
#include <system_error>

#include "filedist/FileMessages.h"
#include "filedist/internal/ReceivedPath.h"
#include "platform/AppPaths.h"

namespace {

// The pieces written by every receiver together: the progress shows on every 50th of them,
// so several files arriving at once share the updates.
std::atomic<int>& PiecesWrittenByAll() {
    static std::atomic<int> written{0};
    return written;
}

}  // namespace

namespace filedist {

namespace {

constexpr mode_t kNewFileMode = 0644;  // narrowed by the umask

// True when path lies inside folder once links are resolved (both must exist).
bool StaysInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec) return false;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec) return false;
    auto r = root.begin();
    auto p = real.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == real.end() || *p != *r) return false;
    return true;
}

bool WriteAt(int fd, std::span<const BYTE> data, std::uint64_t offset) {
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::span<const BYTE> Span(const BYTE* body, int len) {
    return body && len > 0 ? std::span<const BYTE>(body, static_cast<std::size_t>(len))
                           : std::span<const BYTE>();
}

}  // namespace

FileReceiver::FileReceiver(FileDistServices services, std::filesystem::path receiveDir,
                           std::uint64_t maxSize, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      receiveDir_(std::move(receiveDir)),
      maxSize_(std::min<std::uint64_t>(maxSize, std::uint64_t{kMaxPieceCount} * kPieceSize)) {
    timer_.setInterval(kTickMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

FileReceiver::~FileReceiver() {
    timer_.stop();
    CloseTarget();  // a partial file stays under its partial name
}

void FileReceiver::SetTickIntervalMs(int ms) {
    timer_.setInterval(ms);
}

void FileReceiver::CloseTarget() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool FileReceiver::OnFileMessage(BYTE subCode, const BYTE* body, int len) {
    switch (subCode) {
        case kSubInfo:
            return OnInfo(body, len);
        case kSubPiece:
            return OnPiece(body, len);
        case kSubComplete:
        case kSubEnd:
            return OnEnd(body, len);
        default:
            return false;
    }
}

bool FileReceiver::OnInfo(const BYTE* body, int len) {
    const std::optional<FileInfo> info = ParseFileInfo(Span(body, len));
    if (!info) return false;
    if (fileId_ != 0) {
        // The same notice again changes nothing; the file is not started over.
        return info->fileId == fileId_;
    }
    if (info->size == 0 || info->size > maxSize_) return false;
    const std::optional<std::filesystem::path> target = ReceivedFilePath(receiveDir_, info->name);
    if (!target) return false;
    if (!AppPaths::EnsureDir(target->parent_path()) ||
        !StaysInside(receiveDir_, target->parent_path()))
        return false;
    const std::filesystem::path partial = PartialFilePath(*target);
    // O_NOFOLLOW: a link planted under the partial name is not written through.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          kNewFileMode);
    if (fd < 0) return false;
    fd_ = fd;
    fileId_ = info->fileId;
    name_ = info->name;
    mode_ = info->mode;
    size_ = info->size;
    pieceCount_ = filedist::PieceCount(static_cast<std::size_t>(size_));
    have_bitmap_.assign(pieceCount_, 0);
    have_ = 0;
    silence_ = 0;
    finalPath_ = *target;
    partialPath_ = partial;
    timer_.start();
    return true;
}

bool FileReceiver::OnPiece(const BYTE* body, int len) {
    const std::optional<PieceView> piece = ParsePiece(Span(body, len));
    if (!piece || fileId_ == 0 || piece->fileId != fileId_) return false;
    silence_ = 0;
    if (fd_ < 0 || done_) return true;
    // A piece must sit on a piece boundary inside the file and be exactly as long as that
    // piece, or the bitmap would claim bytes that never came.
    if (piece->offset % kPieceSize != 0) return true;
    const std::size_t index = piece->offset / kPieceSize;
    if (index >= pieceCount_) return true;
    const std::uint64_t expected = std::min<std::uint64_t>(kPieceSize, size_ - piece->offset);
    if (piece->data.size() != expected) return true;
    if (!WriteAt(fd_, piece->data, piece->offset)) return true;
    if (!have_bitmap_[index]) {
        have_bitmap_[index] = 1;
        ++have_;
    }
    if (++PiecesWrittenByAll() % kProgressEveryPieces == 0 && events_.progress)
        events_.progress(piece->offset, size_);
    if (have_ == pieceCount_) Finish();
    return true;
}

bool FileReceiver::OnEnd(const BYTE* body, int len) {
    const std::optional<FileInfo> info = ParseFileInfo(Span(body, len));
    if (!info || fileId_ == 0 || info->fileId != fileId_) return false;
    if (fd_ >= 0 && have_ == pieceCount_) Finish();
    return true;
}

void FileReceiver::Tick() {
    if (done_ || fd_ < 0) return;
    if (++silence_ <= kSilentTicks) return;
    silence_ = 0;
    std::vector<WORD> missing;
    for (std::size_t i = 0; i < pieceCount_ && missing.size() < kMaxRerequestIndexes; ++i)
        if (!have_bitmap_[i]) missing.push_back(static_cast<WORD>(i));
    if (missing.empty()) {
        Finish();
        return;
    }
    if (services_.sendToServer) services_.sendToServer(BuildRerequest(fileId_, missing));
}

void FileReceiver::Finish() {
    if (done_) return;
    done_ = true;
    timer_.stop();
    const bool synced = ::fsync(fd_) == 0;
    CloseTarget();
    std::error_code ec;
    if (synced) std::filesystem::rename(partialPath_, finalPath_, ec);
    if (!synced || ec) {
        if (events_.failed) events_.failed();
        return;
    }
    if (events_.progress) events_.progress(size_, size_);
    if (events_.finished) events_.finished();
}

}  // namespace filedist
