#include "protocol/CUserList.h"

#include "protocol/ProtocolHeaders.h"

int CUserList::Add(std::unique_ptr<USER_RECORD> record) {
    if (!record) return -1;
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
    return static_cast<int>(records_.size()) - 1;
}

int CUserList::IndexOf(DWORD id) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i]->id == id) return static_cast<int>(i);
    }
    return -1;
}

USER_RECORD* CUserList::FindUser(DWORD id) const {
    const int index = IndexOf(id);
    return index < 0 ? nullptr : records_[static_cast<std::size_t>(index)].get();
}

void CUserList::RemoveAt(int index) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= GetSize()) return;
    records_.erase(records_.begin() + index);
}

void CUserList::DeleteAll() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

USER_RECORD* CUserList::GetAt(int index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return records_[static_cast<std::size_t>(index)].get();
}

bool CUserList::IsTeacherSideUser(DWORD id) const {
    if (id == kCastComputerId) return true;
    const USER_RECORD* r = FindUser(id);
    return r != nullptr && (r->role == kRoleTeacher || r->role == kRoleAssistant);
}

bool CUserList::IsUserInCharge(DWORD id) const {
    const USER_RECORD* r = FindUser(id);
    return r != nullptr && (r->flags & kUserFlagInCharge) != 0;
}

std::optional<USER_RECORD> CUserList::CopyUser(DWORD id) const {
    std::lock_guard lock(mutex_);
    const USER_RECORD* r = FindUser(id);
    if (r == nullptr) return std::nullopt;
    return *r;
}
