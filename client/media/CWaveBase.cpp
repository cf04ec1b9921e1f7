#include "media/CWaveBase.h"

#include <algorithm>
#include <cstdlib>

#include "base/ByteOrder.h"

short CWaveBase::CalcVolume(const BYTE* pcm, int len, int bits) {
    if (!pcm || len <= 0) return 0;
    int peak = 0;
    if (bits == 8) {
        for (int i = 0; i < len; ++i)
            peak = std::max(peak, std::abs((pcm[i] - 128) * 256));
    } else {
        for (int i = 0; i + 1 < len; i += 2)
            peak = std::max(peak,
                            std::abs(static_cast<int>(static_cast<std::int16_t>(GetU16(pcm + i)))));
    }
    return static_cast<short>(std::min(peak, 32767));
}
