// Reading course recording files record by record, with every length checked against the
// file: a cut or damaged file yields a status that says so, never a read past the data or an
// allocation the file cannot back. Used by the recording player here and by the course player
// program (over its buffered file, which derives from CRawFile).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "recording/CRawFile.h"
#include "recording/CourseRecordFormat.h"

namespace course {

enum class ReadStatus {
    kRecord,     // a whole record was read
    kEnd,        // the file ends exactly here
    kCutHeader,  // the file ends inside a record header
    kCutData,    // the record's length runs past the end of the file
    kNoMarker,   // the bytes here are not a record marker
    kTooLarge,   // the record's length is beyond any record the program writes
};

// The end of the file, whole or cut: a player ends playback here. The others are damage in
// the middle of a file: a player pauses there.
inline bool IsEndOfFile(ReadStatus status) {
    return status == ReadStatus::kEnd || status == ReadStatus::kCutHeader ||
           status == ReadStatus::kCutData;
}

struct Record {
    std::uint64_t offset = 0;  // of the marker
    RecordHeader header;
    std::vector<BYTE> data;
};

// Whether type is one the recorder writes (a record worth playing or its frame).
bool IsKnownRecordType(DWORD type);

class CourseFileReader {
  public:
    // Reads file from its current position; the file's length is the one Open recorded.
    explicit CourseFileReader(CRawFile& file) : file_(file) {}

    // The record at the current position. On kRecord the file stands after it. On kNoMarker
    // it stands 4 bytes further (a later read tries the next 4 bytes); on kTooLarge after the
    // header; on the end statuses where the read stopped.
    ReadStatus Next(Record& out);
    // The header of the record at the current position, without moving.
    ReadStatus PeekHeader(RecordHeader& out);
    // Moves to the first record at or after position (clamped to the file). "KVRM" bytes count
    // as a record only when the type is a known one, the length fits the file, and the end of
    // the file or another such marker follows it, so the marker bytes inside a record's data
    // (a chat line, a picture) are passed over. Searches to the end of the file, reading large
    // blocks. True when found, the file then standing at it; otherwise false, standing at the
    // end.
    bool SeekToMarker(std::uint64_t position);

    CRawFile& File() { return file_; }

  private:
    // Header at the current position: the status and, with kRecord, the header; the file
    // stands after the bytes read.
    ReadStatus ReadHeader(RecordHeader& out, std::size_t& bytesRead);
    // Whether a record starting at offset passes the checks of SeekToMarker; header holds the
    // first kRecordHeaderSize bytes there.
    bool IsRecordAt(std::uint64_t offset, const BYTE* header);

    CRawFile& file_;
};

// A sentence for the user about a status at a file offset ("" for kRecord).
std::string DescribeStatus(ReadStatus status, std::uint64_t offset, DWORD length = 0);

// A whole file read through once: what it holds and where (if anywhere) it is damaged.
struct FileCheck {
    std::uint64_t records = 0;
    std::map<DWORD, std::uint64_t> recordsByType;
    bool startsWithLength = false;  // the first record is LENR
    DWORD duration = 0;             // its value
    bool stoppedRegularly = false;  // an SCLK record was found
    DWORD lastTime = 0;             // time of the last whole record
    ReadStatus ending = ReadStatus::kEnd;
    std::uint64_t endOffset = 0;  // where reading stopped
    std::string error;            // empty when the file ends cleanly
};
FileCheck CheckCourseFile(CRawFile& file);

}  // namespace course
