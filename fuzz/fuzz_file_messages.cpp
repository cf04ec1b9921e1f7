// File distribution's readers (info and end notices, pieces, upload replies, pages notices,
// package lists) and the received-file path: never read past the body, keep within their
// bounds, read back what the builders wrote, and never name a path outside the folder.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "filedist/FileMessages.h"
#include "filedist/internal/ReceivedPath.h"
#include "fuzz/fuzz_check.h"

using fuzzcheck::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace filedist;
    const std::span<const BYTE> body(data, size);

    if (const auto info = ParseFileInfo(body)) {
        Check(info->name.size() <= kMaxWireNameLength && info->name.size() + 13 <= size);
        const Bytes built = BuildEndNotice(1, *info);
        const auto again = ParseFileInfo(std::span<const BYTE>(built).subspan(20));
        Check(again && again->name == info->name && again->size == info->size &&
              again->mode == info->mode && again->fileId == info->fileId);
    }
    if (const auto piece = ParsePiece(body)) {
        Check(!piece->data.empty() && piece->data.size() <= kPieceSize);
        Check(piece->data.data() >= data && piece->data.data() + piece->data.size() <= data + size);
    }
    ParseUploadReply(body);
    if (const auto pages = ParsePagesNotice(body)) Check(pages->name.size() <= kMaxWireNameLength);
    if (const auto list = ParsePackageList(body)) {
        Check(list->size() <= kMaxPackageCount);
        for (const std::string& p : *list)
            Check(p.size() <= kMaxPackagePathLength);
    }

    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path base = "/received";
    if (const auto path = ReceivedFilePath(base, name)) {
        const std::filesystem::path rel = path->lexically_relative(base);
        Check(!rel.empty() && *rel.begin() != "..");
        for (const auto& level : rel)
            Check(level != ".." && level != "." && !level.empty());
    }
    return 0;
}
