// Reading of a framed TCP stream: 8-byte frame headers and their payloads, read straight
// into cells. Shared by both ends of a TCP link.
#pragma once

#include <netinet/in.h>

#include "transport/BmTypes.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/MemCell.h"

class CMemCellPool;

namespace bmnet {

class CFrameReader {
  public:
    enum Result { kNeedMore, kPayload, kLost };

    // Frames announcing more than maxFrameBytes are taken for a bad header (skipped, like
    // one without the magic).
    // Large private payload cells come from blocks when given.
    CFrameReader(CMemCellPool* pool, int usePool, int maxFrameBytes, CBlockCache* blocks = nullptr);
    ~CFrameReader();
    CFrameReader(const CFrameReader&) = delete;
    CFrameReader& operator=(const CFrameReader&) = delete;

    // Asks for the first header cell; false when none can be had.
    bool Start();
    // Where the next received bytes go, and how many are wanted there.
    BYTE* WritePointer() const;
    int WriteSpace() const;
    // Records n bytes written at WritePointer. kPayload: TakePayload holds a complete frame
    // payload. kLost: the stream cannot go on (a header announcing 0 bytes, no cell).
    Result Advance(int n);
    // The complete payload; the caller releases it.
    MemCell* TakePayload();
    bool ExpectingHeader() const { return expectHeader_; }

  private:
    bool StartHeader();

    CMemCellPool* pool_;
    int usePool_;
    int maxFrameBytes_;
    CBlockCache* blocks_;
    MemCell* cell_ = nullptr;
    MemCell* payload_ = nullptr;
    int got_ = 0;
    bool expectHeader_ = true;
};

// Client side of a frame payload: a packet (magic first, at least 5 bytes) is unpacked or
// reassembled; any other payload is a whole message. deliver(context, data, length) gets
// every complete message.
using DeliverFn = void (*)(void* context, BYTE* data, int length);
void DispatchClientPayload(BYTE* data, int length, CAssemblyList* assembly, CMemCellPool* pool,
                           int usePool, DeliverFn deliver, void* context);

}  // namespace bmnet
