// When the frame's private-talk and score commands may be given, and when they show a tick.
// Plain functions of what the frame knows, so the rules are tested without a frame.
#pragma once

#include <vector>

#include "base/BaseTypes.h"

struct USER_RECORD;

namespace discussion_rules {

struct CommandRule {
    bool enabled = false;
    bool checked = false;
    bool operator==(const CommandRule&) const = default;
};

struct RuleInput {
    std::vector<DWORD> selectedIds;       // the member list's selection ("All member" gives none)
    bool allSelected = false;             // "All member" is selected
    bool adminMode = false;               // class-control mode
    bool teacherSide = false;             // I am the teacher or the assistant
    bool anybodySpeaking = false;         // any member, me included, holds the speaking flag
    bool membersPresent = false;          // the classroom has a member besides me
    bool privateTabWithSelected = false;  // a private-talk tab with the one selected member
};

// "Dialog" (private talk): given with exactly one member selected, outside class-control
// mode and while nobody speaks (neither he, nor I, nor anybody else); ticked while a
// private-talk tab with him is open.
CommandRule PrivateTalk(const RuleInput& in);
// "Add score" and "Decrease score": the teacher side's, with members selected or, with none
// (or "All member"), the whole class to score.
CommandRule Score(const RuleInput& in);

// Whether any of the members holds the speaking flag.
bool AnybodySpeaking(const std::vector<const USER_RECORD*>& members, DWORD ownFlags);

}  // namespace discussion_rules
