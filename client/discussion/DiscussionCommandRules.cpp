#include "discussion/DiscussionCommandRules.h"

#include "protocol/UserRecord.h"

namespace discussion_rules {

CommandRule PrivateTalk(const RuleInput& in) {
    CommandRule rule;
    const bool one = in.selectedIds.size() == 1 && !in.allSelected;
    rule.enabled = one && !in.adminMode && !in.anybodySpeaking;
    rule.checked = one && in.privateTabWithSelected;
    return rule;
}

CommandRule Score(const RuleInput& in) {
    CommandRule rule;
    rule.enabled = in.teacherSide && (!in.selectedIds.empty() || in.membersPresent);
    return rule;
}

bool AnybodySpeaking(const std::vector<const USER_RECORD*>& members, DWORD ownFlags) {
    if (ownFlags & kUserFlagSpeaking) return true;
    for (const USER_RECORD* r : members)
        if (r != nullptr && (r->flags & kUserFlagSpeaking)) return true;
    return false;
}

}  // namespace discussion_rules
