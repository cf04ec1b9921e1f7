// The course recorder: while its file is open, every sender of a recorded message kind and the
// peer-command dispatch append the message body as one record (see CourseRecordFormat.h).
//
// WriteRecord may be called from any thread at once (window, voice, video and screen threads);
// one lock keeps each record whole and keeps records out of the final LENR rewrite and SCLK.
// Each record goes to the file in a single write at the end of the last whole record, so a
// crash leaves at worst one cut record at the end, which the readers treat as the end of the
// file; a record the system could not write whole is cut off again at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "base/BaseTypes.h"
#include "base/Clock.h"
#include "recording/CCourseFile.h"

class CCourseRecorder : public CCourseFile {
  public:
    explicit CCourseRecorder(MsClock clock = RealClock());
    ~CCourseRecorder() override;

    // Clears paused and the byte count, creates (or replaces) the file and writes the LENR
    // record. FALSE when the file cannot be created; the recorder then stays closed.
    BOOL Start(const std::filesystem::path& path);
    // Writes SCLK, rewrites LENR with the duration and closes; on a closed recorder it only
    // clears paused.
    void Stop();
    // Appends one record stamped with the time since Start; dropped while closed or paused.
    void WriteRecord(DWORD type, const void* data, DWORD length);
    void SetPaused(BOOL paused) { paused_.store(paused != FALSE); }
    BOOL IsPaused() const { return paused_.load() ? TRUE : FALSE; }
    // Bytes written so far: data length + 16 per record, the rewritten LENR included.
    std::uint64_t ByteCount() const { return byteCount_.load(); }

  private:
    void WriteLocked(DWORD type, const void* data, DWORD length, bool atStart);

    MsClock clock_;
    // Re-entrant: a writer may be called back from inside a locked section.
    std::recursive_mutex lock_;
    DWORD startTime_ = 0;
    // Where the next record goes: the end of the last whole record.
    std::uint64_t end_ = 0;
    std::atomic<std::uint64_t> byteCount_{0};
    std::atomic<bool> paused_{false};
};
