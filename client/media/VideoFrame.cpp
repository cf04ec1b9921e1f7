#include "media/VideoFrame.h"

#include "base/ByteOrder.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"

#include <cstring>

namespace video {

std::optional<VideoFrameView> ParseVideoFrame(std::span<const BYTE> body) {
    if (body.size() <= kFrameHeadSize || body.size() > kMaxBodySize) return std::nullopt;
    VideoFrameView v;
    v.codec = body[0];
    v.width = GetU16(body.data() + 1);
    v.height = GetU16(body.data() + 3);
    if (v.codec >= kFirstBadCodec) return std::nullopt;
    if (v.width < kMinWidth || v.width > kMaxWidth) return std::nullopt;
    if (v.height < kMinHeight || v.height > kMaxHeight) return std::nullopt;
    v.data = body.subspan(kFrameHeadSize);
    return v;
}

void AppendFrameHead(std::vector<BYTE>& out, int codec, int width, int height) {
    out.push_back(static_cast<BYTE>(codec));
    out.push_back(static_cast<BYTE>(width & 0xFF));
    out.push_back(static_cast<BYTE>((width >> 8) & 0xFF));
    out.push_back(static_cast<BYTE>(height & 0xFF));
    out.push_back(static_cast<BYTE>((height >> 8) & 0xFF));
}

std::vector<BYTE> BuildVideoFrameMessage(bool toGroup, DWORD myId, int codec, int width, int height,
                                         std::span<const BYTE> data, std::size_t* headerSize) {
    ByteWriter out;
    if (toGroup)
        AppendRelayHeaderToGroup(out, CastGroupId(myId), kVideoFrameWord, myId);
    else
        AppendCommandHeader(out, kVideoFrameWord, myId);
    if (headerSize) *headerSize = out.Bytes().size();
    std::vector<BYTE> message = out.Bytes();
    message.reserve(message.size() + kFrameHeadSize + data.size());
    AppendFrameHead(message, codec, width, height);
    message.insert(message.end(), data.begin(), data.end());
    return message;
}

std::vector<BYTE> BuildViewRequestBody(const ViewRequest& r) {
    std::vector<BYTE> b(kViewRequestSize);
    PutU16(b.data(), static_cast<WORD>(r.width));
    PutU16(b.data() + 2, static_cast<WORD>(r.height));
    b[4] = static_cast<BYTE>(r.codec);
    b[5] = static_cast<BYTE>(r.fps);
    b[6] = static_cast<BYTE>(r.quality);
    // The address is held in network order and goes out byte for byte as held.
    std::memcpy(b.data() + 7, &r.ip, 4);
    PutU16(b.data() + 11, r.port);
    return b;
}

std::optional<ViewRequest> ParseViewRequest(std::span<const BYTE> body) {
    if (body.size() < kViewRequestSize) return std::nullopt;
    ViewRequest r;
    r.width = GetU16(body.data());
    r.height = GetU16(body.data() + 2);
    r.codec = body[4];
    r.fps = body[5];
    r.quality = body[6];
    std::memcpy(&r.ip, body.data() + 7, 4);
    r.port = GetU16(body.data() + 11);
    return r;
}

}  // namespace video
