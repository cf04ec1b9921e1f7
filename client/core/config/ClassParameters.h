// The class settings a teacher carries from computer to computer: kick-out time and score,
// screen casting without video, pasted-picture scaling and size, seat and whiteboard colours.
// The server keeps them as one 250-byte text "%d %d %d %d %d %d %d %d %d", NUL-terminated and
// zero-padded, handed over at logout and returned when the teacher enters a classroom.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "base/BaseTypes.h"
#include "protocol/ServerCommands.h"

// Width and height in pixels.
struct PasteSize {
    int cx = 320;
    int cy = 240;
    bool operator==(const PasteSize&) const = default;
};

class ClassParameters {
  public:
    static constexpr std::size_t kFieldSize = server_cmd::kClassParameterSize;
    static constexpr int kDefaultKickoutTime = 20;  // minutes
    static constexpr int kKickoutTimeForZero = 5;
    static constexpr int kDefaultKickoutScore = 5;
    static constexpr DWORD kDefaultSeatColor = 0xFF8000;
    static constexpr DWORD kDefaultWBColor = 0xFFFFFF;
    static constexpr int kDefaultPasteWidth = 320;
    static constexpr int kDefaultPasteHeight = 240;
    // Pasted pictures are scaled to the paste size, so a size from outside is kept within
    // what a picture can sensibly be.
    static constexpr int kMaxPasteDimension = 8192;  // pixels

    int m_nKickoutTime = kDefaultKickoutTime;
    BOOL m_bScreenNoVideo = 1;
    BOOL m_bPasteBmpScale = 0;
    BOOL m_bPasteBmpLimit = 1;
    DWORD m_crSeatColor = kDefaultSeatColor;  // 0x00BBGGRR
    DWORD m_crWBColor = kDefaultWBColor;
    PasteSize m_szPasteBmp;
    int m_nKickoutScore = kDefaultKickoutScore;

    // Fills the kFieldSize bytes at out and returns kFieldSize.
    int FormatClassParams(char* out) const;
    // Reads a field of kFieldSize bytes. A field holding an empty text changes nothing;
    // otherwise the nine numbers are read (missing ones count as 0, values beyond int are
    // clamped) with the rules for zeros. Bytes beyond the field are never read; a field
    // without a terminator is read up to its end.
    void ParseClassParams(const char* field);
    // The same for a field of any length (the first kFieldSize bytes count; a shorter one is
    // read as if zero-padded).
    void ParseClassParams(std::span<const char> field);

    // A paste size as stored: 0 or less gives the default, larger than kMaxPasteDimension
    // gives that maximum.
    static PasteSize SanePasteSize(int cx, int cy);
    // Reads up to count decimal numbers from text as "%d" would, stopping at the first thing
    // that is not a number; returns how many were read. Values beyond int are clamped.
    static std::size_t ReadNumbers(std::string_view text, std::span<int> out);
};
