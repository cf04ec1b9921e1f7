#include "screen/ScreenBlockCodec.h"

#include <zstd.h>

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

// One context per thread: the capture thread and the receive threads code blocks at once.
ZSTD_CCtx* CompressContext() {
    thread_local std::unique_ptr<ZSTD_CCtx, CCtxFree> ctx(ZSTD_createCCtx());
    return ctx.get();
}
ZSTD_DCtx* DecompressContext() {
    thread_local std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
    return ctx.get();
}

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
