#include "screen/ScreenPenCommand.h"

#include <algorithm>
#include <cstring>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"

namespace screenpen {

bool IsBoardOp(BYTE op) {
    return op == kOpClear || op == kOpBlackBoard || op == kOpWhiteBoard || op == kOpOpened ||
           op == kOpClosed;
}

bool IsTool(int tool) {
    return tool == kToolPencil || (tool >= kToolLine && tool <= kToolText);
}

bool IsFreehandTool(int tool) {
    return tool == kToolPencil || tool == kToolEraser;
}

namespace {

void WriteFont(ByteWriter& out, const PenFont& f) {
    for (std::int32_t v : {f.height, f.width, f.escapement, f.orientation, f.weight})
        out.WriteU32(static_cast<std::uint32_t>(v));
    for (BYTE b : {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision,
                   f.quality, f.pitchAndFamily})
        out.WriteU8(b);
    char face[kFaceBytes] = {};
    std::memcpy(face, f.face.data(), std::min<std::size_t>(f.face.size(), kFaceBytes - 1));
    out.WriteBytes(face, kFaceBytes);
}

void ReadFont(ByteReader& in, PenFont* f) {
    f->height = in.ReadI32();
    f->width = in.ReadI32();
    f->escapement = in.ReadI32();
    f->orientation = in.ReadI32();
    f->weight = in.ReadI32();
    f->italic = in.ReadU8();
    f->underline = in.ReadU8();
    f->strikeOut = in.ReadU8();
    f->charSet = in.ReadU8();
    f->outPrecision = in.ReadU8();
    f->clipPrecision = in.ReadU8();
    f->quality = in.ReadU8();
    f->pitchAndFamily = in.ReadU8();
    char face[kFaceBytes] = {};
    if (!in.Has(kFaceBytes)) {
        in.MarkBad();
        return;
    }
    const auto rest = in.Rest();
    std::memcpy(face, rest.data(), kFaceBytes);
    in.Skip(kFaceBytes);
    // A name without its terminator is cut at the field's end.
    f->face.assign(face, strnlen(face, kFaceBytes));
}

void WritePoint(ByteWriter& out, PenPoint p) {
    out.WriteU32(static_cast<std::uint32_t>(p.x));
    out.WriteU32(static_cast<std::uint32_t>(p.y));
}

}  // namespace

std::vector<BYTE> EncodeBoardOp(BYTE op) {
    return {op};
}

std::vector<BYTE> EncodeHeader(const PenSettings& s) {
    ByteWriter out;
    out.WriteU8(s.tool);
    out.WriteU8(s.style);
    out.WriteU8(s.width);
    out.WriteU32(s.pen);
    out.WriteU32(s.second);
    WriteFont(out, s.font);
    out.WriteU8(s.textBackground);
    out.WriteU8(s.reserved);
    return out.Bytes();
}

std::vector<BYTE> EncodeFreehand(const PenSettings& s, std::span<const PenPoint> points) {
    std::vector<BYTE> head = EncodeHeader(s);
    ByteWriter out;
    out.WriteBytes(head.data(), head.size());
    out.WriteU32(static_cast<std::uint32_t>(points.size()));
    for (const PenPoint& p : points)
        WritePoint(out, p);
    return out.Bytes();
}

std::vector<BYTE> EncodeShape(const PenSettings& s, PenPoint start, PenPoint end) {
    return EncodeText(s, start, end, {});
}

std::vector<BYTE> EncodeText(const PenSettings& s, PenPoint topLeft, PenPoint bottomRight,
                             std::string_view text) {
    std::vector<BYTE> head = EncodeHeader(s);
    ByteWriter out;
    out.WriteBytes(head.data(), head.size());
    out.WriteU8(2);
    WritePoint(out, topLeft);
    WritePoint(out, bottomRight);
    // The text ends at its first zero: that is all a reader sees of it.
    const std::string_view shown = text.substr(0, std::min(text.find('\0'), text.size()));
    out.WriteBytes(shown.data(), shown.size());
    out.WriteU8(0);
    return out.Bytes();
}

std::optional<PenCommand> ParsePenCommand(std::span<const BYTE> bytes) {
    if (bytes.empty()) return std::nullopt;
    PenCommand c;
    if (IsBoardOp(bytes[0])) {
        c.op = bytes[0];
        return c;
    }
    if (!IsTool(bytes[0]) || bytes.size() < static_cast<std::size_t>(kHeaderBytes))
        return std::nullopt;
    ByteReader in(bytes);
    PenSettings& s = c.settings;
    s.tool = in.ReadU8();
    s.style = in.ReadU8();
    s.width = in.ReadU8();
    s.pen = in.ReadU32();
    s.second = in.ReadU32();
    ReadFont(in, &s.font);
    s.textBackground = in.ReadU8();
    s.reserved = in.ReadU8();
    if (!in.Ok()) return std::nullopt;
    if (IsFreehandTool(s.tool)) {
        const std::uint32_t count = in.ReadU32();
        if (!in.Ok() || count > in.Remaining() / 8) return std::nullopt;
        c.points.resize(count);
        for (PenPoint& p : c.points) {
            p.x = in.ReadI32();
            p.y = in.ReadI32();
        }
        return in.Ok() ? std::optional<PenCommand>(std::move(c)) : std::nullopt;
    }
    const BYTE n = in.ReadU8();
    if (!in.Ok() || n < 2 || n > in.Remaining() / 8) return std::nullopt;
    c.points.resize(n);
    for (PenPoint& p : c.points) {
        p.x = in.ReadI32();
        p.y = in.ReadI32();
    }
    const auto rest = in.Rest();
    const auto zero = std::find(rest.begin(), rest.end(), BYTE{0});
    if (!in.Ok() || zero == rest.end()) return std::nullopt;
    c.text.assign(reinterpret_cast<const char*>(rest.data()),
                  static_cast<std::size_t>(zero - rest.begin()));
    return c;
}

}  // namespace screenpen
