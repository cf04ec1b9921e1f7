#include "recording/CCourseRecorder.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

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
    // The chunks a busy recording cycles through, made and touched now rather than in the
    // middle of the lesson, where fresh memory costs the writers a page fault per page.
    std::vector<std::unique_ptr<Chunk>> made;
    {
        std::lock_guard queue(queueLock_);
        made.resize(kSpareChunks - std::min(kSpareChunks, spare_.size()));
    }
    for (auto& chunk : made) {
        chunk = std::make_unique<Chunk>();
        chunk->capacity = kChunkBytes;
        chunk->bytes.reset(new BYTE[kChunkBytes]);
        std::memset(chunk->bytes.get(), 0, kChunkBytes);
    }
    {
        std::lock_guard queue(queueLock_);
        for (auto& chunk : made)
            spare_.push_back(std::move(chunk));
        full_.clear();
        current_.reset();
        queuedBytes_ = 0;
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
            Chunk* chunk = nullptr;
            BYTE* value = ReserveLocked(duration, course::kTagSCLK, 4, chunk);
            PutU32(value, 0);
        }
        accepting_ = false;
        stopping_ = true;
    }
    queueReady_.notify_all();
    queueRoom_.notify_all();
    writer_.join();  // it writes everything queued, SCLK last
    {
        // Between recordings the program keeps one chunk, not what a burst needed.
        std::lock_guard queue(queueLock_);
        if (spare_.size() > 1) spare_.resize(1);
    }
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
    Chunk* chunk = nullptr;
    BYTE* at = nullptr;
    bool wake = false;
    {
        std::unique_lock queue(queueLock_);
        if (!accepting_) return;
        queueRoom_.wait(queue, [&] { return queuedBytes_ < kMaxQueuedBytes || !accepting_; });
        if (!accepting_) return;
        wake = queuedBytes_ == 0;  // the writer sleeps only on an empty queue
        at = ReserveLocked(Elapsed(), type, length, chunk);
        chunk->copying.fetch_add(1, std::memory_order_relaxed);
    }
    if (wake) queueReady_.notify_one();
    // The data is copied outside the lock: writers on other threads only wait for the place.
    if (length > 0) std::memcpy(at, data, length);
    chunk->copying.fetch_sub(1, std::memory_order_release);
}

BYTE* CCourseRecorder::ReserveLocked(DWORD time, DWORD type, DWORD length, Chunk*& chunk) {
    const std::size_t size = course::kRecordHeaderSize + length;
    if (!current_ || current_->capacity - current_->used < size) {
        // A record never spans two chunks: each one holds whole records.
        if (current_ && current_->used > 0) full_.push_back(std::move(current_));
        if (size <= kChunkBytes && !spare_.empty()) {
            current_ = std::move(spare_.back());
            spare_.pop_back();
        } else {
            current_ = std::make_unique<Chunk>();
            current_->capacity = std::max(size, kChunkBytes);
            current_->bytes.reset(new BYTE[current_->capacity]);
        }
        current_->used = 0;
    }
    BYTE* at = current_->bytes.get() + current_->used;
    course::PutRecordHeader(at, {time, type, length});
    current_->used += size;
    queuedBytes_ += size;
    queuedTotal_ += size;
    byteCount_.fetch_add(size);
    chunk = current_.get();
    return at + course::kRecordHeaderSize;
}

void CCourseRecorder::WaitForCopies(const Chunk& chunk) {
    while (chunk.copying.load(std::memory_order_acquire) > 0)
        std::this_thread::yield();
}

void CCourseRecorder::WriterLoop() {
    std::vector<std::unique_ptr<Chunk>> batch;
    for (;;) {
        {
            std::unique_lock queue(queueLock_);
            queueReady_.wait(queue, [&] { return queuedBytes_ > 0 || stopping_; });
            if (queuedBytes_ == 0) return;  // stopping, everything written
            // The oldest full chunk, or what gathered in the one being filled: taken one at a
            // time, so the writers find room again at once and never wait for a whole queue.
            if (!full_.empty()) {
                batch.push_back(std::move(full_.front()));
                full_.pop_front();
            } else {
                batch.push_back(std::move(current_));
            }
            queuedBytes_ -= batch.back()->used;
        }
        queueRoom_.notify_all();
        std::uint64_t bytes = 0;
        bool ok = true;
        for (const auto& chunk : batch) {
            WaitForCopies(*chunk);
            if (!(ok = WriteChunk(*chunk))) break;
            bytes += chunk->used;
        }
        {
            std::lock_guard queue(queueLock_);
            // After a failure what was still queued is dropped: dealt with as well.
            doneTotal_ = ok ? doneTotal_ + bytes : queuedTotal_;
            for (auto& chunk : batch) {
                WaitForCopies(*chunk);  // after a failure, the ones not written
                if (chunk->capacity == kChunkBytes && spare_.size() < kSpareChunks)
                    spare_.push_back(std::move(chunk));
            }
        }
        batch.clear();
        queueDone_.notify_all();
        if (!ok) return;
    }
}

bool CCourseRecorder::WriteChunk(const Chunk& chunk) {
    const BYTE* data = chunk.bytes.get();
    const std::size_t written = write_(file_, end_, data, chunk.used);
    if (written == chunk.used) {
        end_ += written;
        return true;
    }
    // Keep the records that reached the file whole; the one cut by the failure goes.
    std::size_t whole = 0;
    while (whole + course::kRecordHeaderSize <= written) {
        const std::size_t size = course::kRecordHeaderSize + GetU32(data + whole + 12);
        if (size > written - whole) break;
        whole += size;
    }
    end_ += whole;
    EndAfterFailure(Elapsed());
    return false;
}

void CCourseRecorder::EndAfterFailure(DWORD duration) {
    std::vector<std::unique_ptr<Chunk>> dropped;
    {
        std::lock_guard queue(queueLock_);
        accepting_ = false;
        for (auto& chunk : full_)
            dropped.push_back(std::move(chunk));
        full_.clear();
        if (current_) dropped.push_back(std::move(current_));
        queuedBytes_ = 0;
    }
    for (const auto& chunk : dropped)
        WaitForCopies(*chunk);  // a writer may still be copying into one
    dropped.clear();
    queueRoom_.notify_all();
    queueDone_.notify_all();
    failed_ = true;
    fault_.store(Fault::kCannotWrite);
    file_.Truncate(end_);
    byteCount_.store(end_);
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
