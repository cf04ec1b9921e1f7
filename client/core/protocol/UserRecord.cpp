#include "protocol/UserRecord.h"

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"

namespace {

constexpr BYTE kLowNibble = 0x0F;

}  // namespace

bool ReadUserRecord(ByteReader& reader, USER_RECORD* record) {
    if (record == nullptr || !reader.Has(kUserRecordWireSize)) {
        reader.MarkBad();
        return false;
    }
    USER_RECORD r = *record;
    r.id = reader.ReadU32();
    reader.ReadFixedText(kUserNameSize, r.loginName, sizeof r.loginName);
    reader.ReadFixedText(kUserNameSize, r.displayName, sizeof r.displayName);
    r.role = reader.ReadU8();
    r.serverByte = reader.ReadU8();
    r.flags = reader.ReadU32();
    r.networkSpeed = reader.ReadU8();
    const BYTE protocols = reader.ReadU8();
    r.sendProtocol = protocols & kLowNibble;
    r.connectionType = protocols >> 4;
    r.publicAddress = reader.ReadNetU32();
    r.publicPort = reader.ReadNetU16();
    r.privateAddress = reader.ReadNetU32();
    r.privatePort = reader.ReadNetU16();
    r.serverWord = reader.ReadU16();
    r.score = reader.ReadU32();
    if (!reader.Ok()) return false;
    *record = r;
    return true;
}

bool ReadUserRecord(const BYTE* buf, int len, int* pos, USER_RECORD* record) {
    if (buf == nullptr || pos == nullptr || len < 0 || *pos < 0 || *pos > len) return false;
    ByteReader reader(buf, static_cast<std::size_t>(len));
    reader.Skip(static_cast<std::size_t>(*pos));
    if (!ReadUserRecord(reader, record)) return false;
    *pos = static_cast<int>(reader.Position());
    return true;
}

void WriteUserRecord(ByteWriter& writer, const USER_RECORD& record) {
    writer.WriteU32(record.id);
    writer.WriteFixedText(FixedTextView(record.loginName), kUserNameSize);
    writer.WriteFixedText(FixedTextView(record.displayName), kUserNameSize);
    writer.WriteU8(static_cast<BYTE>(record.role));
    writer.WriteU8(static_cast<BYTE>(record.serverByte));
    writer.WriteU32(record.flags);
    writer.WriteU8(static_cast<BYTE>(record.networkSpeed));
    writer.WriteU8(static_cast<BYTE>(((record.connectionType & kLowNibble) << 4) |
                                     (record.sendProtocol & kLowNibble)));
    writer.WriteNetU32(record.publicAddress);
    writer.WriteNetU16(static_cast<WORD>(record.publicPort));
    writer.WriteNetU32(record.privateAddress);
    writer.WriteNetU16(static_cast<WORD>(record.privatePort));
    writer.WriteU16(static_cast<WORD>(record.serverWord));
    writer.WriteU32(record.score);
}

bool ReadMemberListBody(ByteReader& reader, std::vector<USER_RECORD>* out) {
    reader.ReadU32();  // not used
    const auto count = reader.ReadCount32(kUserRecordWireSize);
    if (!count) return false;
    std::vector<USER_RECORD> records(*count);
    for (USER_RECORD& r : records) {
        if (!ReadUserRecord(reader, &r)) return false;
    }
    *out = std::move(records);
    return true;
}

void WriteMemberListBody(ByteWriter& writer, const std::vector<USER_RECORD>& records) {
    writer.WriteU32(0);
    writer.WriteU32(static_cast<DWORD>(records.size()));
    for (const USER_RECORD& r : records)
        WriteUserRecord(writer, r);
}

USER_TABLE MakeUserTable(const USER_RECORD& record) {
    USER_TABLE t{};
    t.userId = record.id;
    t.netType = record.connectionType;
    t.publicIp = record.publicAddress;
    t.publicPort = record.publicPort;
    t.privateIp = record.privateAddress;
    t.privatePort = record.privatePort;
    return t;
}
