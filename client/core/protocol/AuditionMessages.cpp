#include "protocol/AuditionMessages.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"

namespace audition {

namespace {

// The byte length of the first maxChars UTF-8 characters of text.
std::size_t CharsPrefix(std::string_view text, int maxChars) {
    std::size_t at = 0;
    for (int n = 0; n < maxChars && at < text.size(); ++n)
        at += std::min(Utf8CharLength(static_cast<unsigned char>(text[at])), text.size() - at);
    return at;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::vector<BYTE> BuildSetup(BYTE codec, BYTE device, const std::vector<std::string>& names) {
    ByteWriter out;
    out.WriteU8(codec);
    out.WriteU8(device);
    const std::size_t n = std::min<std::size_t>(names.size(), 255);
    out.WriteU8(static_cast<BYTE>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t len = Utf8CutLength(names[i], kMaxNameBytes);
        out.WriteU16(static_cast<WORD>(len));
        out.WriteBytes(names[i].data(), len);
    }
    return out.Bytes();
}

std::optional<Setup> ParseSetup(const BYTE* body, int length) {
    ByteReader in(body, static_cast<std::size_t>(std::max(length, 0)));
    Setup s;
    s.codec = in.ReadU8();
    s.device = in.ReadU8();
    const int n = in.ReadU8();
    if (!in.Ok()) return std::nullopt;
    s.listed = n;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        const WORD len = in.ReadU16();
        const auto bytes = in.ReadSpan(len);
        if (!in.Ok()) return std::nullopt;
        std::string name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        name.resize(Utf8CutLength(name, kMaxNameBytes));
        names.push_back(std::move(name));
    }
    if (n < kMaxShownDevices) s.names = std::move(names);
    return s;
}

std::vector<BYTE> BuildRemoteSet(BYTE codec, BYTE device) {
    return {codec, device};
}

std::optional<RemoteSet> ParseRemoteSet(const BYTE* body, int length) {
    ByteReader in(body, static_cast<std::size_t>(std::max(length, 0)));
    RemoteSet r;
    r.codec = in.ReadU8();
    r.device = in.ReadU8();
    if (!in.Ok() || r.codec >= kCodecCount) return std::nullopt;
    return r;
}

std::string FormatLine(const std::string& name, const std::string& typed) {
    std::string_view text(typed);
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty()) return {};
    text = text.substr(0, CharsPrefix(text, kMaxTextChars));
    std::string line = name;
    line += ": ";
    line += text;
    line += "\r\n";
    return line;
}

std::vector<BYTE> BuildText(const std::string& line) {
    std::vector<BYTE> out(line.begin(), line.end());
    out.push_back(0);
    return out;
}

std::optional<std::string> ParseText(const BYTE* body, int length) {
    if (!body || length <= 0) return std::nullopt;
    const void* zero = std::memchr(body, 0, static_cast<std::size_t>(length));
    if (!zero) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(body),
                          static_cast<std::size_t>(static_cast<const BYTE*>(zero) - body));
    return std::string(text.substr(0, CharsPrefix(text, kMaxLineChars)));
}

}  // namespace audition
