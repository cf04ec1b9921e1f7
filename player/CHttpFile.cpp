#include "player/CHttpFile.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "player/PlayerRecordParse.h"

using player::ContentLengthOf;
using player::RangeTotalOf;
using player::StartsWithNoCase;

namespace {

constexpr long kMaxRedirects = 5;
// How often a transfer that waits for the reader looks whether it is to stop.
constexpr auto kWriterPoll = std::chrono::milliseconds(100);
// A header that does not come within this ends the open.
constexpr auto kHeaderWait = std::chrono::seconds(CHttpFile::kConnectTimeoutSeconds + 5);

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per-transfer parse state of the response headers (a redirect starts a new block).
struct HeaderState {
    std::optional<std::uint64_t> contentLength;
    std::optional<std::uint64_t> rangeTotal;
};

struct TransferContext {
    CHttpFile* file;
    std::uint64_t generation;
    std::uint64_t offset;
    CURL* curl;
    HeaderState headers;
};

}  // namespace

// The callbacks reach the file's private state through this friend of the file: the
// context carries the file and the transfer it belongs to.
struct CHttpFileAccess {
    static std::size_t Header(TransferContext& t, std::string_view line);
    static std::size_t Data(TransferContext& t, const char* data, std::size_t size);
    static int Progress(TransferContext& t);
};

CHttpFile::CHttpFile() {
    GlobalInit();
}

CHttpFile::~CHttpFile() {
    Close();
}

BOOL CHttpFile::OpenUrl(const std::string& url) {
    Close();
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return FALSE;
    url_ = url;
    std::unique_lock lock(lock_);
    cancelled_.store(false);
    knownLength_ = 0;
    contentLength_ = 0;
    position_ = 0;
    StartTransfer(lock, 0);
    if (!WaitForHeader(lock)) {
        StopTransfer(lock);
        return FALSE;
    }
    contentLength_ = headerLength_;
    if (contentLength_ > 0) knownLength_ = contentLength_;
    open_ = true;
    return TRUE;
}

void CHttpFile::Close() {
    std::unique_lock lock(lock_);
    StopTransfer(lock);
    open_ = false;
    buffer_.clear();
    bufferStart_ = 0;
    position_ = 0;
}

BOOL CHttpFile::IsOpen() const {
    std::lock_guard lock(lock_);
    return open_ ? TRUE : FALSE;
}

std::uint64_t CHttpFile::GetLength() const {
    std::lock_guard lock(lock_);
    return knownLength_ > 0 ? knownLength_ : kUnknownLength;
}

std::uint64_t CHttpFile::ContentLength() const {
    std::lock_guard lock(lock_);
    return contentLength_;
}

int CHttpFile::Requests() const {
    std::lock_guard lock(lock_);
    return requests_;
}

std::uint64_t CHttpFile::GetPosition() const {
    std::lock_guard lock(lock_);
    return position_;
}

void CHttpFile::CancelIo() {
    cancelled_.store(true);
    std::lock_guard lock(lock_);
    changed_.notify_all();
}

std::uint64_t CHttpFile::Seek(std::int64_t offset, Origin origin) {
    std::unique_lock lock(lock_);
    if (!open_ || cancelled_.load()) return position_;
    std::int64_t target = offset;
    if (origin == kCurrent) target = static_cast<std::int64_t>(position_) + offset;
    if (origin == kEnd) {
        if (knownLength_ == 0) return position_;
        target = static_cast<std::int64_t>(knownLength_) + offset;
    }
    if (target < 0) return position_;
    const auto t = static_cast<std::uint64_t>(target);
    const std::uint64_t heldEnd = bufferStart_ + buffer_.size();
    if (t >= bufferStart_ && t <= heldEnd) {
        position_ = t;
        return t;
    }
    position_ = t;
    if (knownLength_ > 0 && t >= knownLength_) {
        // At or past the end: nothing to fetch; reads deliver nothing.
        StopTransfer(lock);
        buffer_.clear();
        bufferStart_ = t;
        transferDone_ = true;
        transferFailed_ = false;
        return t;
    }
    // Shortly ahead of a running transfer: read on rather than ask again.
    if (t > heldEnd && t - heldEnd <= kSkipAheadBytes && thread_.joinable() && !transferDone_)
        return t;
    StartTransfer(lock, t);
    return t;
}

