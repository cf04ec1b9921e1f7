#include "shell/CPalette.h"

BOOL CPalette::CreatePalette(const PALETTEENTRY* entries, int count) {
    if (!entries || count <= 0 || count > kMaxEntries) return FALSE;
    entries_.assign(entries, entries + count);
    return TRUE;
}

BOOL CPalette::DeleteObject() {
    BOOL had = IsCreated();
    entries_.clear();
    return had;
}

UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const {
    if (!out || start >= entries_.size()) return 0;
    UINT n = 0;
    for (UINT i = start; i < entries_.size() && n < count; ++i, ++n)
        out[n] = entries_[i];
    return n;
}

UINT CPalette::GetNearestPaletteIndex(COLORREF colour) const {
    UINT best = 0;
    long bestDistance = -1;
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    for (UINT i = 0; i < entries_.size(); ++i) {
        const long dr = entries_[i].peRed - r, dg = entries_[i].peGreen - g,
                   db = entries_[i].peBlue - b;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}
