// Member and classroom records and their lists, fixed text fields and safe file names. The
// first byte picks the reader. Whatever is read is terminated, writes back to its wire size,
// and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"
#include "protocol/ClassroomRecord.h"
#include "protocol/SafeFileName.h"
#include "protocol/UserRecord.h"

namespace {

void CheckTerminated(const char* field, std::size_t size) {
    if (std::memchr(field, 0, size) == nullptr) abort();
}

bool SameUser(const USER_RECORD& a, const USER_RECORD& b) {
    return a.id == b.id && std::strcmp(a.loginName, b.loginName) == 0 &&
           std::strcmp(a.displayName, b.displayName) == 0 && a.role == b.role &&
           a.serverByte == b.serverByte && a.flags == b.flags && a.networkSpeed == b.networkSpeed &&
           a.sendProtocol == b.sendProtocol && a.connectionType == b.connectionType &&
           a.publicAddress == b.publicAddress && a.publicPort == b.publicPort &&
           a.privateAddress == b.privateAddress && a.privatePort == b.privatePort &&
           a.serverWord == b.serverWord && a.score == b.score;
}

bool SameClassroom(const CLASSROOM_RECORD& a, const CLASSROOM_RECORD& b) {
    return a.id == b.id && std::strcmp(a.name, b.name) == 0 && a.teacherId == b.teacherId &&
           std::strcmp(a.secondText, b.secondText) == 0 && a.teacherOnline == b.teacherOnline &&
           a.membersOnline == b.membersOnline && a.capacity == b.capacity && a.extra == b.extra;
}

void CheckUser(const USER_RECORD& r) {
    CheckTerminated(r.loginName, sizeof r.loginName);
    CheckTerminated(r.displayName, sizeof r.displayName);
    ByteWriter w;
    WriteUserRecord(w, r);
    if (w.Size() != kUserRecordWireSize) abort();
    ByteReader again(w.Bytes());
    USER_RECORD copy;
    if (!ReadUserRecord(again, &copy) || !SameUser(r, copy)) abort();
}

void CheckClassroom(const CLASSROOM_RECORD& r) {
    CheckTerminated(r.name, sizeof r.name);
    CheckTerminated(r.secondText, sizeof r.secondText);
    ByteWriter w;
    WriteClassroomRecord(w, r);
    if (w.Size() != kClassroomRecordWireSize) abort();
    ByteReader again(w.Bytes());
    CLASSROOM_RECORD copy;
    if (!ReadClassroomRecord(again, &copy) || !SameClassroom(r, copy)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const BYTE selector = data[0];
    ByteReader reader(data + 1, size - 1);
    switch (selector % 6) {
        case 0: {
            USER_RECORD r;
            if (ReadUserRecord(reader, &r)) CheckUser(r);
            break;
        }
        case 1: {
            CLASSROOM_RECORD r;
            if (ReadClassroomRecord(reader, &r)) CheckClassroom(r);
            break;
        }
        case 2: {
            std::vector<USER_RECORD> list;
            if (ReadMemberListBody(reader, &list)) {
                for (const USER_RECORD& r : list)
                    CheckUser(r);
            } else if (!list.empty()) {
                abort();  // a refused list reads nothing
            }
            break;
        }
        case 3: {
            std::vector<CLASSROOM_RECORD> list;
            if (ReadClassroomListBody(reader, &list)) {
                for (const CLASSROOM_RECORD& r : list)
                    CheckClassroom(r);
            } else if (!list.empty()) {
                abort();
            }
            break;
        }
        case 4: {
            // A fixed field of a size taken from the input.
            const std::size_t fieldSize = reader.ReadU8();
            const std::string text = reader.ReadFixedText(fieldSize);
            if (fieldSize > 0 && reader.Ok() && text.size() >= fieldSize) abort();
            char small[7];
            ByteReader again(data + 1, size - 1);
            again.Skip(1);
            if (again.ReadFixedText(fieldSize, small, sizeof small)) {
                CheckTerminated(small, sizeof small);
            }
            break;
        }
        default: {
            const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
            const std::string safe = MakeSafeFileName(name);
            if (safe.size() > kSafeFileNameMaxLength || safe == "." || safe == "..") abort();
            for (char c : safe) {
                const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '.';
                if (!ok) abort();
            }
            char out[kSafeFileNameBufferSize];
            const std::string cstr(name.substr(0, name.find('\0')));
            MakeSafeFileName(cstr.c_str(), out);
            if (safe != out) abort();
            break;
        }
    }
    return 0;
}
