#include "courseware/CourseDeleteMessage.h"

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "protocol/ProtocolHeaders.h"

namespace {

// The largest header in front of a body: the relay header of the class copy.
constexpr std::size_t kBodyLimit = kCourseDeleteMessageLimit - kRelayHeaderSize;

std::vector<BYTE> Body(const std::vector<const std::string*>& batch) {
    ByteWriter w;
    w.WriteU16(static_cast<std::uint16_t>(batch.size()));
    for (const std::string* s : batch) {
        w.WriteU16(static_cast<std::uint16_t>(s->size()));
        w.WriteText(*s);
    }
    return w.Take();
}

void AddBatch(DWORD myId, const std::vector<const std::string*>& batch, CourseDeleteMessages& out) {
    const std::vector<BYTE> body = Body(batch);
    ByteWriter server;
    server.WriteU32(kCourseDeleteServerWord);
    server.WriteBytes(body);
    out.toServer.push_back(server.Take());
    ByteWriter cls;
    AppendRelayHeaderToGroup(cls, kGroupWholeClass, kCourseDeleteClassWord, myId);
    cls.WriteBytes(body);
    out.toClass.push_back(cls.Take());
}

}  // namespace

std::optional<CourseDeleteMessages> BuildCourseDeleteMessages(
    DWORD myId, const std::vector<std::string>& sources) {
    std::vector<const std::string*> usable;
    for (const auto& s : sources)
        if (!s.empty() && s.size() <= kMaxCourseDeleteSourceLength) usable.push_back(&s);
    if (usable.empty() || sources.size() > kMaxCourseDeleteSources) return std::nullopt;

    CourseDeleteMessages out;
    std::vector<const std::string*> batch;
    std::size_t bodySize = 2;
    for (const std::string* s : usable) {
        const std::size_t entry = 2 + s->size();
        if (!batch.empty() && bodySize + entry > kBodyLimit) {
            AddBatch(myId, batch, out);
            batch.clear();
            bodySize = 2;
        }
        batch.push_back(s);
        bodySize += entry;
    }
    AddBatch(myId, batch, out);
    return out;
}

std::optional<std::vector<std::string>> ParseCourseDeleteBody(std::span<const BYTE> body) {
    ByteReader r(body);
    const std::uint16_t count = r.ReadU16();
    if (!r.Ok() || count == 0 || count > kMaxCourseDeleteSources) return std::nullopt;
    std::vector<std::string> sources;
    sources.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t len = r.ReadU16();
        if (!r.Ok() || len > kMaxCourseDeleteSourceLength) return std::nullopt;
        const auto bytes = r.ReadSpan(len);
        if (!r.Ok()) return std::nullopt;
        sources.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return sources;
}
