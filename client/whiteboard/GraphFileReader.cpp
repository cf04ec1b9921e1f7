#include "whiteboard/GraphFileReader.h"

#include "base/ByteReader.h"
#include "base/FixedText.h"
#include "whiteboard/GraphFactory.h"

namespace {

constexpr std::size_t kEntryHeadBytes = 8;
constexpr DWORD kMinTitledHeaderBytes = 4;

}  // namespace

std::optional<GraphFileContent> ReadGraphFile(std::span<const BYTE> data, DWORD page,
                                              QWidget* owner) {
    ByteReader in(data);
    if (in.ReadU32() != kGraphFileMagic || !in.Ok()) return std::nullopt;
    const DWORD headerLength = in.ReadU32();
    if (!in.Ok() || !in.Skip(headerLength)) return std::nullopt;
    GraphFileContent content;
    content.firstCorner = UnpackPoint(in.ReadU32());
    content.secondCorner = UnpackPoint(in.ReadU32());
    if (!in.Ok()) return std::nullopt;
    const DWORD count = in.ReadU32();
    if (!in.Ok() || count == 0) return content;  // nothing to add
    if (count > in.Remaining() / kEntryHeadBytes) return std::nullopt;
    content.entryCount = count;
    for (DWORD i = 0; i < count; ++i) {
        const DWORD type = in.ReadU32();
        const DWORD length = in.ReadU32();
        if (!in.Ok() || length > in.Remaining()) return std::nullopt;
        const std::span<const BYTE> bytes = in.ReadSpan(length);
        auto child = CreateGroupChild(type);
        if (child && child->Load(page, owner, i, i, bytes.data(), static_cast<int>(bytes.size())))
            content.children.push_back(std::move(child));
    }
    return content;
}

std::optional<std::string> ReadGraphFileTitle(std::span<const BYTE> data) {
    ByteReader in(data);
    if (in.ReadU32() != kGraphFileMagic) return std::nullopt;
    const DWORD headerLength = in.ReadU32();
    if (!in.Ok() || headerLength <= kMinTitledHeaderBytes || !in.Has(headerLength))
        return std::nullopt;
    if (in.ReadU32() != kGraphFileTitleTag) return std::nullopt;
    const std::size_t titleBytes =
        std::min<std::size_t>(kGraphFileTitleBytes, headerLength - kMinTitledHeaderBytes);
    const std::span<const BYTE> title = in.ReadSpan(titleBytes);
    if (!in.Ok()) return std::nullopt;
    return std::string(FixedTextView(reinterpret_cast<const char*>(title.data()), title.size()));
}
