#include "protocol/ClassroomRecord.h"

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"

bool ReadClassroomRecord(ByteReader& reader, CLASSROOM_RECORD* record) {
    if (record == nullptr || !reader.Has(kClassroomRecordWireSize)) {
        reader.MarkBad();
        return false;
    }
    CLASSROOM_RECORD r = *record;
    r.id = reader.ReadU32();
    reader.ReadFixedText(kClassroomTextSize, r.name, sizeof r.name);
    r.teacherId = reader.ReadU32();
    reader.ReadFixedText(kClassroomTextSize, r.secondText, sizeof r.secondText);
    r.teacherOnline = reader.ReadU8();
    r.membersOnline = reader.ReadU32();
    r.capacity = reader.ReadU32();
    r.extra = reader.ReadU32();
    if (!reader.Ok()) return false;
    *record = r;
    return true;
}

bool ReadClassroomRecord(const BYTE* buf, int len, int* pos, CLASSROOM_RECORD* record) {
    if (buf == nullptr || pos == nullptr || len < 0 || *pos < 0 || *pos > len) return false;
    ByteReader reader(buf, static_cast<std::size_t>(len));
    reader.Skip(static_cast<std::size_t>(*pos));
    if (!ReadClassroomRecord(reader, record)) return false;
    *pos = static_cast<int>(reader.Position());
    return true;
}

void WriteClassroomRecord(ByteWriter& writer, const CLASSROOM_RECORD& record) {
    writer.WriteU32(record.id);
    writer.WriteFixedText(FixedTextView(record.name), kClassroomTextSize);
    writer.WriteU32(record.teacherId);
    writer.WriteFixedText(FixedTextView(record.secondText), kClassroomTextSize);
    writer.WriteU8(static_cast<BYTE>(record.teacherOnline));
    writer.WriteU32(record.membersOnline);
    writer.WriteU32(record.capacity);
    writer.WriteU32(record.extra);
}

bool ReadClassroomListBody(ByteReader& reader, std::vector<CLASSROOM_RECORD>* out) {
    const auto count = reader.ReadCount32(kClassroomRecordWireSize);
    if (!count) return false;
    std::vector<CLASSROOM_RECORD> records(*count);
    for (CLASSROOM_RECORD& r : records) {
        if (!ReadClassroomRecord(reader, &r)) return false;
    }
    *out = std::move(records);
    return true;
}

void WriteClassroomListBody(ByteWriter& writer, const std::vector<CLASSROOM_RECORD>& records) {
    writer.WriteU32(static_cast<DWORD>(records.size()));
    for (const CLASSROOM_RECORD& r : records)
        WriteClassroomRecord(writer, r);
}
