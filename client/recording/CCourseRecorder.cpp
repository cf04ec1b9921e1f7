#include "recording/CCourseRecorder.h"

#include <cstring>
#include <system_error>

#include "base/ByteOrder.h"
#include "recording/CourseRecordFormat.h"

namespace {

constexpr std::size_t kLengthRecordBytes = course::kRecordHeaderSize + 4;

// LENR or SCLK: a header and one u32.
void PutShortRecord(BYTE out[kLengthRecordBytes], DWORD time, DWORD type, DWORD value) {
    course::PutRecordHeader(out, {time, type, 4});
    PutU32(out + course::kRecordHeaderSize, value);
}

}  // namespace

CCourseRecorder::CCourseRecorder(MsClock clock)
    : clock_(clock ? std::move(clock) : RealClock()),
      write_([](CRawFile& file, std::uint64_t offset, const BYTE* data, std::size_t count) {
          return file.WriteAt(offset, data, count);
      }) {}

CCourseRecorder::~CCourseRecorder() {
    Stop();
}

void CCourseRecorder::SetWriteFunction(WriteFunction write) {
    std::lock_guard control(controlLock_);
    if (write) write_ = std::move(write);
}

void CCourseRecorder::SetWriteFailedHandler(std::function<void()> handler) {
    std::lock_guard control(controlLock_);
    writeFailed_ = std::move(handler);
}

BOOL CCourseRecorder::Start(const std::filesystem::path& path) {
    std::lock_guard control(controlLock_);
    StopLocked();  // a running recording is finished properly first
    byteCount_.store(0);
    failed_ = false;
    fault_.store(Fault::kNone);
    {
        std::lock_guard state(fileStateLock_);
        path_ = path;
        if (!file_.Open(path, CRawFile::kGenericWrite)) {
            fault_.store(Fault::kCannotCreate);
            return FALSE;
        }
    }
    startTime_ = clock_();
    BYTE length[kLengthRecordBytes];
    PutShortRecord(length, Elapsed(), course::kTagLENR, 0);
    if (write_(file_, 0, length, sizeof length) != sizeof length) {
        // Not even the first record fits: no recording, and no empty file left behind.
        CloseFile();
        std::error_code ec;
        std::filesystem::remove(path, ec);
        fault_.store(Fault::kCannotWrite);
        return FALSE;
    }
    end_ = sizeof length;
    byteCount_.store(sizeof length);
    {
        std::lock_guard queue(queueLock_);
        queue_.clear();
        queue_.reserve(kBlockReserveBytes);
        queuedTotal_ = 0;
        doneTotal_ = 0;
        accepting_ = true;
        stopping_ = false;
    }
    writer_ = std::thread([this] { WriterLoop(); });
    return TRUE;
}

void CCourseRecorder::Stop() {
    std::lock_guard control(controlLock_);
    StopLocked();
}

void CCourseRecorder::StopLocked() {
    paused_.store(false);
    if (!writer_.joinable()) return;
    DWORD duration = 0;
    {
        std::lock_guard queue(queueLock_);
        duration = Elapsed();
        if (accepting_) {
            const BYTE zero[4] = {};
            QueueLocked(duration, course::kTagSCLK, zero, sizeof zero);
        }
        accepting_ = false;
        stopping_ = true;
    }
    queueReady_.notify_all();
    queueRoom_.notify_all();
    writer_.join();       // it writes everything queued, SCLK last
    if (failed_) return;  // the writer ended the file already
    if (!RewriteLength(duration)) {
        failed_ = true;
        fault_.store(Fault::kCannotWrite);
        CloseFile();
        if (writeFailed_) writeFailed_();
        return;
    }
    CloseFile();
}

void CCourseRecorder::Flush() {
    std::unique_lock queue(queueLock_);
    const std::uint64_t target = queuedTotal_;
    queueDone_.wait(queue, [&] { return doneTotal_ >= target; });
}

