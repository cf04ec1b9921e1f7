#include "recording/CCourseRecorder.h"

#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "recording/CourseRecordFormat.h"

CCourseRecorder::CCourseRecorder(MsClock clock) : clock_(clock ? std::move(clock) : RealClock()) {}

CCourseRecorder::~CCourseRecorder() {
    Stop();
}

BOOL CCourseRecorder::Start(const std::filesystem::path& path) {
    std::lock_guard lock(lock_);
    Stop();  // a running recording is finished properly first
    byteCount_.store(0);
    {
        std::lock_guard state(fileStateLock_);
        path_ = path;
        if (!file_.Open(path, CRawFile::kGenericWrite)) return FALSE;
    }
    startTime_ = clock_();
    end_ = 0;
    const BYTE zero[4] = {};
    WriteLocked(course::kTagLENR, zero, sizeof zero, true);
    return TRUE;
}

void CCourseRecorder::Stop() {
    std::lock_guard lock(lock_);
    paused_.store(false);
    if (!file_.IsOpen()) return;
    const BYTE zero[4] = {};
    WriteLocked(course::kTagSCLK, zero, sizeof zero, false);
    BYTE duration[4];
    PutU32(duration, clock_() - startTime_);
    WriteLocked(course::kTagLENR, duration, sizeof duration, true);
    std::lock_guard state(fileStateLock_);
    file_.Close();
}

void CCourseRecorder::WriteRecord(DWORD type, const void* data, DWORD length) {
    if (paused_.load()) return;
    if (!data && length > 0) return;
    std::lock_guard lock(lock_);
    if (!file_.IsOpen()) return;
    WriteLocked(type, data, length, false);
}

void CCourseRecorder::WriteLocked(DWORD type, const void* data, DWORD length, bool atStart) {
    if (length > course::kMaxRecordDataBytes) return;  // no reader would take it
    std::vector<BYTE> record(course::kRecordHeaderSize + length);
    course::PutRecordHeader(record.data(), {clock_() - startTime_, type, length});
    if (length > 0) std::memcpy(record.data() + course::kRecordHeaderSize, data, length);
    const std::uint64_t at = atStart ? 0 : end_;
    const std::size_t written = file_.WriteAt(at, record.data(), record.size());
    if (written != record.size()) {
        // Keep the file readable: a record that did not go out whole is cut off again. The LENR
        // rewrite overwrites bytes in place and never moves the end.
        if (!atStart) file_.Truncate(end_);
        return;
    }
    if (!atStart || end_ == 0) end_ = at + record.size();
    byteCount_.fetch_add(record.size());
}
