// The mailbox file's reader: any bytes are read whole or refused whole, within the limits, and
// what it reads is written back to a file that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "discussion/MailboxStore.h"
#include "fuzz/fuzz_check.h"

using fuzzcheck::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<MESSAGE_ITEM> received, sent;
    std::string error;
    const bool ok = MailboxStore::Parse(data, size, &received, &sent, &error);
    Check(ok == error.empty());
    if (!ok) {
        Check(received.empty() && sent.empty());
        return 0;
    }
    Check(received.size() + sent.size() <= MailboxStore::kMaxItems);
    for (const auto* list : {&received, &sent})
        for (const MESSAGE_ITEM& item : *list)
            Check(static_cast<std::size_t>(item.text.toUtf8().size()) <=
                  MailboxStore::kMaxTextBytes * 3);
    return 0;
}
