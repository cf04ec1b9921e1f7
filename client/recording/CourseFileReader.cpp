#include "recording/CourseFileReader.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"

namespace course {

ReadStatus CourseFileReader::ReadHeader(RecordHeader& out, std::size_t& bytesRead) {
    BYTE bytes[kRecordHeaderSize];
    bytesRead = file_.Read(bytes, 4);
    if (bytesRead == 0) return ReadStatus::kEnd;
    if (bytesRead == 4 && GetU32(bytes) != kMarker) return ReadStatus::kNoMarker;
    if (bytesRead < 4) {
        // A few bytes before the end: a cut marker when they begin one, else damage.
        return std::memcmp(bytes, "KVRM", bytesRead) == 0 ? ReadStatus::kCutHeader
                                                          : ReadStatus::kNoMarker;
    }
    bytesRead += file_.Read(bytes + 4, kRecordHeaderSize - 4);
    if (bytesRead < kRecordHeaderSize) return ReadStatus::kCutHeader;
    out = *ParseRecordHeader(bytes);
    return ReadStatus::kRecord;
}

ReadStatus CourseFileReader::Next(Record& out) {
    const std::uint64_t offset = file_.GetPosition();
    RecordHeader header;
    std::size_t got = 0;
    const ReadStatus status = ReadHeader(header, got);
    out.offset = offset;
    if (status != ReadStatus::kRecord) return status;
    out.header = header;
    const std::uint64_t length = file_.GetLength();
    const std::uint64_t dataStart = offset + kRecordHeaderSize;
    if (dataStart > length || header.length > length - dataStart) return ReadStatus::kCutData;
    if (header.length > kMaxRecordDataBytes) return ReadStatus::kTooLarge;
    out.data.resize(header.length);
    if (file_.Read(out.data.data(), header.length) != header.length) {
        out.data.clear();
        return ReadStatus::kCutData;  // the file shrank under us
    }
    return ReadStatus::kRecord;
}

ReadStatus CourseFileReader::PeekHeader(RecordHeader& out) {
    const std::uint64_t at = file_.GetPosition();
    std::size_t got = 0;
    const ReadStatus status = ReadHeader(out, got);
    file_.Seek(static_cast<std::int64_t>(at), CRawFile::kBegin);
    return status;
}

bool CourseFileReader::SeekToMarker(std::uint64_t position, std::uint32_t maxTries) {
    constexpr std::size_t kChunk = 64 * 1024;
    const std::uint64_t length = file_.GetLength();
    std::uint64_t at = std::min(position, length);
    std::uint64_t tried = 0;
    std::vector<BYTE> buffer(kChunk);
    while (tried < maxTries) {
        file_.Seek(static_cast<std::int64_t>(at), CRawFile::kBegin);
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(kChunk, static_cast<std::uint64_t>(maxTries) - tried + 3));
        const std::size_t got = file_.Read(buffer.data(), want);
        if (got < 4) break;
        const std::size_t positions =
            static_cast<std::size_t>(std::min<std::uint64_t>(got - 3, maxTries - tried));
        for (std::size_t i = 0; i < positions; ++i) {
            if (GetU32(buffer.data() + i) == kMarker) {
                file_.Seek(static_cast<std::int64_t>(at + i), CRawFile::kBegin);
                return true;
            }
        }
        at += positions;
        tried += positions;
    }
    file_.Seek(static_cast<std::int64_t>(at), CRawFile::kBegin);
    return false;
}

std::string DescribeStatus(ReadStatus status, std::uint64_t offset, DWORD length) {
    const std::string at = std::to_string(offset);
    switch (status) {
        case ReadStatus::kRecord:
        case ReadStatus::kEnd:
            return {};
        case ReadStatus::kCutHeader:
            return "The course file ends inside the record header at byte " + at + ".";
        case ReadStatus::kCutData:
            return "The record at byte " + at + " (" + std::to_string(length) +
                   " bytes) runs past the end of the course file.";
        case ReadStatus::kNoMarker:
            return "No course record starts at byte " + at + ": the file is damaged there.";
        case ReadStatus::kTooLarge:
            return "The record at byte " + at + " claims " + std::to_string(length) +
                   " bytes, more than any course record holds.";
    }
    return {};
}

FileCheck CheckCourseFile(CRawFile& file) {
    FileCheck check;
    file.Seek(0, CRawFile::kBegin);
    CourseFileReader reader(file);
    Record record;
    for (;;) {
        const ReadStatus status = reader.Next(record);
        if (status != ReadStatus::kRecord) {
            check.ending = status;
            check.endOffset = record.offset;
            check.error = DescribeStatus(status, record.offset, record.header.length);
            break;
        }
        if (check.records == 0 && record.header.type == kTagLENR) {
            check.startsWithLength = true;
            if (record.data.size() >= 4) check.duration = GetU32(record.data.data());
        }
        if (record.header.type == kTagSCLK) check.stoppedRegularly = true;
        ++check.records;
        ++check.recordsByType[record.header.type];
        check.lastTime = record.header.time;
    }
    return check;
}

}  // namespace course
