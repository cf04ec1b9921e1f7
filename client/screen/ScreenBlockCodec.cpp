#include "screen/ScreenBlockCodec.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace screen {

namespace {

struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};
struct DStreamFree {
    void operator()(ZSTD_DStream* d) const { ZSTD_freeDStream(d); }
};

// One context per thread: the capture thread and the receive threads code blocks at once.
ZSTD_CCtx* CompressContext() {
    thread_local std::unique_ptr<ZSTD_CCtx, CCtxFree> ctx(ZSTD_createCCtx());
    return ctx.get();
}
ZSTD_DCtx* DecompressContext() {
    thread_local std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
    return ctx.get();
}

ZSTD_DStream* DecompressStream() {
    thread_local std::unique_ptr<ZSTD_DStream, DStreamFree> stream(ZSTD_createDStream());
    return stream.get();
}

// The streaming decoder keeps a window of the size a frame asks for: 1 MB at most. Our level
// asks for 512 KB (or the block's size when smaller); a frame that asks for more is refused
// before any of it is made.
constexpr int kMaxWindowLog = 20;

}  // namespace

std::size_t MemEncodeBound(std::size_t n) {
    return ZSTD_compressBound(n);
}

std::size_t DecodedSize(std::span<const BYTE> in) {
    const unsigned long long declared = ZSTD_getFrameContentSize(in.data(), in.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN ||
        declared > 0x7FFFFFFF)
        return 0;
    return static_cast<std::size_t>(declared);
}

int MemEncode(std::span<BYTE> out, std::span<const BYTE> in) {
    ZSTD_CCtx* ctx = CompressContext();
    if (!ctx || in.empty()) return 0;
    const std::size_t n =
        ZSTD_compressCCtx(ctx, out.data(), out.size(), in.data(), in.size(), kCompressLevel);
    if (ZSTD_isError(n) || n > 0x7FFFFFFF) return 0;
    return static_cast<int>(n);
}

BOOL MemDecode(std::span<BYTE> out, std::span<const BYTE> in) {
    // The declared size is read first: a frame that would grow past the block is refused
    // before any work (a small frame can claim gigabytes).
    const unsigned long long declared = ZSTD_getFrameContentSize(in.data(), in.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN ||
        declared != out.size())
        return FALSE;
    if (ZSTD_findFrameCompressedSize(in.data(), in.size()) != in.size()) return FALSE;
    ZSTD_DCtx* ctx = DecompressContext();
    if (!ctx) return FALSE;
    const std::size_t n = ZSTD_decompressDCtx(ctx, out.data(), out.size(), in.data(), in.size());
    return !ZSTD_isError(n) && n == out.size();
}

BOOL MemDecodePieces(std::span<const BYTE> in, std::size_t rawSize, std::span<BYTE> buffer,
                     const std::function<void(std::span<const BYTE>)>& piece) {
    if (rawSize == 0 || buffer.empty()) return FALSE;
    const unsigned long long declared = ZSTD_getFrameContentSize(in.data(), in.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN ||
        declared != rawSize)
        return FALSE;
    if (ZSTD_findFrameCompressedSize(in.data(), in.size()) != in.size()) return FALSE;
    ZSTD_DStream* stream = DecompressStream();
    if (!stream) return FALSE;
    ZSTD_DCtx_reset(stream, ZSTD_reset_session_only);
    ZSTD_DCtx_setParameter(stream, ZSTD_d_windowLogMax, kMaxWindowLog);
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    std::size_t produced = 0;
    std::size_t last = 1;  // 0 once the frame ended
    while (produced < rawSize) {
        const std::size_t room = std::min(buffer.size(), rawSize - produced);
        ZSTD_outBuffer output{buffer.data(), room, 0};
        // Fill this part whole (the last part: the rest of the block).
        while (output.pos < output.size) {
            const std::size_t before = input.pos;
            const std::size_t outBefore = output.pos;
            last = ZSTD_decompressStream(stream, &output, &input);
            if (ZSTD_isError(last)) return FALSE;
            if (last == 0 && output.pos < output.size) return FALSE;           // ended short
            if (input.pos == before && output.pos == outBefore) return FALSE;  // no progress
        }
        produced += output.pos;
        piece(std::span<const BYTE>(buffer.data(), output.pos));
    }
    // Exactly rawSize: the frame must end here with all of its input read.
    if (last != 0) {
        BYTE extra = 0;
        ZSTD_outBuffer tail{&extra, 1, 0};
        last = ZSTD_decompressStream(stream, &tail, &input);
        if (ZSTD_isError(last) || tail.pos != 0) return FALSE;
    }
    return last == 0 && input.pos == input.size ? TRUE : FALSE;
}

int CompressScreenBlock(std::span<const BYTE> bits, std::span<BYTE> out) {
    if (bits.empty() || bits.size() > 0x7FFFFFFF) return 0;
    if (out.size() >= bits.size()) {
        // Only a result smaller than the bits is worth sending, so it may not need more room.
        const int n = MemEncode(out.first(bits.size() - 1), bits);
        if (n > 0 && static_cast<std::size_t>(n) < bits.size()) return n;
        std::memcpy(out.data(), bits.data(), bits.size());
        return static_cast<int>(bits.size());
    }
    const int n = MemEncode(out, bits);
    return n > 0 && static_cast<std::size_t>(n) < bits.size() ? n : 0;
}

int DecompressScreenBlock(std::span<const BYTE> data, std::span<BYTE> out) {
    if (out.empty()) return 0;
    if (data.size() >= out.size()) {
        std::memcpy(out.data(), data.data(), out.size());
        return static_cast<int>(out.size());
    }
    return MemDecode(out, data) ? static_cast<int>(out.size()) : 0;
}

}  // namespace screen
