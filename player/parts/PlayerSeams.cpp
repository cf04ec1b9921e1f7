#include "player/parts/PlayerSeams.h"

void AddSeamState(PlayerSeams& out, std::string_view part, std::string_view member, bool filled) {
    PlayerSeam seam;
    seam.name.reserve(part.size() + 1 + member.size());
    seam.name.append(part).append(1, '.').append(member);
    seam.filled = filled;
    out.push_back(std::move(seam));
}
