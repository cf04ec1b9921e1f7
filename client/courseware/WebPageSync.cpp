#include "courseware/WebPageSync.h"

#include <cstring>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"

namespace {

constexpr BYTE kPageSyncVariant = 0;

bool Fits(const std::string& text) {
    // A NUL inside the text would end the field early on the other side: the text read there
    // would not be the one meant.
    return text.size() <= kPageSyncMaxText && text.find('\0') == std::string::npos;
}

void PutField(BYTE* field, const std::string& text) {
    std::memset(field, 0, kPageSyncFieldSize);
    std::memcpy(field, text.data(), text.size());
}

std::optional<std::vector<BYTE>> Build(DWORD myId, bool toClass, DWORD target,
                                       const WEB_PAGE_SYNC& sync) {
    const auto body = EncodeWebPageSync(sync);
    if (!body) return std::nullopt;
    ByteWriter out(kPageSyncMessageSize);
    if (toClass)
        AppendRelayHeaderToGroup(out, kGroupWholeClass, kPageSyncWord, myId);
    else
        AppendRelayHeaderToUser(out, target, kPageSyncWord, myId);
    out.WriteBytes(body->data(), body->size());
    return out.Take();
}

}  // namespace

std::optional<std::array<BYTE, kWebPageSyncSize>> EncodeWebPageSync(const WEB_PAGE_SYNC& sync) {
    if (!Fits(sync.page) || !Fits(sync.framePage) || !Fits(sync.targetFrame)) return std::nullopt;
    std::array<BYTE, kWebPageSyncSize> body{};
    body[0] = kPageSyncVariant;
    PutField(body.data() + 1, sync.page);
    PutField(body.data() + 1 + kPageSyncFieldSize, sync.framePage);
    PutField(body.data() + 1 + 2 * kPageSyncFieldSize, sync.targetFrame);
    return body;
}

std::optional<WEB_PAGE_SYNC> DecodeWebPageSync(std::span<const BYTE> body) {
    ByteReader in(body);
    if (!in.Has(kWebPageSyncSize)) return std::nullopt;
    if (in.ReadU8() != kPageSyncVariant) return std::nullopt;
    WEB_PAGE_SYNC sync;
    sync.page = in.ReadFixedText(kPageSyncFieldSize);
    sync.framePage = in.ReadFixedText(kPageSyncFieldSize);
    sync.targetFrame = in.ReadFixedText(kPageSyncFieldSize);
    if (!in.Ok()) return std::nullopt;
    return sync;
}

std::optional<std::vector<BYTE>> BuildPageSyncToClass(DWORD myId, const WEB_PAGE_SYNC& sync) {
    return Build(myId, true, kGroupWholeClass, sync);
}

std::optional<std::vector<BYTE>> BuildPageSyncToUser(DWORD myId, DWORD userId,
                                                     const WEB_PAGE_SYNC& sync) {
    return Build(myId, false, userId, sync);
}
