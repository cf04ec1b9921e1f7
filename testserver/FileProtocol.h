// File distribution as the server sees it (server command 22): what members upload, what the
// server answers and pushes, and the limits it keeps.
//
//  from a member                 word        payload
//  upload request                0x01211600  u32 N, N bytes of name, u32 size, u8 by multicast,
//                                            u8 mode
//  upload piece                  0x01211601  u32 file id, u32 offset, u32 n (1..800), n bytes
//  upload end                    0x01211602  u32 file id
//  upload stop                   0x01211603  u32 file id
//  re-request                    0x01311606  u32 file id, u32 count, count × u16 piece index
//
//  to a member (no sender id)
//  upload reply                  sub-code 0  u8 status: 0 accepted + u32 file id, 1 failed,
//                                            2 the file is already here
//  piece pushed                  sub-code 1  u32 file id, u32 offset, u32 n, n bytes
//  upload complete               sub-code 2  u32 file id
//
// Pieces of an upload sent "by multicast" are pushed to every other member of the classroom
// whose receive protocol is 2, as they arrive; a re-request is answered with the named pieces
// to the member that asked. The notices to the class (info, end, stop, pages) are ordinary
// relayed messages.
#pragma once

#include <cstddef>

#include "base/BaseTypes.h"

namespace qvserver {

constexpr DWORD kCmdFile = 22;

constexpr DWORD kFileSubRequest = 0;
constexpr DWORD kFileSubPiece = 1;
constexpr DWORD kFileSubEnd = 2;
constexpr DWORD kFileSubStop = 3;
constexpr DWORD kFileSubRerequest = 6;

constexpr BYTE kFileAccepted = 0;
constexpr BYTE kFileFailed = 1;
constexpr BYTE kFileAlreadyHere = 2;

constexpr std::size_t kFilePieceBytes = 800;
constexpr std::size_t kMaxFileNameBytes = 1000;
// Largest file taken (the clients' 20 MB limit with room to spare; u16 piece indexes reach
// 65,536 pieces).
constexpr DWORD kMaxFileBytes = 65536 * 800;
// Files kept at once, and their bytes together: the oldest go first.
constexpr std::size_t kMaxStoredFiles = 16;
constexpr std::size_t kMaxStoredBytes = 128u * 1024 * 1024;
// Piece indexes answered per re-request.
constexpr std::size_t kMaxRerequestPieces = 1000;

}  // namespace qvserver
