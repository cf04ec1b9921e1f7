// The enabled and ticked states of the private-talk ("Dialog") and score commands.
#include <gtest/gtest.h>

#include "discussion/DiscussionCommandRules.h"
#include "protocol/UserRecord.h"

namespace {

using discussion_rules::CommandRule;
using discussion_rules::RuleInput;

TEST(DiscussionCommandRules, PrivateTalkNeedsOneMemberNoClassControlAndNobodySpeaking) {
    struct Case {
        const char* name;
        RuleInput in;
        CommandRule expected;
    };
    auto one = [](DWORD id) {
        RuleInput in;
        in.selectedIds = {id};
        return in;
    };
    RuleInput admin = one(5);
    admin.adminMode = true;
    RuleInput speaking = one(5);
    speaking.anybodySpeaking = true;
    RuleInput open = one(5);
    open.privateTabWithSelected = true;
    RuleInput openSpeaking = open;
    openSpeaking.anybodySpeaking = true;
    RuleInput two;
    two.selectedIds = {5, 6};
    RuleInput all = one(5);
    all.allSelected = true;
    const Case cases[] = {
        {"one member", one(5), {true, false}},
        {"nothing selected", RuleInput{}, {false, false}},
        {"two members", two, {false, false}},
        {"all members", all, {false, false}},
        {"class-control mode", admin, {false, false}},
        {"somebody speaking", speaking, {false, false}},
        {"tab open", open, {true, true}},
        {"tab open while somebody speaks", openSpeaking, {false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(discussion_rules::PrivateTalk(c.in), c.expected) << c.name;
}

TEST(DiscussionCommandRules, ScoresAreTheTeacherSidesWithSomebodyToScore) {
    RuleInput in;
    in.teacherSide = true;
    EXPECT_FALSE(discussion_rules::Score(in).enabled);  // nobody in the class
    in.membersPresent = true;
    EXPECT_TRUE(discussion_rules::Score(in).enabled);  // the whole class
    in.selectedIds = {5};
    EXPECT_TRUE(discussion_rules::Score(in).enabled);
    in.teacherSide = false;
    EXPECT_FALSE(discussion_rules::Score(in).enabled);
    EXPECT_FALSE(discussion_rules::Score(in).checked);
}

TEST(DiscussionCommandRules, SpeakingIsAnyMembersOrMine) {
    USER_RECORD a{};
    USER_RECORD b{};
    b.flags = kUserFlagHandUp;
    EXPECT_FALSE(discussion_rules::AnybodySpeaking({&a, &b, nullptr}, 0));
    EXPECT_TRUE(discussion_rules::AnybodySpeaking({&a, &b}, kUserFlagSpeaking));
    b.flags |= kUserFlagSpeaking;
    EXPECT_TRUE(discussion_rules::AnybodySpeaking({&a, &b}, 0));
}

}  // namespace
