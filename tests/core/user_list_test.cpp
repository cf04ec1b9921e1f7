#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "protocol/CClassList.h"
#include "protocol/CUserList.h"

namespace {

USER_RECORD Member(DWORD id, DWORD role, DWORD flags = 0) {
    USER_RECORD r;
    r.id = id;
    r.role = role;
    r.flags = flags;
    return r;
}

TEST(CUserListTest, LooksMembersUpByIdFirstMatchFirst) {
    CUserList list;
    EXPECT_EQ(list.Add(Member(10, kRoleStudent)), 0);
    EXPECT_EQ(list.Add(Member(20, kRoleTeacher)), 1);
    USER_RECORD dup = Member(10, kRoleAssistant);
    EXPECT_EQ(list.Add(dup), 2);
    EXPECT_EQ(list.Add(std::unique_ptr<USER_RECORD>()), -1);

    EXPECT_EQ(list.IndexOf(10), 0);
    EXPECT_EQ(list.IndexOf(20), 1);
    EXPECT_EQ(list.IndexOf(30), -1);
    ASSERT_NE(list.FindUser(10), nullptr);
    EXPECT_EQ(list.FindUser(10)->role, kRoleStudent);
    EXPECT_EQ(list.FindUser(30), nullptr);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);

    list.RemoveAt(0);
    EXPECT_EQ(list.FindUser(10)->role, kRoleAssistant);  // the later duplicate shows now
    list.RemoveAt(7);                                    // out of range: nothing
    list.RemoveAt(-1);
    EXPECT_EQ(list.GetSize(), 2);
    list.DeleteAll();
    EXPECT_EQ(list.GetSize(), 0);
}

TEST(CUserListTest, TeacherSideAndInCharge) {
    CUserList list;
    EXPECT_TRUE(list.IsTeacherSideUser(0xFFFFFFFF));  // the cast computer, even unlisted
    EXPECT_FALSE(list.IsTeacherSideUser(1));
    list.Add(Member(1, kRoleTeacher, kUserFlagInCharge));
    list.Add(Member(2, kRoleAssistant));
    list.Add(Member(3, kRoleStudent, kUserFlagInCharge | kUserFlagHandUp));
    list.Add(Member(4, kRoleStudent));
    EXPECT_TRUE(list.IsTeacherSideUser(1));
    EXPECT_TRUE(list.IsTeacherSideUser(2));
    EXPECT_FALSE(list.IsTeacherSideUser(3));
    EXPECT_FALSE(list.IsTeacherSideUser(99));
    EXPECT_TRUE(list.IsUserInCharge(1));
    EXPECT_FALSE(list.IsUserInCharge(2));
    EXPECT_TRUE(list.IsUserInCharge(3));
    EXPECT_FALSE(list.IsUserInCharge(99));
    EXPECT_FALSE(list.IsUserInCharge(0xFFFFFFFF));
}

// A thread that holds the member lock keeps its record: the removal waits for the lock.
TEST(CUserListTest, RemovalWaitsForAThreadUsingARecord) {
    CUserList list;
    list.Add(Member(5, kRoleStudent));

    std::mutex m;
    std::condition_variable cv;
    bool holding = false;
    bool release = false;
    DWORD seenId = 0;
    std::thread user([&] {
        auto memberLock = list.Lock();
        USER_RECORD* r = list.FindUser(5);
        {
            std::lock_guard g(m);
            holding = true;
        }
        cv.notify_all();
        std::unique_lock g(m);
        cv.wait_for(g, std::chrono::seconds(30), [&] { return release; });
        seenId = r ? r->id : 0;  // still valid: nobody could free it
    });
    {
        std::unique_lock g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return holding; }));
    }
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        list.RemoveAt(0);
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load());
    {
        std::lock_guard g(m);
        release = true;
    }
    cv.notify_all();
    user.join();
    remover.join();
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(seenId, 5u);
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_FALSE(list.CopyUser(5).has_value());
}

TEST(CClassListTest, FindsAndRemovesClassrooms) {
    CClassList list;
    CLASSROOM_RECORD a;
    a.id = 1;
    a.capacity = 40;
    CLASSROOM_RECORD b;
    b.id = 2;
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Add(b), 1);
    ASSERT_NE(list.FindClassroom(1), nullptr);
    EXPECT_EQ(list.FindClassroom(1)->capacity, 40u);
    EXPECT_EQ(list.FindClassroom(3), nullptr);
    list.RemoveAt(5);
    list.RemoveAt(0);
    EXPECT_EQ(list.FindClassroom(1), nullptr);
    EXPECT_EQ(list.IndexOf(2), 0);
    list.DeleteAll();
    EXPECT_EQ(list.GetSize(), 0);
}

}  // namespace
