#include "panes/MemberMenu.h"

#include <algorithm>

#include "config/CSysParam.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"

namespace {

constexpr int kShareProgramStyle = 2;

constexpr UINT kShareProgram = 32826;
constexpr UINT kRemoteTutor = 32837;
constexpr UINT kAuthoriseRecord = 32848;
constexpr UINT kAuthoriseWhiteboard = 32849;
constexpr UINT kStartClass = 32844;
constexpr UINT kStopClass = 32845;
constexpr UINT kSetClassInformation = 32860;

MenuEntry Item(UINT id, const char* text) {
    return MenuEntry{id, text, {}, false};
}
MenuEntry Separator() {
    return MenuEntry{};
}
MenuEntry Sub(const char* text, std::vector<MenuEntry> items) {
    return MenuEntry{0, text, std::move(items), false};
}

std::vector<MenuEntry> RemoteControl(bool withTutor) {
    std::vector<MenuEntry> v{Item(32836, "Remote command")};
    if (withTutor) v.push_back(Item(kRemoteTutor, "Remote tutor"));
    for (MenuEntry e : {Item(32838, "Lock computer"), Item(32859, "Lock and black"),
                        Item(32840, "Unlock computer"), Item(32839, "Restart computer"),
                        Item(32841, "Shut down computer")})
        v.push_back(e);
    return v;
}

std::vector<MenuEntry> RemoteSetting() {
    return {Item(32878, "56 Kbps"),     Item(32879, "64Kbps"),
            Item(32880, "128Kbps"),     Item(32881, "256Kbps"),
            Item(32882, "384Kbps"),     Item(32883, "512Kbps"),
            Item(32884, "784Kbps"),     Separator(),
            Item(32885, "Custimize...")};
}

std::vector<MenuEntry> AutoRoundMonitor() {
    return {Item(32894, "1 line video"), Item(32897, "2 line video"), Item(32895, "3 line video"),
            Item(32896, "4 line video"), Item(32898, "End auto monitor")};
}

void RemoveId(std::vector<MenuEntry>& items, UINT id) {
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->id == id && !it->IsSubmenu()) {
            items.erase(it);
            return;
        }
    }
}

void RemoveFromEnd(std::vector<MenuEntry>& items, std::size_t fromEnd) {
    if (items.size() >= fromEnd) items.erase(items.end() - static_cast<std::ptrdiff_t>(fromEnd));
}

// The frame's own commands on the selection (talk, message, score, view), offered below the
// popup's own items.
constexpr UINT kPrivateTalk = 32800;
constexpr UINT kSendMessage = 32801;
constexpr UINT kAddScore = 32827;
constexpr UINT kDecreaseScore = 32829;

void AppendFrameItems(std::vector<MenuEntry>& items, std::initializer_list<UINT> ids) {
    const std::vector<MenuEntry> all = MemberPopupItems(kPopupFrameOnly);
    for (UINT id : ids)
        for (const MenuEntry& e : all)
            if (e.id == id) items.push_back(e);
}

void MarkTutor(std::vector<MenuEntry>& items, DWORD memberId, int tutorUser) {
    for (MenuEntry& e : items) {
        if (e.id == kRemoteTutor && !e.IsSubmenu())
            e.checked = tutorUser >= 0 && static_cast<DWORD>(tutorUser) == memberId;
        MarkTutor(e.submenu, memberId, tutorUser);
    }
}

}  // namespace

std::vector<MenuEntry> MemberPopupItems(int popup) {
    switch (popup) {
        case kPopupTeacherToStudent:
            return {Item(32803, "Allow speaking"),
                    Item(32877, "Audition"),
                    Item(32805, "Allow cast video"),
                    Item(kShareProgram, "Share program"),
                    Item(kAuthoriseRecord, "Authonize record"),
                    Item(kAuthoriseWhiteboard, "Authonize use whiteboard"),
                    Separator(),
                    Item(32804, "Monitor video"),
                    Sub("Remote control", RemoteControl(true)),
                    Sub("Remote setting", RemoteSetting()),
                    Item(32834, "Kickout classroom"),
                    Item(32888, "Set as Speaker")};
        case kPopupTeacherToMany:
            return {Sub("classroom setting",
                        {Item(32850, "Authonize record"), Item(32852, "Disable record"),
                         Item(32851, "Authonize use whiteboard"),
                         Item(32853, "Disable use whiteboard")}),
                    Sub("Auto round monitor", AutoRoundMonitor()),
                    Sub("Remote control", RemoteControl(false)),
                    Sub("Remote setting", RemoteSetting())};
        case kPopupStudentToTeacher:
            return {Item(32793, "Hand up"), Item(32804, "Monitor video"),
                    Item(kShareProgram, "Share program")};
        case kPopupStudentToStudent:
            return {Item(32804, "Monitor video"), Item(kShareProgram, "Share program")};
        case kPopupStudentToMany:
            return {Sub("Auto round monitor", AutoRoundMonitor())};
        case kPopupNothingSelected:
            return {Item(kStartClass, "Start class"),
                    Item(kStopClass, "Stop class"),
                    Item(kSetClassInformation, "Set class information"),
                    Separator(),
                    Item(32861, "Find"),
                    Item(32892, "Sort")};
        case kPopupTeacherToAssistant:
            return {Item(32867, "authonize cast video"),      Item(32868, "authonize cast voice"),
                    Item(32869, "authonize cast screen"),     Item(32870, "authonize run course"),
                    Item(32871, "authonize control student"), Item(32804, "Monitor video")};
        case kPopupAssistantToTeacher:
            return {Item(32872, "Ask for cast video control"),
                    Item(32873, "Ask for cast voice control"),
                    Item(32874, "Ask for cast screen"),
                    Item(32875, "Ask for run course"),
                    Item(32876, "Ask for control student"),
                    Separator(),
                    Item(32803, "Allow speaking"),
                    Item(32805, "Allow cast video"),
                    Item(32804, "Monitor video")};
        case kPopupAssistantToCastComputer:
            return {Item(32803, "Allow speaking"), Item(32886, "Allow screencast"),
                    Item(32804, "Monitor video")};
        case kPopupFrameOnly:
            return {Item(32801, "Send message"),
                    Item(32832, "Report list"),
                    Item(32831, "Big icon"),
                    Item(32827, "Add score"),
                    Item(32829, "Decrease score"),
                    Item(32800, "Dialog"),
                    Item(32833, "Set background color")};
        default:
            return {};
    }
}

