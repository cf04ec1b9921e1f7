// Writes mpg4head.dat: for every cast width, the stream-header frame our own MS-MPEG4 v2
// encoder makes (sequence byte 0, then a black key frame), at the record's fixed offset and
// zero-padded to its length. Run at build time; fails when a frame does not fit its record.
#include <cstdio>
#include <fstream>
#include <vector>

#include "media/CVideoCodec.h"
#include "media/VideoFrame.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_mpg4head <output file>\n");
        return 2;
    }
    std::vector<BYTE> file(CVideoCodec::kHeaderFileSize, 0);
    for (const auto& rec : CVideoCodec::kHeaderRecords) {
        int height = 0;
        for (const auto& s : video::kSizes)
            if (s.width == rec.width) height = s.height;
        VideoCodecSettings settings;
        settings.sendMpg4Head = true;
        CVideoCodec codec(settings);
        if (!codec.OpenCompressor(rec.width, height, 50)) return 1;
        std::vector<BYTE> black(static_cast<std::size_t>(rec.width) * height * 3, 0);
        std::vector<BYTE> out(black.size() + 256);
        codec.Compress(black, out);
        const int n = codec.GetStreamHeader(out);
        if (n <= 0 || n > rec.length) {
            std::fprintf(stderr, "header of width %d: %d bytes, record holds %d\n", rec.width, n,
                         rec.length);
            return 1;
        }
        std::copy(out.begin(), out.begin() + n, file.begin() + rec.offset);
    }
    std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return f ? 0 : 1;
}
