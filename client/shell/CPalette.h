// A logical palette: a list of colours that indexed pictures are mapped onto. On a true-colour
// display nothing has to be realised; the palette still maps colours to their nearest entry.
#pragma once

#include <vector>

#include "base/BaseTypes.h"
#include "shell/ColorRef.h"

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

class CPalette {
  public:
    static constexpr int kMaxEntries = 256 * 256;

    CPalette() = default;
    CPalette(const CPalette&) = delete;
    CPalette& operator=(const CPalette&) = delete;

    // Replaces the palette by count entries; FALSE for no entries or too many.
    BOOL CreatePalette(const PALETTEENTRY* entries, int count);
    // Forgets the palette; TRUE when there was one.
    BOOL DeleteObject();
    // TRUE while the palette holds entries.
    BOOL IsCreated() const { return !entries_.empty(); }
    int GetEntryCount() const { return static_cast<int>(entries_.size()); }
    // Copies up to count entries from start; the number copied.
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const;
    // The entry closest to colour (least squared distance; the lowest index on a tie); 0 for
    // an empty palette.
    UINT GetNearestPaletteIndex(COLORREF colour) const;
    const std::vector<PALETTEENTRY>& Entries() const { return entries_; }

  private:
    std::vector<PALETTEENTRY> entries_;
};
