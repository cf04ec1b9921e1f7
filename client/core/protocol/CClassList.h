// The server's classrooms, as the server reported them. The list owns its records and is used
// on the user-interface thread only (server-command handler, classroom selection dialog).
#pragma once

#include <memory>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ClassroomRecord.h"

class CClassList {
  public:
    CClassList() = default;
    ~CClassList() = default;
    CClassList(const CClassList&) = delete;
    CClassList& operator=(const CClassList&) = delete;

    // Appends a record (taking ownership); returns its index, or −1 for a null record.
    int Add(std::unique_ptr<CLASSROOM_RECORD> record);
    int Add(const CLASSROOM_RECORD& record) {
        return Add(std::make_unique<CLASSROOM_RECORD>(record));
    }
    // First index whose record has that id, or −1.
    int IndexOf(DWORD id) const;
    // The first record with that id, or null.
    CLASSROOM_RECORD* FindClassroom(DWORD id) const;
    // Removes the entry and frees its record; an index out of range changes nothing.
    void RemoveAt(int index);
    // Frees every record and empties the list.
    void DeleteAll() { records_.clear(); }

    int GetSize() const { return static_cast<int>(records_.size()); }
    // The record at index, or null when out of range.
    CLASSROOM_RECORD* GetAt(int index) const;

  private:
    std::vector<std::unique_ptr<CLASSROOM_RECORD>> records_;
};
