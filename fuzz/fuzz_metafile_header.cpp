// Metafile headers (".emf", placeable ".wmf") of received pages: any bytes, with any file size
// claimed at or above them, are measured or refused; a measured page has a sane size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "whiteboard/CMetafilePicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first four bytes give how much longer than these bytes the file is said to be.
    std::uint32_t extra = 0;
    std::memcpy(&extra, data, 4);
    const std::span<const BYTE> bytes(data + 4, size - 4);
    const std::uint64_t fileSize = bytes.size() + (extra & 0xFFFF);
    const auto header = metafile::ReadHeader(bytes, fileSize);
    if (!header) return 0;
    if (header->reference.width() <= 0 || header->reference.height() <= 0 ||
        header->reference.width() > metafile::kMaxSide ||
        header->reference.height() > metafile::kMaxSide || !(header->aspect > 0.0))
        abort();
    return 0;
}
