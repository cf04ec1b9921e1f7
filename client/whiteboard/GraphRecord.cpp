#include "whiteboard/GraphRecord.h"

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"
#include "whiteboard/CGraph.h"

namespace {

constexpr std::size_t kIdPairBytes = 8;

void WriteEnvelope(ByteWriter& out, DWORD page, DWORD id1, DWORD id2, DWORD type) {
    out.WriteU32(page);
    out.WriteU32(id1);
    out.WriteU32(id2);
    out.WriteU32(type);
}

}  // namespace

std::optional<GraphRecordView> ReadGraphRecord(std::span<const BYTE> record) {
    ByteReader in(record);
    GraphRecordView view;
    view.page = in.ReadU32();
    view.id1 = in.ReadU32();
    view.id2 = in.ReadU32();
    view.type = in.ReadU32();
    if (!in.Ok()) return std::nullopt;
    view.data = in.Rest();
    if (view.type == kRecordDelete) {
        const auto count = in.ReadCount32(kIdPairBytes);
        if (!count) return std::nullopt;
        view.deletions.reserve(*count);
        for (std::uint32_t i = 0; i < *count; ++i) {
            const DWORD id1 = in.ReadU32();
            const DWORD id2 = in.ReadU32();
            view.deletions.emplace_back(id1, id2);
        }
        if (!in.Ok()) return std::nullopt;
    } else if (view.type == kRecordClear) {
        view.scope = in.ReadU8();
        if (!in.Ok()) return std::nullopt;
    }
    return view;
}

std::vector<BYTE> BuildObjectRecord(DWORD page, CGraph& object) {
    ByteWriter out;
    WriteEnvelope(out, page, object.GetId1(), object.GetId2(), object.GetType());
    object.Save(out);
    return out.Take();
}

std::vector<BYTE> BuildDeleteRecord(DWORD page, std::span<const std::pair<DWORD, DWORD>> ids) {
    ByteWriter out(kGraphRecordHeaderBytes + 4 + kIdPairBytes * ids.size());
    WriteEnvelope(out, page, 0, 0, kRecordDelete);
    out.WriteU32(static_cast<DWORD>(ids.size()));
    for (const auto& [id1, id2] : ids) {
        out.WriteU32(id1);
        out.WriteU32(id2);
    }
    return out.Take();
}

std::vector<BYTE> BuildClearRecord(DWORD page, BYTE scope) {
    ByteWriter out(kGraphRecordHeaderBytes + 1);
    WriteEnvelope(out, page, 0, 0, kRecordClear);
    out.WriteU8(scope);
    return out.Take();
}

std::vector<BYTE> BuildTurnPageRecord(DWORD page) {
    ByteWriter out(kGraphRecordHeaderBytes);
    WriteEnvelope(out, page, 0, 0, kRecordTurnPage);
    return out.Take();
}

std::vector<BYTE> BuildPackageNameBody(DWORD ownUserId, std::string_view name, DWORD printRate) {
    // Whole characters only, as many as the message holds.
    const std::size_t n = Utf8CutLength(name, static_cast<std::size_t>(kMaxPackageNameBytes));
    ByteWriter out(12 + n);
    out.WriteU32(ownUserId);
    out.WriteU32(static_cast<DWORD>(n));
    out.WriteBytes(name.data(), n);
    out.WriteU32(printRate);
    return out.Take();
}