void CCourseRecorder::WriteRecord(DWORD type, const void* data, DWORD length) {
    if (paused_.load()) return;
    if (!data && length > 0) return;
    if (length > course::kMaxRecordDataBytes) return;  // no reader would take it
    std::unique_lock queue(queueLock_);
    if (!accepting_) return;
    queueRoom_.wait(queue, [&] { return queue_.size() < kMaxQueuedBytes || !accepting_; });
    if (!accepting_) return;
    const bool wake = queue_.empty();  // the writer sleeps only on an empty queue
    QueueLocked(Elapsed(), type, data, length);
    if (wake) queueReady_.notify_one();
}

void CCourseRecorder::QueueLocked(DWORD time, DWORD type, const void* data, DWORD length) {
    const std::size_t at = queue_.size();
    queue_.resize(at + course::kRecordHeaderSize + length);
    course::PutRecordHeader(queue_.data() + at, {time, type, length});
    if (length > 0) std::memcpy(queue_.data() + at + course::kRecordHeaderSize, data, length);
    queuedTotal_ += course::kRecordHeaderSize + length;
    byteCount_.fetch_add(course::kRecordHeaderSize + length);
}

void CCourseRecorder::WriterLoop() {
    std::vector<BYTE> block;
    block.reserve(kBlockReserveBytes);
    for (;;) {
        {
            std::unique_lock queue(queueLock_);
            queueReady_.wait(queue, [&] { return !queue_.empty() || stopping_; });
            if (queue_.empty()) return;  // stopping, everything written
            block.swap(queue_);          // the writers go on filling the other buffer
        }
        queueRoom_.notify_all();
        const bool ok = WriteBlock(block);
        {
            std::lock_guard queue(queueLock_);
            // After a failure what was still queued is dropped: dealt with as well.
            doneTotal_ = ok ? doneTotal_ + block.size() : queuedTotal_;
        }
        queueDone_.notify_all();
        if (!ok) return;
        block.clear();
    }
}

bool CCourseRecorder::WriteBlock(const std::vector<BYTE>& block) {
    const std::size_t written = write_(file_, end_, block.data(), block.size());
    if (written == block.size()) {
        end_ += written;
        return true;
    }
    // Keep the records that reached the file whole; the one cut by the failure goes.
    std::size_t whole = 0;
    while (whole + course::kRecordHeaderSize <= written) {
        const std::size_t size = course::kRecordHeaderSize + GetU32(block.data() + whole + 12);
        if (size > written - whole) break;
        whole += size;
    }
    end_ += whole;
    byteCount_.fetch_sub(block.size() - whole);
    EndAfterFailure(Elapsed());
    return false;
}

void CCourseRecorder::EndAfterFailure(DWORD duration) {
    {
        std::lock_guard queue(queueLock_);
        accepting_ = false;
        byteCount_.fetch_sub(queue_.size());
        queue_.clear();
    }
    queueRoom_.notify_all();
    queueDone_.notify_all();
    failed_ = true;
    fault_.store(Fault::kCannotWrite);
    file_.Truncate(end_);
    if (end_ <= kLengthRecordBytes) {
        // Nothing beyond LENR was kept: no recording to keep.
        const std::filesystem::path path = Path();
        CloseFile();
        std::error_code ec;
        std::filesystem::remove(path, ec);
    } else {
        BYTE clock[kLengthRecordBytes];
        PutShortRecord(clock, duration, course::kTagSCLK, 0);
        if (write_(file_, end_, clock, sizeof clock) == sizeof clock) {
            end_ += sizeof clock;
            byteCount_.fetch_add(sizeof clock);
        } else {
            file_.Truncate(end_);
        }
        RewriteLength(duration);
        CloseFile();
    }
    if (writeFailed_) writeFailed_();
}

bool CCourseRecorder::RewriteLength(DWORD duration) {
    // In place over the first record: the file keeps its length.
    BYTE length[kLengthRecordBytes];
    PutShortRecord(length, duration, course::kTagLENR, duration);
    if (write_(file_, 0, length, sizeof length) != sizeof length) return false;
    byteCount_.fetch_add(sizeof length);
    return true;
}

void CCourseRecorder::CloseFile() {
    std::lock_guard state(fileStateLock_);
    file_.Close();
}
