#include "discussion/DiscussionEnvironment.h"

#include "base/FixedText.h"
#include "config/CSysParam.h"

DiscussionEnvironment DiscussionEnvironment::FromSysParam(CSysParam& param) {
    DiscussionEnvironment env;
    env.members = &param.m_UserList;
    env.me = [&param] { return param.m_Me; };
    env.powers = [&param] { return param.m_dwPowers; };
    env.showInfo = [&param] { return param.m_bShowInfo != 0; };
    env.playSound = [&param](UINT sound, bool repeat) { param.PlayEventSound(sound, repeat); };
    env.stopSound = [&param] { param.StopEventSound(); };
    env.now = [] { return QDateTime::currentDateTime(); };
    return env;
}

USER_RECORD DiscussionEnvironment::Me() const {
    return me ? me() : USER_RECORD{};
}

std::optional<USER_RECORD> DiscussionEnvironment::FindMember(DWORD id) const {
    const USER_RECORD mine = Me();
    if (mine.id != 0 && mine.id == id) return mine;
    if (!members) return std::nullopt;
    return members->CopyUser(id);
}

std::string DiscussionEnvironment::DisplayName(DWORD id) const {
    const auto member = FindMember(id);
    if (!member) return {};
    return std::string(FixedTextView(member->displayName));
}
