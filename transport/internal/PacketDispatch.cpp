#include "transport/internal/PacketDispatch.h"

#include "transport/internal/WireFormat.h"

namespace bmnet {

void DispatchPacket(BYTE* data, int length, int minLength, const sockaddr_in* sender,
                    CAssemblyList* assembly, CMemCellPool* pool, int usePool,
                    RAW_RECEIVE_CALLBACK raw, void* rawContext, DeliverFn deliver, void* context) {
    if (!data || length < minLength || length < kSingleHeaderBytes) return;
    if (!HasMagic(data, length)) return;
    if (data[4] == kTypeSingle) {
        if (raw) raw(data, length, rawContext, 1);
        if (deliver) deliver(context, data + kSingleHeaderBytes, length - kSingleHeaderBytes);
    } else if (data[4] == kTypeFragment) {
        if (raw) raw(data, length, rawContext, 0);
        if (!assembly) return;
        const sockaddr_in noSender{};
        FragmentAssembly* done = AssembleFragment(data + 5, length - 5, sender ? sender : &noSender,
                                                  assembly, pool, usePool);
        if (done) {
            if (deliver) deliver(context, done->message->data, static_cast<int>(done->total));
            assembly->Remove(done);
        }
    }
}

}  // namespace bmnet
