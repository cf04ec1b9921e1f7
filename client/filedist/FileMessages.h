// The messages of file distribution (server command 22), their builders and their readers.
//
// Requests to the server carry the bare header word, no sender id. Notices to the class are
// relayed by the server to the whole classroom (relay header to group 0xFFFFFFFD), so a
// receiver finds the sender's id as the first u32 of the body. Little endian throughout.
//
//  message                 word        payload after the word or the relay header
//  upload request          0x01211600  u32 name length N, N bytes of upload name, u32 size,
//                                      u8 distribute by multicast (0/1), u8 mode
//  upload piece            0x01211601  u32 file id, u32 offset, u32 length n (1..800), n bytes
//  upload end              0x01211602  u32 file id
//  upload stop             0x01211603  u32 file id
//  info notice             0x01311600  u32 file id, u32 N, N bytes of name, u32 size, u8 mode
//  stop notice             0x01311603  u32 file id
//  end notice              0x01311605  as the info notice
//  pages notice            0x01311608  u32 file id, u32 N, N bytes of name, u32 page-size choice
//  re-request              0x01311606  u32 file id, u32 count, count × u16 piece index
//
// From the server (server command 22, no sender id): sub-code 0 upload reply (u8 status: 0
// accepted + u32 file id, 1 failed, 2 already on the server), sub-code 2 upload complete on the
// server, sub-code 1 a pushed piece (u32 file id, u32 offset, u32 length, bytes).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

namespace filedist {

using Bytes = std::vector<BYTE>;

// Files travel in pieces of this many bytes.
inline constexpr std::size_t kPieceSize = 800;
// A piece message: word, file id, offset, length.
inline constexpr std::size_t kPieceHeadSize = 16;
// Names in notices longer than this are refused.
inline constexpr std::size_t kMaxWireNameLength = 1000;
// Piece indexes travel as u16 in re-requests, so no file may have more pieces than this.
inline constexpr std::size_t kMaxPieceCount = 65536;
// At most this many indexes go out in one re-request (12 + 2 × 501 bytes).
inline constexpr std::size_t kMaxRerequestIndexes = 501;
// Course package list of sub-code 7.
inline constexpr std::size_t kMaxPackageCount = 1000;
inline constexpr std::size_t kMaxPackagePathLength = 1023;

// Sub-codes of server command 22.
inline constexpr BYTE kSubInfo = 0;      // upload reply from the server / info notice
inline constexpr BYTE kSubPiece = 1;     // upload piece / pushed piece
inline constexpr BYTE kSubComplete = 2;  // upload end / complete on the server
inline constexpr BYTE kSubStop = 3;
inline constexpr BYTE kSubEnd = 5;
inline constexpr BYTE kSubRerequest = 6;
inline constexpr BYTE kSubDeletePackages = 7;
inline constexpr BYTE kSubPages = 8;

inline constexpr DWORD kWordUploadRequest = 0x01211600;
inline constexpr DWORD kWordUploadPiece = 0x01211601;
inline constexpr DWORD kWordUploadEnd = 0x01211602;
inline constexpr DWORD kWordUploadStop = 0x01211603;
inline constexpr DWORD kWordNoticeInfo = 0x01311600;
inline constexpr DWORD kWordNoticeStop = 0x01311603;
inline constexpr DWORD kWordNoticeEnd = 0x01311605;
inline constexpr DWORD kWordRerequest = 0x01311606;
inline constexpr DWORD kWordNoticePages = 0x01311608;

// Upload reply statuses.
inline constexpr BYTE kReplyAccepted = 0;
inline constexpr BYTE kReplyFailed = 1;
inline constexpr BYTE kReplyAlreadyThere = 2;

// File modes.
inline constexpr BYTE kModePlain = 0;
inline constexpr BYTE kModeCourseFile = 1;
inline constexpr BYTE kModeTestPaper = 2;
inline constexpr BYTE kModePackage = 3;
inline constexpr BYTE kModePrintedPages = 4;

// The body of info and end notices (after the sender id).
struct FileInfo {
    DWORD fileId = 0;
    std::string name;
    DWORD size = 0;
    BYTE mode = 0;
};

struct PieceView {
    DWORD fileId = 0;
    DWORD offset = 0;
    std::span<const BYTE> data;
};

struct UploadReply {
    BYTE status = 0;
    DWORD fileId = 0;  // status 0 only
};

struct PagesNotice {
    DWORD fileId = 0;
    std::string name;
    DWORD printRate = 0;
};

// ---- requests to the server ----
Bytes BuildUploadRequest(std::string_view uploadName, DWORD size, bool distributeByMulti,
                         BYTE mode);
Bytes BuildUploadPiece(DWORD fileId, DWORD offset, std::span<const BYTE> data);
Bytes BuildUploadEnd(DWORD fileId);
Bytes BuildUploadStop(DWORD fileId);
// Indexes beyond kMaxRerequestIndexes are left out.
Bytes BuildRerequest(DWORD fileId, std::span<const WORD> indexes);

// ---- notices to the class (relay header to the whole classroom) ----
Bytes BuildInfoNotice(DWORD myId, const FileInfo& info);
Bytes BuildEndNotice(DWORD myId, const FileInfo& info);
Bytes BuildStopNotice(DWORD myId, DWORD fileId);
Bytes BuildPagesNotice(DWORD myId, const PagesNotice& pages);

// ---- readers; nullopt when short, inconsistent or over a limit ----
// Info and end notices without the sender id; the name is at most kMaxWireNameLength bytes.
std::optional<FileInfo> ParseFileInfo(std::span<const BYTE> body);
// A pushed piece (whole body); the length must be 1..kPieceSize and all there.
std::optional<PieceView> ParsePiece(std::span<const BYTE> body);
std::optional<UploadReply> ParseUploadReply(std::span<const BYTE> body);
// Pages notice without the sender id.
std::optional<PagesNotice> ParsePagesNotice(std::span<const BYTE> body);
// Package list without the sender id: a count above kMaxPackageCount gives nullopt; the walk
// stops at an entry longer than kMaxPackagePathLength or at the end of the body.
std::optional<std::vector<std::string>> ParsePackageList(std::span<const BYTE> body);

// The name a file is stored under on the server: "login\<tick>name" when distributed by
// multicast (and not a course package), else "login\name"; login and file name made safe.
std::string MakeUploadName(std::string_view login, std::string_view fileName,
                           bool distributeByMulti, BYTE mode, DWORD tickMs);

// Pieces of a file of size bytes (size / kPieceSize rounded up).
constexpr std::size_t PieceCount(std::size_t size) {
    return (size + kPieceSize - 1) / kPieceSize;
}

// The pause after one piece message of messageBytes (16 + n) so that the upload keeps to its
// rate: the file send speed in bits per second, lowered to the classroom's limit (kbit/s, 0 or
// less: none).
int PieceDelayMs(std::size_t messageBytes, int fileSendSpeedBps, int classBandwidthKbps);
// The upload rate in bits per second those delays stand for: the speed (the default when none
// is set), or the classroom's bandwidth limit when that is lower.
long long PaceRateBps(int fileSendSpeedBps, int classBandwidthKbps);

}  // namespace filedist
