// The members of my classroom, as the server reported them. The list owns its records.
//
// Threads: the list is changed on the user-interface thread only (the server-command
// handler). Other threads (network receive threads, media workers) hold the member lock while
// they look a member up and use its record, because removing a member frees its record; every
// change takes that lock too, so a holder never sees the list half-changed. The user-interface
// thread may read without the lock. The lock is recursive: the server handler holds it around
// a removal, as the member lock of the main frame.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/UserRecord.h"

class CUserList {
  public:
    CUserList() = default;
    ~CUserList() = default;
    CUserList(const CUserList&) = delete;
    CUserList& operator=(const CUserList&) = delete;

    // Appends a record (taking ownership); returns its index, or −1 for a null record.
    int Add(std::unique_ptr<USER_RECORD> record);
    int Add(const USER_RECORD& record) { return Add(std::make_unique<USER_RECORD>(record)); }
    // First index whose record has that id, or −1.
    int IndexOf(DWORD id) const;
    // The first record with that id, or null.
    USER_RECORD* FindUser(DWORD id) const;
    // Removes the entry and frees its record; an index out of range changes nothing.
    void RemoveAt(int index);
    // Frees every record and empties the list.
    void DeleteAll();

    int GetSize() const { return static_cast<int>(records_.size()); }
    // The record at index, or null when out of range.
    USER_RECORD* GetAt(int index) const;

    // True for the cast computer (0xFFFFFFFF) and for listed teachers and assistants.
    bool IsTeacherSideUser(DWORD id) const;
    // True when the member is listed and holds the in-charge flag.
    bool IsUserInCharge(DWORD id) const;

    // The member lock (see above).
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }
    // A copy of a member's record taken under the lock, for threads other than the
    // user-interface thread.
    std::optional<USER_RECORD> CopyUser(DWORD id) const;

  private:
    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<USER_RECORD>> records_;
};
