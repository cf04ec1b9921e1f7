// Course recording files: any bytes are read record by record to a clean end or a stated
// damage, every record read lies inside the file and comes back byte for byte, and the
// marker search stays within the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recording/CRawFile.h"
#include "recording/CourseFileReader.h"
#include "recording/CourseRecordFormat.h"

using namespace course;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<BYTE> bytes(data, data + size);
    (void)LocateFirstRecord(bytes);

    CMemoryFile file(bytes);
    const FileCheck check = CheckCourseFile(file);
    if (check.endOffset > size) std::abort();
    if ((check.ending == ReadStatus::kEnd) != check.error.empty()) std::abort();

    // Read from the start, skipping damage the way a player resumes after it.
    file.Seek(0, CRawFile::kBegin);
    CourseFileReader reader(file);
    Record record;
    for (int steps = 0; steps < 100000; ++steps) {
        const std::uint64_t before = file.GetPosition();
        const ReadStatus status = reader.Next(record);
        if (status == ReadStatus::kRecord) {
            const std::vector<BYTE> again =
                BuildRecord(record.header.time, record.header.type, record.data);
            if (record.offset + again.size() > size) std::abort();
            if (std::memcmp(again.data(), data + record.offset, again.size()) != 0) std::abort();
            (void)TagToTrack(record.header.type);
            (void)ChannelCode(record.header.type);
            continue;
        }
        if (IsEndOfFile(status)) break;
        // Damage: look for the next record from a byte further on.
        if (!reader.SeekToMarker(before + 1)) break;
        if (file.GetPosition() <= before) std::abort();
    }

    // Jumps to positions taken from the data itself.
    if (size >= 8) {
        std::uint32_t at = 0;
        std::memcpy(&at, data + size - 4, 4);
        if (reader.SeekToMarker(at % (size + 8))) {
            if (file.GetPosition() + 4 > size) std::abort();
            RecordHeader header;
            if (reader.PeekHeader(header) == ReadStatus::kNoMarker) std::abort();
        }
    }
    return 0;
}
