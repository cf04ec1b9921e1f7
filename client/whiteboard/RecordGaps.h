// Finds whiteboard records that never arrived. Every member numbers the objects it creates and
// sends 0, 1, 2, ... (the second half of their id pair); a member that receives a new object of
// a sender with a number past the next one expected knows the ones between are on their way or
// lost. A number still missing after kGraceMs is taken for lost: the receiving path (UDP relays
// in the default set-up) dropped it, and this member's board lacks that drawing.
//
// Only a sender's own objects count (the first half of the pair is the sender), the first
// number heard from a sender is where counting starts (what came before this member joined is
// not owed), an older number fills its gap or is a later change of an object, and a jump of
// more than kMaxGap starts counting anew (a restarted program, or a forged number) rather than
// report thousands lost. Not thread-safe: the owner locks.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>

#include "base/BaseTypes.h"

class RecordGapTracker {
  public:
    static constexpr std::uint32_t kGraceMs = 3000;
    static constexpr DWORD kMaxGap = 65536;
    // Gaps kept per sender; beyond, the oldest is taken for lost at once.
    static constexpr std::size_t kMaxGapsPerSender = 256;
    static constexpr std::size_t kMaxSenders = 1024;

    // An object record (creator id1, number id2) heard from sender at nowMs. Returns the
    // numbers taken for lost at once (gaps pushed out of the bounds).
    int NoteObject(DWORD sender, DWORD id1, DWORD id2, std::uint32_t nowMs);
    // Numbers missing for kGraceMs by nowMs: taken for lost and forgotten.
    int Expire(std::uint32_t nowMs);
    // Some number is still awaited.
    bool Awaiting() const;

  private:
    struct Gap {
        DWORD last = 0;  // the gap is [first, last]; first is the key
        std::uint32_t sinceMs = 0;
    };
    struct Sender {
        DWORD highest = 0;
        std::map<DWORD, Gap> gaps;
    };
    int Fill(Sender& s, DWORD number);
    std::unordered_map<DWORD, Sender> senders_;
};
