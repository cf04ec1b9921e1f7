// What the library puts on the wire under the classroom protocol: the TCP stream frame and
// the two packet forms (a single packet, or numbered fragments) into which a message is cut.
#pragma once

#include "transport/BmTypes.h"
#include "transport/internal/MemCell.h"

class CBlockCache;
class CMemCellPool;

namespace bmnet {

constexpr DWORD kMagic = 0x000055AD;
constexpr int kFrameHeaderBytes = 8;
constexpr int kSingleHeaderBytes = 9;
constexpr int kFragmentHeaderBytes = 19;
constexpr BYTE kTypeSingle = 0x30;    // "0"
constexpr BYTE kTypeFragment = 0x31;  // "1"

// Receivers take at most this many fragments of at most this many data bytes.
constexpr int kMaxFragments = 4096;
constexpr int kMaxFragmentData = 4096;

bool HasMagic(const BYTE* p, int len);

// A cell of length + 8 bytes: the frame header and the payload. Null when no cell can be
// had.
MemCell* BuildFrame(const BYTE* source, int length, int* frameLength, CMemCellPool* pool,
                    int usePool, CBlockCache* blocks = nullptr);

// Cuts a message into packets of packetSize bytes (0: the process-wide packet size). One
// cell holds the packets back to back, every one exactly packetSize bytes but the last.
// Null when no cell can be had or the message needs more fragments than a receiver takes.
// A private cell comes from blocks when given.
MemCell* Packetize(const BYTE* source, int length, int* bufferLength, CMemCellPool* pool,
                   int usePool, int packetSize = 0, CBlockCache* blocks = nullptr);
MemCell* BuildSinglePacket(const BYTE* source, int length, int* bufferLength, CMemCellPool* pool,
                           int usePool, CBlockCache* blocks = nullptr);
MemCell* BuildFragments(const BYTE* source, int length, int* bufferLength, CMemCellPool* pool,
                        int usePool, int packetSize = 0, CBlockCache* blocks = nullptr);

// Packetize and FramePackets in one pass, for a TCP stream: every packet is written behind
// its own frame header straight from the source, so the message is copied once. The same
// bytes as FramePackets of Packetize; *bufferLength is the length of the packets without
// their frame headers. A pooled socket refuses what Packetize would refuse; when the pool
// cannot give the framed buffer, it gets a private one if privateWhenPoolRefuses is set,
// else nothing.
MemCell* PacketizeFramed(const BYTE* source, int length, int* bufferLength, CMemCellPool* pool,
                         int usePool, int packetSize = 0, CBlockCache* blocks = nullptr,
                         bool privateWhenPoolRefuses = true);

// Frames every packetSize-byte chunk of a packetized buffer for a TCP stream: one cell with
// a frame header in front of each chunk. Null when no cell can be had.
MemCell* FramePackets(const MemCell* packets, int bufferLength, int packetSize, CMemCellPool* pool,
                      int usePool);

// The message of a single packet given without its magic and type (the 4-byte id is
// skipped), copied into a new cell.
MemCell* UnpackSingle(const BYTE* packet, int length, CMemCellPool* pool, int usePool);

}  // namespace bmnet
