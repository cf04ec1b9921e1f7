#include "whiteboard/RecordGaps.h"

#include <iterator>

int RecordGapTracker::NoteObject(DWORD sender, DWORD id1, DWORD id2, std::uint32_t nowMs) {
    if (sender == 0 || id1 != sender) return 0;
    auto found = senders_.find(sender);
    if (found == senders_.end()) {
        if (senders_.size() >= kMaxSenders) return 0;
        senders_.emplace(sender, Sender{id2, {}});
        return 0;
    }
    Sender& s = found->second;
    if (id2 <= s.highest) return Fill(s, id2);
    const DWORD jump = id2 - s.highest;
    if (jump > kMaxGap) {
        // Counting starts anew; what was awaited is no longer told.
        s.highest = id2;
        s.gaps.clear();
        return 0;
    }
    int lost = 0;
    if (jump > 1) {
        s.gaps[s.highest + 1] = Gap{id2 - 1, nowMs};
        while (s.gaps.size() > kMaxGapsPerSender) {
            const auto oldest = s.gaps.begin();
            lost += static_cast<int>(oldest->second.last - oldest->first + 1);
            s.gaps.erase(oldest);
        }
    }
    s.highest = id2;
    return lost;
}

int RecordGapTracker::Fill(Sender& s, DWORD number) {
    if (s.gaps.empty()) return 0;
    auto it = s.gaps.upper_bound(number);
    if (it == s.gaps.begin()) return 0;
    --it;
    const DWORD first = it->first;
    const Gap gap = it->second;
    if (number > gap.last) return 0;
    s.gaps.erase(it);
    if (first < number) s.gaps[first] = Gap{number - 1, gap.sinceMs};
    if (number < gap.last) s.gaps[number + 1] = Gap{gap.last, gap.sinceMs};
    return 0;
}

int RecordGapTracker::Expire(std::uint32_t nowMs) {
    int lost = 0;
    for (auto& [id, s] : senders_) {
        for (auto it = s.gaps.begin(); it != s.gaps.end();) {
            if (static_cast<std::uint32_t>(nowMs - it->second.sinceMs) >= kGraceMs) {
                lost += static_cast<int>(it->second.last - it->first + 1);
                it = s.gaps.erase(it);
            } else {
                ++it;
            }
        }
    }
    return lost;
}

bool RecordGapTracker::Awaiting() const {
    for (const auto& [id, s] : senders_)
        if (!s.gaps.empty()) return true;
    return false;
}
