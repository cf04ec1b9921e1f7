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

bool IsKnownRecordType(DWORD type) {
    return type == kTagLENR || type == kTagSCLK || TagToTrack(type) >= 0;
}

bool CourseFileReader::IsRecordAt(std::uint64_t offset, const BYTE* header) {
    const std::uint64_t length = file_.GetLength();
    if (GetU32(header) != kMarker || !IsKnownRecordType(GetU32(header + 8))) return false;
    const DWORD dataLength = GetU32(header + 12);
    if (dataLength > kMaxRecordDataBytes) return false;
    if (offset > length || length - offset < kRecordHeaderSize + std::uint64_t{dataLength})
        return false;
    const std::uint64_t next = offset + kRecordHeaderSize + dataLength;
    if (next == length) return true;
    // The next record's marker and type; a cut header at the very end still counts.
    BYTE following[12] = {};
    file_.Seek(static_cast<std::int64_t>(next), CRawFile::kBegin);
    const std::size_t got = file_.Read(following, sizeof following);
    if (got < 4) return std::memcmp(following, "KVRM", got) == 0;
    if (GetU32(following) != kMarker) return false;
    return got < sizeof following || IsKnownRecordType(GetU32(following + 8));
}

bool CourseFileReader::SeekToMarker(std::uint64_t position) {
    // Large blocks: a search may run through megabytes of video or screen data.
    constexpr std::size_t kBlock = 1u << 20;
    const std::uint64_t length = file_.GetLength();
    std::uint64_t at = std::min(position, length);
    // No larger than what is left of the file: a player resuming after each of many damaged
    // records near the end would otherwise clear a megabyte every time.
    std::vector<BYTE> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock + kRecordHeaderSize, length - at)));
    while (at < length) {
        file_.Seek(static_cast<std::int64_t>(at), CRawFile::kBegin);
        const std::size_t got = file_.Read(buffer.data(), buffer.size());
        if (got < 4) break;
        // Markers starting in this block; the header bytes past it come with the block.
        const std::size_t starts = std::min(got - 3, kBlock);
        const BYTE* base = buffer.data();
        std::size_t i = 0;
        while (i < starts) {
            const void* hit = std::memchr(base + i, 'K', starts - i);
            if (!hit) break;
            i = static_cast<std::size_t>(static_cast<const BYTE*>(hit) - base);
            if (GetU32(base + i) == kMarker) {
                BYTE header[kRecordHeaderSize] = {};
                const std::size_t have = std::min(got - i, kRecordHeaderSize);
                std::memcpy(header, base + i, have);
                if (have == kRecordHeaderSize && IsRecordAt(at + i, header)) {
                    file_.Seek(static_cast<std::int64_t>(at + i), CRawFile::kBegin);
                    return true;
                }
            }
            ++i;
        }
        if (at + got >= length) break;  // the end of the file
        at += starts;
    }
    file_.Seek(static_cast<std::int64_t>(length), CRawFile::kBegin);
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
