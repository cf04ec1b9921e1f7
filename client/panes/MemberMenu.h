// The member list's context menu: which popup the selection and my role call for, and which
// of its items stay. Kept apart from the list so the choice is a plain function of its inputs.
#pragma once

#include <string>
#include <vector>

#include "base/BaseTypes.h"

struct USER_RECORD;

// One item: a command (id non-zero), a separator (id 0, no submenu) or a submenu.
struct MenuEntry {
    UINT id = 0;
    std::string text;
    std::vector<MenuEntry> submenu;
    bool checked = false;
    bool IsSeparator() const { return id == 0 && submenu.empty() && text.empty(); }
    bool IsSubmenu() const { return !submenu.empty(); }
};

// The popups of the member list's menu, by index.
enum MemberPopup : int {
    kPopupNone = -1,  // no menu at all
    kPopupTeacherToStudent = 0,
    kPopupTeacherToMany = 1,
    kPopupStudentToTeacher = 2,
    kPopupStudentToStudent = 3,
    kPopupStudentToMany = 4,
    kPopupNothingSelected = 5,
    kPopupTeacherToAssistant = 6,
    kPopupAssistantToTeacher = 7,
    kPopupAssistantToCastComputer = 8,
    kPopupFrameOnly = 9,  // never shown itself: its items end the shown popups
};
inline constexpr int kMemberPopupCount = 10;

struct MemberMenuInput {
    DWORD ownId = 0;
    DWORD ownRole = 0;
    std::vector<const USER_RECORD*> selection;  // GetSelectedMembers
    DWORD teacherId = 0;                        // the teacher copy's id (0: none known)
    DWORD assistantId = 0;                      // the assistant copy's id (0: none known)
    DWORD powers = 0;                           // assistant powers
    int screenCastStyle = 0;
    int tutorUser = -1;  // member under remote tutoring
};

struct MemberMenu {
    int popup = kPopupNone;
    std::vector<MenuEntry> items;
    // The frame's commands on the selection, shown below the popup's items after a separator.
    std::vector<MenuEntry> frameItems;
};

// Popup index as the menu resource holds it, untrimmed.
std::vector<MenuEntry> MemberPopupItems(int popup);
// The menu a right click shows for this input: the popup trimmed as the selection and my role
// ask, and the frame's commands that act on the selection (talk, message, scores; the list's
// views with no selection).
MemberMenu ChooseMemberMenu(const MemberMenuInput& in);
// Command ids of the menu in order, submenus flattened, separators as 0 (for tests and logs).
std::vector<UINT> FlattenMenu(const std::vector<MenuEntry>& items);
