// Printed-page files (".jkv") from other members: any bytes are read or refused; a page that
// is read has exactly the size its header names and never more than the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/PageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const BYTE> bytes(data, size);
    const auto header = page_file::ReadHeader(bytes);
    const QImage page = page_file::Decode(bytes);
    if (page.isNull()) return 0;
    if (!header) abort();
    if (page.width() != static_cast<int>(header->width) ||
        page.height() != static_cast<int>(header->height) || page.width() > page_file::kMaxSide ||
        page.height() > page_file::kMaxSide)
        abort();
    return 0;
}
