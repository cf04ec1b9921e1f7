#include "screen/ScreenMessages.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"

namespace screen {

namespace {

void WriteMsg(ByteWriter& w, const WireMsg& m) {
    w.WriteU32(m.window);
    w.WriteU32(m.message);
    w.WriteU32(m.wParam);
    w.WriteU32(m.lParam);
    w.WriteU32(m.time);
    w.WriteI32(m.pointX);
    w.WriteI32(m.pointY);
}

bool DepthTaken(int bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

std::vector<BYTE> BuildInputBody(BYTE kind, const WireMsg& msg) {
    ByteWriter w(kInputBodyBytes);
    w.WriteU8(kind);
    WriteMsg(w, msg);
    return w.Bytes();
}

std::optional<InputBody> ParseInputBody(std::span<const BYTE> body) {
    if (body.size() < kInputBodyBytes) return std::nullopt;
    ByteReader r(body);
    InputBody in;
    in.kind = r.ReadU8();
    in.msg.window = r.ReadU32();
    in.msg.message = r.ReadU32();
    in.msg.wParam = r.ReadU32();
    in.msg.lParam = r.ReadU32();
    in.msg.time = r.ReadU32();
    in.msg.pointX = r.ReadI32();
    in.msg.pointY = r.ReadI32();
    if (!r.Ok()) return std::nullopt;
    return in;
}

std::vector<BYTE> BuildCursorBody(int x, int y) {
    WireMsg m;
    m.message = kWmMouseMove;
    m.lParam = MakeLParam(x, y);
    return BuildInputBody(0, m);
}

int WirePaletteCount(const BITMAPINFOHEADER& h) {
    if (h.biBitCount == 24 || h.biBitCount > 8) return 0;
    const DWORD full = 1u << h.biBitCount;
    if (h.biClrUsed == 0) return static_cast<int>(full);
    return static_cast<int>(std::min<DWORD>(h.biClrUsed, full));
}

bool AreaTaken(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxAreaSide && height <= kMaxAreaSide &&
           static_cast<long long>(width) * height <= kMaxAreaPixels;
}

std::optional<std::pair<int, int>> GetScreenFrameSize(std::span<const BYTE> body) {
    if (body.size() < 1 + sizeof(BITMAPINFOHEADER)) return std::nullopt;
    const int w = static_cast<int>(GetU32(body.data() + 5));
    const int h = static_cast<int>(GetU32(body.data() + 9));
    if (!AreaTaken(w, h)) return std::nullopt;
    return std::make_pair(w, h);
}

std::size_t BlockCountOffset(std::span<const BYTE> body) {
    if (body.size() < 1 + sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER h;
    std::memcpy(&h, body.data() + 1, sizeof h);
    const std::size_t at = 1 + sizeof h + 4 * static_cast<std::size_t>(WirePaletteCount(h));
    return at < body.size() ? at : 0;
}

std::optional<FrameView> ParseScreenFrame(std::span<const BYTE> body) {
    ByteReader r(body);
    FrameView f;
    f.style = r.ReadU8();
    if (!r.ReadBytes(&f.header, sizeof f.header)) return std::nullopt;
    if (f.style != kStyleCompressed && f.style != kStyleJpeg) return std::nullopt;
    const BITMAPINFOHEADER& h = f.header;
    if (!AreaTaken(h.biWidth, h.biHeight) || !DepthTaken(h.biBitCount)) return std::nullopt;
    const std::size_t paletteBytes = 4 * static_cast<std::size_t>(WirePaletteCount(h));
    if (!r.Has(paletteBytes)) return std::nullopt;
    f.palette = body.subspan(r.Position(), paletteBytes);
    r.Skip(paletteBytes);
    const int n = r.ReadU8();
    if (!r.Ok() || n < 1 || n > kMaxBlocks) return std::nullopt;
    f.blocks.reserve(static_cast<std::size_t>(n));
    // The work a frame may cause is bounded by its own area, before anything is decoded.
    const long long budget = kMaxFrameCover * static_cast<long long>(h.biWidth) * h.biHeight;
    long long covered = 0;
    for (int i = 0; i < n; ++i) {
        FrameBlock b;
        b.x = r.ReadU16();
        b.y = r.ReadU16();
        b.width = r.ReadU16();
        b.height = r.ReadU16();
        const DWORD length = r.ReadU32();
        if (!r.Ok() || !r.Has(length)) return std::nullopt;
        if (b.width < 1 || b.height < 1 || b.x + b.width > h.biWidth || b.y + b.height > h.biHeight)
            return std::nullopt;
        covered += static_cast<long long>(b.width) * b.height;
        if (covered > budget) return std::nullopt;
        b.data = body.subspan(r.Position(), length);
        r.Skip(length);
        f.blocks.push_back(b);
    }
    return f;
}

std::vector<std::vector<BYTE>> SplitBlockByBlock(std::span<const BYTE> message,
                                                 std::size_t headerBytes) {
    std::vector<std::vector<BYTE>> out;
    if (message.size() <= headerBytes) return out;
    const std::span<const BYTE> body = message.subspan(headerBytes);
    const std::size_t countAt = BlockCountOffset(body);
    if (countAt == 0) return out;
    const int n = body[countAt];
    std::size_t at = countAt + 1;
    for (int i = 0; i < n; ++i) {
        if (at + kBlockHeadBytes > body.size()) break;
        const std::size_t length = GetU32(body.data() + at + 8);
        if (length > body.size() - at - kBlockHeadBytes) break;
        std::vector<BYTE> m;
        m.reserve(headerBytes + countAt + 1 + kBlockHeadBytes + length);
        m.insert(m.end(), message.begin(),
                 message.begin() + static_cast<std::ptrdiff_t>(headerBytes + countAt));
        m.push_back(1);
        const auto block = body.subspan(at, kBlockHeadBytes + length);
        m.insert(m.end(), block.begin(), block.end());
        out.push_back(std::move(m));
        at += kBlockHeadBytes + length;
    }
    return out;
}

}  // namespace screen
