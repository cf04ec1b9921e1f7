// The std::function members through which the player's parts reach one another, by name, and
// whether each is filled. The frame that composes the parts fills every one; the parts list
// theirs so that the composition can be checked as a whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct PlayerSeam {
    std::string name;  // "<part>.<member>"
    bool filled = false;
};
using PlayerSeams = std::vector<PlayerSeam>;

void AddSeamState(PlayerSeams& out, std::string_view part, std::string_view member, bool filled);

template <typename F>
void AddSeam(PlayerSeams& out, std::string_view part, std::string_view member, const F& seam) {
    AddSeamState(out, part, member, static_cast<bool>(seam));
}