std::size_t CHttpFile::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<BYTE*>(buffer);
    std::unique_lock lock(lock_);
    if (!open_) return 0;
    std::size_t delivered = 0;
    bool restarted = false;
    while (delivered < count && !cancelled_.load()) {
        const std::uint64_t heldEnd = bufferStart_ + buffer_.size();
        if (position_ >= bufferStart_ && position_ < heldEnd) {
            const auto from = static_cast<std::size_t>(position_ - bufferStart_);
            const std::size_t take =
                std::min<std::size_t>(count - delivered, buffer_.size() - from);
            std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(from), take, out + delivered);
            delivered += take;
            position_ += take;
            // Only so much stays behind the read point.
            if (position_ - bufferStart_ > kKeepBehindBytes) {
                const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(
                    position_ - bufferStart_ - kKeepBehindBytes, buffer_.size()));
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
                bufferStart_ += drop;
            }
            changed_.notify_all();
            continue;
        }
        if (knownLength_ > 0 && position_ >= knownLength_) break;
        if (transferDone_) {
            // The transfer ended before this point: a dropped connection is asked again once.
            if (transferFailed_ && !restarted && position_ >= bufferStart_) {
                restarted = true;
                StartTransfer(lock, position_);
                continue;
            }
            break;
        }
        changed_.wait_for(lock, kWriterPoll);
    }
    return delivered;
}

bool CHttpFile::WaitForHeader(std::unique_lock<std::mutex>& lock) {
    const auto deadline = std::chrono::steady_clock::now() + kHeaderWait;
    while (!headerDone_ && !transferDone_ && !cancelled_.load()) {
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) break;
    }
    return headerDone_ && !transferFailed_ && (status_ == 200 || status_ == 206);
}

void CHttpFile::StartTransfer(std::unique_lock<std::mutex>& lock, std::uint64_t offset) {
    StopTransfer(lock);
    ++generation_;
    headerDone_ = false;
    transferDone_ = false;
    transferFailed_ = false;
    status_ = 0;
    transferStart_ = offset;
    skip_ = 0;
    headerLength_ = 0;
    buffer_.clear();
    bufferStart_ = offset;
    ++requests_;
    const std::uint64_t generation = generation_;
    thread_ = std::thread([this, offset, generation] { Transfer(offset, generation); });
}

void CHttpFile::StopTransfer(std::unique_lock<std::mutex>& lock) {
    if (!thread_.joinable()) return;
    stopTransfer_ = true;
    changed_.notify_all();
    std::thread running = std::move(thread_);
    lock.unlock();
    running.join();
    lock.lock();
    stopTransfer_ = false;
}

std::size_t CHttpFile::OnHeader(char* data, std::size_t size, std::size_t n, void* self) {
    auto& t = *static_cast<TransferContext*>(self);
    return CHttpFileAccess::Header(t, std::string_view(data, size * n));
}

std::size_t CHttpFile::OnData(char* data, std::size_t size, std::size_t n, void* self) {
    auto& t = *static_cast<TransferContext*>(self);
    return CHttpFileAccess::Data(t, data, size * n);
}

int CHttpFile::OnProgress(void* self, long long, long long, long long, long long) {
    return CHttpFileAccess::Progress(*static_cast<TransferContext*>(self));
}

