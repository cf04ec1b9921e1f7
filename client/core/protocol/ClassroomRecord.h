// One classroom of the server: CLASSROOM_RECORD in memory and its 85-byte wire form.
//
// Classroom record on the wire (little endian):
//   0   u32  id
//   4   32   name, zero-terminated
//   36  u32  teacher's member id
//   40  32   second text, zero-terminated
//   72  u8   teacher online (0 or 1)
//   73  u32  members online
//   77  u32  capacity
//   81  u32  further value (carried, not interpreted)
#pragma once

#include <cstddef>
#include <vector>

#include "base/BaseTypes.h"

class ByteReader;
class ByteWriter;

inline constexpr std::size_t kClassroomRecordWireSize = 85;
inline constexpr std::size_t kClassroomTextSize = 32;

// One classroom, zero-filled on creation. Texts are UTF-8, always terminated.
struct CLASSROOM_RECORD {
    DWORD id = 0;
    char name[kClassroomTextSize] = {};
    DWORD teacherId = 0;
    char secondText[kClassroomTextSize] = {};
    DWORD teacherOnline = 0;
    DWORD membersOnline = 0;
    DWORD capacity = 0;
    DWORD extra = 0;
};

// Reads one 85-byte classroom record. When the bytes are not all there, the reader is marked
// bad, record is left unchanged and the result is false.
bool ReadClassroomRecord(ByteReader& reader, CLASSROOM_RECORD* record);
// The same at buf + *pos within len bytes; *pos moves on by 85 on success.
bool ReadClassroomRecord(const BYTE* buf, int len, int* pos, CLASSROOM_RECORD* record);
void WriteClassroomRecord(ByteWriter& writer, const CLASSROOM_RECORD& record);

// Body of the classroom list (server command 11): u32 n, n records. Nothing is read into out
// (and false is returned) when the count is larger than the message.
bool ReadClassroomListBody(ByteReader& reader, std::vector<CLASSROOM_RECORD>* out);
void WriteClassroomListBody(ByteWriter& writer, const std::vector<CLASSROOM_RECORD>& records);
