// Handling of a received packet where only packets are taken: frame payloads on the accepting
// side of a TCP link and multicast datagrams. Anything else is dropped.
#pragma once

#include <netinet/in.h>

#include "transport/BmTypes.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/FrameReader.h"
#include "transport/internal/WireFormat.h"

class CMemCellPool;

namespace bmnet {

// Accepting side of a TCP link: payloads shorter than a single-packet header are dropped.
constexpr int kMinServerPayloadBytes = kSingleHeaderBytes;
// Multicast and UDP datagrams of a single-packet header or less carry nothing.
constexpr int kMinDatagramBytes = kSingleHeaderBytes + 1;

// Takes one packet of length bytes (magic and type included). Packets shorter than
// minLength or without the magic are dropped. The raw callback, when given, sees a single
// packet or a fragment first (context rawContext); then a single packet is delivered and a
// fragment reassembled with sender as its sender address; other types are dropped.
// deliver(context, data, length) gets every complete message.
void DispatchPacket(BYTE* data, int length, int minLength, const sockaddr_in* sender,
                    CAssemblyList* assembly, CMemCellPool* pool, int usePool,
                    RAW_RECEIVE_CALLBACK raw, void* rawContext, DeliverFn deliver, void* context);

}  // namespace bmnet