void CHttpFile::Transfer(std::uint64_t offset, std::uint64_t generation) {
    TransferContext context{this, generation, offset, curl_easy_init(), {}};
    CURLcode result = CURLE_FAILED_INIT;
    if (context.curl) {
        CURL* c = context.curl;
        curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CHttpFile::OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &context);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CHttpFile::OnData);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &context);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CHttpFile::OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &context);
        const std::string range = std::to_string(offset) + "-";
        if (offset > 0) curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
        result = curl_easy_perform(c);
        curl_easy_cleanup(c);
    }
    std::lock_guard lock(lock_);
    if (generation != generation_) return;
    if (!headerDone_) transferFailed_ = true;
    if (result != CURLE_OK) transferFailed_ = true;
    // The whole body came: its end is the size when the server did not say it.
    if (!transferFailed_ && knownLength_ == 0) knownLength_ = bufferStart_ + buffer_.size();
    transferDone_ = true;
    changed_.notify_all();
}

std::size_t CHttpFileAccess::Header(TransferContext& t, std::string_view line) {
    CHttpFile& f = *t.file;
    if (StartsWithNoCase(line, "http/")) {
        t.headers = HeaderState{};  // a new response (after a redirect or 100 Continue)
        return line.size();
    }
    if (StartsWithNoCase(line, "content-length:")) {
        t.headers.contentLength = ContentLengthOf(line);
        return line.size();
    }
    if (StartsWithNoCase(line, "content-range:")) {
        t.headers.rangeTotal = RangeTotalOf(line);
        return line.size();
    }
    if (line != "\r\n" && line != "\n") return line.size();
    long code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return line.size();
    if (code >= 300 && code < 400) return line.size();  // followed by libcurl
    std::lock_guard lock(f.lock_);
    if (t.generation != f.generation_) return 0;
    f.status_ = code;
    if (code == 206) {
        f.transferStart_ = t.offset;
        if (t.headers.rangeTotal && f.knownLength_ == 0) f.knownLength_ = *t.headers.rangeTotal;
    } else if (code == 200) {
        // The whole file from its start: what lies before the wanted offset is dropped.
        f.transferStart_ = 0;
        f.skip_ = t.offset;
        if (t.headers.contentLength) {
            f.headerLength_ = *t.headers.contentLength;
            if (f.knownLength_ == 0) f.knownLength_ = *t.headers.contentLength;
        }
    } else {
        f.transferFailed_ = true;
    }
    f.headerDone_ = true;
    f.changed_.notify_all();
    return f.transferFailed_ ? 0 : line.size();
}

std::size_t CHttpFileAccess::Data(TransferContext& t, const char* data, std::size_t size) {
    CHttpFile& f = *t.file;
    std::unique_lock lock(f.lock_);
    std::size_t used = 0;
    while (used < size) {
        if (t.generation != f.generation_ || f.stopTransfer_ || f.cancelled_.load()) return 0;
        if (!f.headerDone_ || f.transferFailed_) return 0;
        if (f.skip_ > 0) {
            const auto drop =
                static_cast<std::size_t>(std::min<std::uint64_t>(f.skip_, size - used));
            f.skip_ -= drop;
            used += drop;
            continue;
        }
        const std::uint64_t heldEnd = f.bufferStart_ + f.buffer_.size();
        const std::uint64_t ahead = heldEnd > f.position_ ? heldEnd - f.position_ : 0;
        if (ahead >= CHttpFile::kReadAheadBytes) {
            f.changed_.wait_for(lock, kWriterPoll);
            continue;
        }
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::uint64_t>(size - used, CHttpFile::kReadAheadBytes - ahead));
        f.buffer_.insert(f.buffer_.end(), data + used, data + used + take);
        used += take;
        // A skipping reader (a seek shortly ahead) does not need what lies far behind it.
        if (f.position_ > f.bufferStart_ + CHttpFile::kKeepBehindBytes) {
            const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(
                f.position_ - f.bufferStart_ - CHttpFile::kKeepBehindBytes, f.buffer_.size()));
            f.buffer_.erase(f.buffer_.begin(),
                            f.buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
            f.bufferStart_ += drop;
        }
        f.changed_.notify_all();
    }
    return size;
}

int CHttpFileAccess::Progress(TransferContext& t) {
    CHttpFile& f = *t.file;
    if (f.cancelled_.load()) return 1;
    std::lock_guard lock(f.lock_);
    return (t.generation != f.generation_ || f.stopTransfer_) ? 1 : 0;
}
