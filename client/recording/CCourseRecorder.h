// The course recorder: while its file is open, every sender of a recorded message kind and the
// peer-command dispatch append the message body as one record (see CourseRecordFormat.h).
//
// WriteRecord may be called from any thread at once (window, voice, video and screen threads).
// It stamps the record and copies it, whole, onto one queue; a single writer thread takes what
// has gathered and writes it at the end of the last whole record in one large write. File
// order is queue order, so each thread's records keep their order and the time stamps never
// go back. A crash leaves at worst one cut record at the end, which the readers treat as the
// end of the file.
//
// Every write is checked. When one fails or comes up short (disk full, file-size limit, I/O
// error) the recording stops: the records that reached the file whole stay, a cut one is
// removed, SCLK and the final LENR are written when they still fit, the file is closed, and
// the write-failed handler runs once. A recording that kept nothing beyond its LENR record is
// removed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "base/Clock.h"
#include "recording/CCourseFile.h"

class CCourseRecorder : public CCourseFile {
  public:
    // How a block reaches the file: bytes written at offset (short on error). Tests put a
    // failing disk here; the default writes through CRawFile::WriteAt.
    using WriteFunction = std::function<std::size_t(CRawFile& file, std::uint64_t offset,
                                                    const BYTE* data, std::size_t count)>;
    // Why the last Start failed or the recording stopped by itself.
    enum class Fault { kNone, kCannotCreate, kCannotWrite };

    // A writer that finds more than this queued waits for the writer thread (a disk slower
    // than the lesson must not fill the memory).
    static constexpr std::size_t kMaxQueuedBytes = 16u << 20;
    // Records are queued in chunks of this size (a larger record gets one of its own), each
    // written with one call; emptied chunks are kept for reuse while the recording runs.
    static constexpr std::size_t kChunkBytes = 4u << 20;
    // Enough for a full queue, the chunk being filled and the one being written, so a busy
    // recording never takes fresh memory (and its page faults) for a chunk.
    static constexpr std::size_t kSpareChunks = kMaxQueuedBytes / kChunkBytes + 2;

    explicit CCourseRecorder(MsClock clock = RealClock());
    ~CCourseRecorder() override;

    // Before Start: the write seam and what runs (once per recording, on the writer thread or
    // on the thread calling Stop) when the file cannot be written. The handler must not call
    // back into the recorder; it hands the news to its own thread.
    void SetWriteFunction(WriteFunction write);
    void SetWriteFailedHandler(std::function<void()> handler);

    // Clears paused and the byte count, creates (or replaces) the file and writes the LENR
    // record. FALSE when the file cannot be created or its first record cannot be written (see
    // LastFault); the recorder then stays closed and leaves no file behind.
    BOOL Start(const std::filesystem::path& path);
    // Writes what is queued and SCLK, rewrites LENR with the duration and closes; on a closed
    // recorder it only clears paused.
    void Stop();
    // Returns when everything queued before the call is in the file (or the recording ended).
    void Flush();
    // Appends one record stamped with the time since Start; dropped while closed or paused.
    void WriteRecord(DWORD type, const void* data, DWORD length);
    void SetPaused(BOOL paused) { paused_.store(paused != FALSE); }
    BOOL IsPaused() const { return paused_.load() ? TRUE : FALSE; }
    // Bytes written so far: data length + 16 per record, the rewritten LENR included.
    std::uint64_t ByteCount() const { return byteCount_.load(); }
    Fault LastFault() const { return fault_.load(); }

  private:
    void StopLocked();
    void WriterLoop();
    struct Chunk {
        std::unique_ptr<BYTE[]> bytes;
        std::size_t capacity = 0;
        std::size_t used = 0;
        // Writers still copying record data into their reserved place.
        std::atomic<int> copying{0};
    };
    // Reserves the place of one record at the end of the queue and stamps its header (queue
    // lock held); returns where its data goes, in chunk.
    BYTE* ReserveLocked(DWORD time, DWORD type, DWORD length, Chunk*& chunk);
    static void WaitForCopies(const Chunk& chunk);
    // Writes one chunk at end_; false after a failure (which it has handled).
    bool WriteChunk(const Chunk& chunk);
    // After a failed write: keeps the whole records, ends and closes the file, tells the owner.
    void EndAfterFailure(DWORD duration);
    // The LENR rewrite at offset 0; false when it could not be written.
    bool RewriteLength(DWORD duration);
    DWORD Elapsed() const { return clock_() - startTime_; }
    void CloseFile();

    MsClock clock_;
    WriteFunction write_;
    std::function<void()> writeFailed_;
    // Serialises Start and Stop.
    std::mutex controlLock_;
    DWORD startTime_ = 0;

    // The queue between the writers and the writer thread.
    std::mutex queueLock_;
    std::condition_variable queueReady_;
    std::condition_variable queueRoom_;
    std::condition_variable queueDone_;
    std::deque<std::unique_ptr<Chunk>> full_;  // in file order, before current_
    std::unique_ptr<Chunk> current_;
    std::vector<std::unique_ptr<Chunk>> spare_;
    std::size_t queuedBytes_ = 0;
    // Bytes queued and bytes the writer thread has dealt with, since Start.
    std::uint64_t queuedTotal_ = 0;
    std::uint64_t doneTotal_ = 0;
    bool accepting_ = false;
    bool stopping_ = false;
    std::thread writer_;

    // Writer thread (or Stop after joining it): where the next record goes, the end of the
    // last whole record.
    std::uint64_t end_ = 0;
    bool failed_ = false;
    std::atomic<std::uint64_t> byteCount_{0};
    std::atomic<bool> paused_{false};
    std::atomic<Fault> fault_{Fault::kNone};
};
