// Reading of a framed TCP stream: 8-byte frame headers and their payloads, read straight
// into cells. Shared by both ends of a TCP link.
#pragma once

#include <netinet/in.h>

#include <memory>

#include "transport/BmTypes.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/MemCell.h"

class CMemCellPool;

namespace bmnet {

class CFrameReader {
  public:
    enum Result { kNeedMore, kPayload, kLost };

    // Frames announcing more than maxFrameBytes are taken for a bad header (skipped, like
    // one without the magic). Large private payload cells come from blocks when given.
    CFrameReader(CMemCellPool* pool, int usePool, int maxFrameBytes, CBlockCache* blocks = nullptr);
    ~CFrameReader();
    CFrameReader(const CFrameReader&) = delete;
    CFrameReader& operator=(const CFrameReader&) = delete;

    // Kept for the callers' start-up order; the reader needs nothing more to begin.
    bool Start();
    // Where the next received bytes go, and how many are wanted there. Headers and small
    // frames are read many at a time into a buffer of the calling thread (one per receive
    // thread, however many connections it serves); the rest of a payload that did not fit
    // goes straight into its cell. WritePointer, the read and Advance happen on one thread
    // with nothing in between.
    BYTE* WritePointer() const;
    int WriteSpace() const;
    // Records n bytes written at WritePointer. kPayload: TakePayload holds a complete frame
    // payload, and more may be waiting in the buffer: call Next until it gives kNeedMore
    // (before this thread reads for any other reader). kLost: the stream cannot go on (a
    // header announcing 0 bytes, no cell).
    Result Advance(int n);
    // The next complete payload of what was already read, as Advance.
    Result Next();
    // The complete payload; the caller releases it.
    MemCell* TakePayload();
    bool ExpectingHeader() const { return expectHeader_; }

    // Bytes read at a time into the thread's buffer.
    static constexpr int kBufferBytes = 256 * 1024;

  private:
    Result Parse();
    static BYTE* ThreadBuffer();
    // Lets go of the view handed out last; a holder that kept it gets a copy of its bytes
    // before the buffer is read into again.
    void ReleaseView();

    CMemCellPool* pool_;
    int usePool_;
    int maxFrameBytes_;
    CBlockCache* blocks_;
    // The start of a header that was cut by the end of a read; it leads the next read.
    BYTE pending_[8] = {};
    int pendingLength_ = 0;
    BYTE* buffer_ = nullptr;   // the thread's buffer while frames of one read are parsed
    int begin_ = 0;            // first unparsed byte of buffer_
    int end_ = 0;              // end of what buffer_ holds
    MemCell* cell_ = nullptr;  // payload being filled straight from the socket
    MemCell* payload_ = nullptr;
    // A frame wholly in the buffer is handed out as a view of it, without a copy.
    MemCell* view_ = nullptr;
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