MemberMenu ChooseMemberMenu(const MemberMenuInput& in) {
    MemberMenu menu;
    const std::size_t n = in.selection.size();
    const USER_RECORD* one = n == 1 ? in.selection.front() : nullptr;
    if (one != nullptr && one->id == in.ownId) return menu;  // only myself: no menu

    const bool teacherSide = in.ownRole == kRoleTeacher || in.ownRole == kRoleAssistant;
    // An assistant without student control, or a teacher whose assistant has it, does not
    // steer remote settings (and, for the assistant, recording and whiteboard rights).
    const bool assistantLacksControl = in.ownRole == kRoleAssistant && in.teacherId != 0 &&
                                       (in.powers & kPowerStudentControl) == 0;
    const bool teacherDelegated = in.ownRole == kRoleTeacher && in.assistantId != 0 &&
                                  (in.powers & kPowerStudentControl) != 0;

    if (n == 0) {
        menu.popup = kPopupNothingSelected;
        menu.items = MemberPopupItems(menu.popup);
        if (!teacherSide) {
            RemoveId(menu.items, kStartClass);
            RemoveId(menu.items, kStopClass);
            RemoveId(menu.items, kSetClassInformation);
            if (!menu.items.empty()) menu.items.erase(menu.items.begin());  // the separator
        }
        AppendFrameItems(menu.frameItems, {32832, 32831, 32833});
        return menu;
    }

    if (teacherSide) {
        if (one != nullptr && (one->role == kRoleTeacher || one->role == kRoleAssistant)) {
            if (in.ownRole == kRoleTeacher) {
                menu.popup = kPopupTeacherToAssistant;
            } else {
                menu.popup = one->id == kCastComputerId ? kPopupAssistantToCastComputer
                                                        : kPopupAssistantToTeacher;
            }
            menu.items = MemberPopupItems(menu.popup);
            if (one->id != kCastComputerId)
                AppendFrameItems(menu.frameItems, {kPrivateTalk, kSendMessage});
        } else if (one != nullptr) {
            menu.popup = kPopupTeacherToStudent;
            menu.items = MemberPopupItems(menu.popup);
            if (in.screenCastStyle != kShareProgramStyle) RemoveId(menu.items, kShareProgram);
            MarkTutor(menu.items, one->id, in.tutorUser);
            if (assistantLacksControl) {
                RemoveId(menu.items, kAuthoriseRecord);
                RemoveId(menu.items, kAuthoriseWhiteboard);
                RemoveFromEnd(menu.items, 3);
            }
            if (teacherDelegated) RemoveFromEnd(menu.items, 3);
            AppendFrameItems(menu.frameItems,
                             {kPrivateTalk, kSendMessage, kAddScore, kDecreaseScore});
        } else {
            menu.popup = kPopupTeacherToMany;
            menu.items = MemberPopupItems(menu.popup);
            if (assistantLacksControl || teacherDelegated) RemoveFromEnd(menu.items, 2);
            AppendFrameItems(menu.frameItems, {kSendMessage, kAddScore, kDecreaseScore});
        }
        return menu;
    }

    if (one != nullptr) {
        menu.popup = one->id == in.teacherId ? kPopupStudentToTeacher : kPopupStudentToStudent;
        menu.items = MemberPopupItems(menu.popup);
        if (in.screenCastStyle != kShareProgramStyle) RemoveId(menu.items, kShareProgram);
        AppendFrameItems(menu.frameItems, {kPrivateTalk, kSendMessage});
    } else {
        menu.popup = kPopupStudentToMany;
        menu.items = MemberPopupItems(menu.popup);
        AppendFrameItems(menu.frameItems, {kSendMessage});
    }
    return menu;
}

std::vector<UINT> FlattenMenu(const std::vector<MenuEntry>& items) {
    std::vector<UINT> out;
    for (const MenuEntry& e : items) {
        if (e.IsSubmenu()) {
            const std::vector<UINT> sub = FlattenMenu(e.submenu);
            out.insert(out.end(), sub.begin(), sub.end());
        } else {
            out.push_back(e.id);
        }
    }
    return out;
}
