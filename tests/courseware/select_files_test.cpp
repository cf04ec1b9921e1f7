// The file selection dialog and its list model: folders first, going up, choosing a folder,
// double clicks, and the rows returned on OK.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <filesystem>

#include "courseware/CSelectFilesDlg.h"
#include "courseware/FileListModel.h"
#include "platform/ScriptedDialogService.h"
#include "temp_dir_fixture.h"

namespace fs = std::filesystem;

namespace {

class FileSelection : public ::testing::Test {
  protected:
    FileSelection() : base(dir.Path().string() + "/") {
        testfs::WriteFile(dir.Path() / "b.htm", "b");
        testfs::WriteFile(dir.Path() / "a.htm", "a");
        testfs::WriteFile(dir.Path() / "zimages" / "p.png", "p");
        testfs::WriteFile(dir.Path() / "css" / "s.css", "s");
        fs::create_directories(dir.Path() / "empty");
    }
    testfs::TempDir dir;
    std::string base;
};

TEST_F(FileSelection, FoldersComeFirstAndRowsMatchTheModel) {
    FileListModel model;
    ASSERT_TRUE(model.Fill(dir.Path().string()));
    EXPECT_EQ(model.CurrentFolder(), base);
    std::vector<std::string> names;
    std::vector<DWORD> kinds;
    for (const auto& row : model.Rows()) {
        names.push_back(row.name);
        kinds.push_back(row.kind);
        EXPECT_EQ(row.path, base + row.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"css", "empty", "zimages", "a.htm", "b.htm"}));
    EXPECT_EQ(kinds, (std::vector<DWORD>{1, 1, 1, 0, 0}));

    // An empty folder lists nothing and succeeds; one that cannot be listed changes nothing.
    ASSERT_TRUE(model.Fill(base + "empty"));
    EXPECT_TRUE(model.Rows().empty());
    EXPECT_FALSE(model.Fill(base + "missing"));
    EXPECT_FALSE(model.Fill(base + "a.htm"));
    EXPECT_FALSE(model.Fill(""));
    EXPECT_FALSE(model.Fill("/" + std::string(5000, 'x')));
    EXPECT_EQ(model.CurrentFolder(), base + "empty/");
}

TEST(FileSelectionPaths, UpOneLevelStopsAtTheRoot) {
    EXPECT_EQ(ParentFolder("/a/b/"), "/a/");
    EXPECT_EQ(ParentFolder("/a/b"), "/a/");
    EXPECT_EQ(ParentFolder("/a"), "/");
    EXPECT_EQ(ParentFolder("/"), "/");
    EXPECT_EQ(ParentFolder("//"), "/");
    EXPECT_EQ(ParentFolder("/a/./b/../c"), "/a/");
    EXPECT_EQ(FolderPart("/a/b/c.htm"), "/a/b/");
    EXPECT_EQ(FolderPart("c.htm"), "");
}

TEST_F(FileSelection, DialogReturnsTheSelectedRowsInRowOrder) {
    CSelectFilesDlg dlg;
    dlg.m_strFolder = QString::fromStdString(dir.Path().string());
    dlg.OnInitDialog();
    QTreeWidget* list = dlg.List();
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "css");
    list->topLevelItem(4)->setSelected(true);  // b.htm
    list->topLevelItem(0)->setSelected(true);  // css
    list->topLevelItem(3)->setSelected(true);  // a.htm
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_SelPaths, (QStringList{QString::fromStdString(base + "css"),
                                           QString::fromStdString(base + "a.htm"),
                                           QString::fromStdString(base + "b.htm")}));
    EXPECT_EQ(dlg.m_SelKinds, (std::vector<DWORD>{1, 0, 0}));
    EXPECT_TRUE(dlg.m_bIncludeChild);
    EXPECT_EQ(dlg.m_strStartFile, "Default.htm");
}

TEST_F(FileSelection, DialogMovesBetweenFolders) {
    ScriptedDialogService dialogs;
    ScopedDialogService scoped(&dialogs);
    CSelectFilesDlg dlg;
    dlg.m_strFolder = QString::fromStdString(base + "css");
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);

    dlg.OnUpOneLevel();
    EXPECT_EQ(dlg.m_strFolder.toStdString(), base);
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 5);

    // Double clicks only change the folder shown: a folder row itself, a file row its folder.
    dlg.OnRowDoubleClicked(2);
    EXPECT_EQ(dlg.m_strFolder.toStdString(), base + "zimages");
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 5);
    dlg.OnRowDoubleClicked(3);
    EXPECT_EQ(dlg.m_strFolder.toStdString(), base);
    dlg.OnRowDoubleClicked(99);  // outside every row
    dlg.OnRowDoubleClicked(-1);
    EXPECT_EQ(dlg.m_strFolder.toStdString(), base);

    // The folder browser: a chosen folder is listed, a cancelled one changes nothing.
    dialogs.QueueFiles({QString::fromStdString(base + "zimages")});
    dlg.OnBrowse();
    EXPECT_EQ(dlg.m_strFolder.toStdString(), base + "zimages");
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
    EXPECT_EQ(dialogs.FileDialogs().back().request.title, "Select directory");
    dlg.OnBrowse();
    EXPECT_EQ(dlg.m_strFolder.toStdString(), base + "zimages");

    // A folder that cannot be listed leaves the list as it was.
    dialogs.QueueFiles({QString::fromStdString(base + "missing")});
    dlg.OnBrowse();
    EXPECT_EQ(dlg.m_strFolder.toStdString(), base + "zimages");
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
}

}  // namespace
