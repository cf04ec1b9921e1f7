// File distribution in the main frame: the server's file messages through WM_USER+202 make
// receivers only for files from the teacher side, an opened distribution goes to the
// courseware seam, the class control's stop drops the receivers, and "Send file" opens the
// send dialog for the member in charge only.
#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameFilesPart.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "filedist/CSendFileDlg.h"
#include "filedist/FileDistributor.h"
#include "filedist/FileMessages.h"
#include "frame_world_fixture.h"
#include "net/ServerMessageHandler.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"

namespace {

using frametest::Bytes;
using qttest::SpinUntil;
using namespace filedist;

using frametest::kSecondStudentId;
using frametest::kTeacherId;
using frametest::kThirdStudentId;
constexpr char kCourseUrl[] = "http://127.0.0.1:8080/course/";

struct FilesFrame : frametest::World {
    explicit FilesFrame(bool teacher) {
        CSysParam& p = SysParam();
        p.m_Me.id = teacher ? kTeacherId : kSecondStudentId;
        p.m_Me.role = teacher ? kRoleTeacher : kRoleStudent;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        if (teacher) p.m_Me.flags |= kUserFlagInCharge;
        p.m_Me.receiveProtocol = kReceivePushed;
        p.m_szReceiveDir = (home.Path() / "recv").string();
        p.m_szCourseURL = kCourseUrl;
        std::snprintf(p.m_Me.loginName, sizeof p.m_Me.loginName, "%s", teacher ? "teacher" : "s1");
        frametest::AddMember(kTeacherId, kRoleTeacher);
        frametest::AddMember(kSecondStudentId, kRoleStudent);
        frametest::AddMember(kThirdStudentId, kRoleStudent);
    }
    bool Make() {
        part = MakeFrame<FrameFilesPart>();
        return frame->Create();
    }
    // Server command 22 as the server handler hands it to the frame.
    void Deliver(BYTE sub, const Bytes& body) {
        const WPARAM wParam = (static_cast<WPARAM>(body.size()) << 16) | sub;
        frame->OnWindowMessage(ServerMessageHandler::kFileMessage, wParam,
                               reinterpret_cast<LPARAM>(body.data()));
    }
    // A relayed notice as the frame gets it: from the sender id on.
    static Bytes NoticeBody(const Bytes& notice) {
        return Bytes(notice.begin() + 16, notice.end());
    }
    void Info(DWORD fileId, const std::string& name, DWORD from) {
        Deliver(kSubInfo, NoticeBody(BuildInfoNotice(from, FileInfo{fileId, name, 100, 0})));
    }
    std::size_t Receivers() const { return part->Distributor()->ReceiverCount(); }
    CSendFileDlg* SendDialog() const {
        for (auto* d : frame->findChildren<CSendFileDlg*>())
            if (d->isVisible()) return d;
        return nullptr;
    }

    FrameFilesPart* part = nullptr;
};

TEST(FrameFiles, OnlyTheTeacherSidesFilesMakeReceivers) {
    FilesFrame w(false);
    ASSERT_TRUE(w.Make());
    ASSERT_NE(w.part->Distributor(), nullptr);
    w.Info(5, "teacher\\a.txt", kThirdStudentId);
    EXPECT_EQ(w.Receivers(), 0u);
    w.Info(6, "teacher\\b.txt", kTeacherId);
    EXPECT_EQ(w.Receivers(), 1u);
    ASSERT_NE(w.part->Distributor()->FindReceiver(6), nullptr);
    // A fellow student handed the in-charge token distributes too.
    SysParam().m_UserList.FindUser(kThirdStudentId)->flags |= kUserFlagInCharge;
    w.Info(7, "teacher\\c.txt", kThirdStudentId);
    EXPECT_EQ(w.Receivers(), 2u);
    // The class control's full stop drops them.
    w.frame->Control().StopAllActivities(TRUE);
    EXPECT_EQ(w.Receivers(), 0u);
}

TEST(FrameFiles, AnOpenedDistributionGoesToTheCoursewarePane) {
    FilesFrame w(false);
    SysParam().m_Me.receiveProtocol = 1;  // pulled files: the end notice counts
    ASSERT_TRUE(w.Make());
    std::vector<std::string> navigated;
    // A page another member distributed goes through the pane's check of received addresses.
    w.frame->Control().Seams().navigateReceivedPage = [&](const std::string& url) {
        navigated.push_back(url);
    };
    for (DWORD from : {kThirdStudentId, kTeacherId}) {
        ByteWriter b;
        b.WriteU32(from);
        b.WriteU32(9);  // file id
        const std::string name = "teacher/page.htm";
        b.WriteU32(static_cast<DWORD>(name.size()));
        b.WriteBytes(reinterpret_cast<const BYTE*>(name.data()), name.size());
        b.WriteU32(1234);  // size
        b.WriteU8(1);      // open at once
        w.Deliver(kSubEnd, b.Bytes());
    }
    ASSERT_EQ(navigated.size(), 1u);
    EXPECT_EQ(navigated[0], std::string(kCourseUrl) + "teacher/page.htm");
}

TEST(FrameFiles, SendFileOpensTheDialogForTheMemberInCharge) {
    FilesFrame w(true);
    ASSERT_TRUE(w.Make());
    EXPECT_EQ(w.SendDialog(), nullptr);
    w.frame->OnCommand(FrameFilesPart::kCmdSendFile);
    EXPECT_NE(w.SendDialog(), nullptr);
    EXPECT_TRUE(w.world.dialogs.MessageBoxes().empty());
}

TEST(FrameFiles, SendFileRefusesAMemberNotInCharge) {
    FilesFrame w(false);
    ASSERT_TRUE(w.Make());
    w.world.dialogs.QueueAnswer(IDOK);
    w.frame->OnCommand(FrameFilesPart::kCmdSendFile);
    EXPECT_EQ(w.SendDialog(), nullptr);
    const auto boxes = w.world.dialogs.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "You aren't the speaker!");
}

}  // namespace
