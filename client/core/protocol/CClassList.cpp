#include "protocol/CClassList.h"

int CClassList::Add(std::unique_ptr<CLASSROOM_RECORD> record) {
    if (!record) return -1;
    records_.push_back(std::move(record));
    return static_cast<int>(records_.size()) - 1;
}

int CClassList::IndexOf(DWORD id) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i]->id == id) return static_cast<int>(i);
    }
    return -1;
}

CLASSROOM_RECORD* CClassList::FindClassroom(DWORD id) const {
    const int index = IndexOf(id);
    return index < 0 ? nullptr : records_[static_cast<std::size_t>(index)].get();
}

void CClassList::RemoveAt(int index) {
    if (index < 0 || index >= GetSize()) return;
    records_.erase(records_.begin() + index);
}

CLASSROOM_RECORD* CClassList::GetAt(int index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return records_[static_cast<std::size_t>(index)].get();
}
