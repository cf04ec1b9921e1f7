// Fragments from several hostile senders, with a moving clock, into one assembly list.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FragmentAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bmnet::CAssemblyList list;
    std::uint32_t now = 0;
    std::size_t pos = 0;
    // Each record: length (1 byte), sender (1 byte), clock step (1 byte), fragment bytes.
    while (pos + 3 <= size) {
        const std::size_t len = data[pos];
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = data[pos + 1] & 3;
        now += static_cast<std::uint32_t>(data[pos + 2]) * 1000;
        pos += 3;
        const std::size_t n = len < size - pos ? len : size - pos;
        bmnet::FragmentAssembly* done =
            bmnet::AssembleFragment(data + pos, static_cast<int>(n), &from, &list,
                                    CMemCellPool::Library(), from.sin_addr.s_addr & 1, now);
        if (done) {
            unsigned sum = 0;
            for (DWORD i = 0; i < done->total; ++i)
                sum += done->message->data[i];
            (void)sum;
            list.Remove(done);
        }
        pos += n;
    }
    return 0;
}
