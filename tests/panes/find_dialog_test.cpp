// The find dialog over the member list and the course tree.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "panes/CFindDlg.h"
#include "panes/CMemberListCtrl.h"
#include "panes_fixture.h"
#include "protocol/CUserList.h"

using namespace panestest;

namespace {

struct FindWorld {
    SkinWorld skin;
    CUserList users;
    std::unique_ptr<CMemberListCtrl> list;
    CFindDlg dlg;

    FindWorld() {
        // Rows: All member, Anna, bob, JOANNA, carl, hanna
        for (const auto& [id, name] : std::vector<std::pair<DWORD, const char*>>{
                 {2, "Anna"}, {3, "bob"}, {4, "JOANNA"}, {5, "carl"}, {6, "hanna"}})
            users.Add(Member(id, name, kRoleStudent));
        list = std::make_unique<CMemberListCtrl>(skin.Param(), users);
        dlg.SetMemberList(list.get());
        dlg.Open();
    }
    int Find(const char* text) {
        dlg.Edit()->setText(QString::fromUtf8(text));
        dlg.OnOK();
        const QList<QListWidgetItem*> chosen = list->selectedItems();
        return chosen.size() == 1 ? list->row(chosen.front()) : -1;
    }
};

}  // namespace

TEST(FindDialogTest, RepeatedSearchWalksTheMatchesAndStartsAgainAtTheTop) {
    FindWorld w;
    EXPECT_EQ(w.dlg.windowTitle(), QStringLiteral("Find class member"));
    // "anna" in any case: rows 1, 3, 5; a match on the last row starts the next search over.
    EXPECT_EQ(w.Find("anna"), 1);
    EXPECT_EQ(w.Find("anna"), 3);
    EXPECT_EQ(w.Find("anna"), 5);
    EXPECT_EQ(w.dlg.NextIndex(), 0);
    EXPECT_EQ(w.Find("anna"), 1);
    EXPECT_TRUE(w.skin.Dialogs().MessageBoxes().empty());
}

TEST(FindDialogTest, AfterTheLastMatchNothingIsFoundQuietlyUntilTheTextChanges) {
    FindWorld w;
    EXPECT_EQ(w.Find("bo"), 2);
    EXPECT_EQ(w.Find("bo"), -1);
    EXPECT_EQ(w.Find("bo"), -1);
    EXPECT_TRUE(w.skin.Dialogs().MessageBoxes().empty());
    // A new text starts at the top; nothing found anywhere says so.
    EXPECT_EQ(w.Find("CARL"), 4);
    w.skin.Dialogs().QueueAnswer(IDOK);
    EXPECT_EQ(w.Find("zzz"), -1);
    ASSERT_EQ(w.skin.Dialogs().MessageBoxes().size(), 1u);
    EXPECT_EQ(w.skin.Dialogs().MessageBoxes()[0].text, QStringLiteral("Can not find anything!"));
    // The empty text matches the first row searched.
    EXPECT_EQ(w.Find(""), 0);
}

TEST(FindDialogTest, CourseModeAsksTheCourseTree) {
    SkinWorld skin;
    CFindDlg dlg;
    std::vector<std::string> asked;
    QWidget tree;
    dlg.SetCourseSearch(
        [&](const std::string& text) {
            asked.push_back(text);
            return text == "algebra";
        },
        &tree);
    dlg.SetSearchMembers(FALSE);
    dlg.Open();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Find course"));
    dlg.Edit()->setText(QStringLiteral("algebra"));
    dlg.OnOK();
    dlg.Edit()->setText(QStringLiteral("geometry"));
    dlg.OnOK();
    EXPECT_EQ(asked, (std::vector<std::string>{"algebra", "geometry"}));
}
