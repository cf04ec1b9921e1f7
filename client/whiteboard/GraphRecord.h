// Whiteboard change records: the envelope (page, id pair, type) and the operation records,
// written by the model and read, whole and checked, before a receiver applies them. The same
// bytes are the body of peer command 1 and of "EWBR" recording records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/BaseTypes.h"

class CGraph;

// Record types besides the object type ids.
inline constexpr DWORD kRecordDelete = 9;
inline constexpr DWORD kRecordNoOperation = 10;
inline constexpr DWORD kRecordClear = 11;
inline constexpr DWORD kRecordTurnPage = 14;

// Scope byte of a clear record.
inline constexpr BYTE kClearThisPage = 0;
inline constexpr BYTE kClearEveryPage = 1;

// Bytes of the envelope: page, id1, id2, type.
inline constexpr int kGraphRecordHeaderBytes = 16;

// How a record travels: relayed by the server to the whole classroom as peer command 1,
// delivery class 1.
inline constexpr DWORD kGraphRecordCommandWord = 0x01140100;
inline constexpr DWORD kGraphRecordTarget = 0xFFFFFFFD;
// Tag of the record in course recordings.
inline constexpr char kGraphRecordTag[] = "EWBR";

// The name of the last printed-page package, sent to a member who joins later: relayed to
// that member alone as file-distribution sub-code 8 (server command 22, delivery class 3).
inline constexpr DWORD kPackageNameCommandWord = 0x01311608;
// The message is built in 256 bytes: relay header (20), sender id, length, print rate (12).
inline constexpr int kPackageNameMessageBytes = 256;
inline constexpr int kMaxPackageNameBytes = kPackageNameMessageBytes - 20 - 12;

// A record read and checked: every field named here lies inside the record.
struct GraphRecordView {
    DWORD page = 0;
    DWORD id1 = 0;
    DWORD id2 = 0;
    DWORD type = 0;
    // What follows the envelope (object data; the clear scope; the delete list).
    std::span<const BYTE> data;
    // Delete records: the id pairs named.
    std::vector<std::pair<DWORD, DWORD>> deletions;
    // Clear records: the scope byte.
    BYTE scope = 0;
};

// nullopt for a record shorter than its envelope, a delete record whose list does not fit
// (or is not all there), a clear record without its scope byte.
std::optional<GraphRecordView> ReadGraphRecord(std::span<const BYTE> record);

// The object's record under the envelope {page, its ids, its type}.
std::vector<BYTE> BuildObjectRecord(DWORD page, CGraph& object);
std::vector<BYTE> BuildDeleteRecord(DWORD page, std::span<const std::pair<DWORD, DWORD>> ids);
std::vector<BYTE> BuildClearRecord(DWORD page, BYTE scope);
std::vector<BYTE> BuildTurnPageRecord(DWORD page);

// The body after the relay header of the package-name message: own id, name length, the name
// (no terminator, cut at a character boundary to kMaxPackageNameBytes), print rate.
std::vector<BYTE> BuildPackageNameBody(DWORD ownUserId, std::string_view name, DWORD printRate);
