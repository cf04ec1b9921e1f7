// The player's document: opening a file while a class is received asks first; a file that is
// no recording shows the error; Open URL refuses what names no address; the recent addresses
// of the open-URL dialog.
#include <gtest/gtest.h>

#include "platform/ScriptedDialogService.h"
#include "player/CKvPlayerDoc.h"
#include "player/CKvPlayerView.h"
#include "player/COpenUrlDlg.h"
#include "player/CPlayerConfig.h"
#include "player_fixture.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"

using namespace pltest;

namespace {

class DocTest : public ::testing::Test {
  protected:
    DocTest() {
        PlayerViewOptions options;
        options.browser = std::make_unique<FakeBrowser>();
        options.voice = false;
        view_ = std::make_unique<CKvPlayerView>(std::move(options));
        view_->SetDocument(&doc_);
        doc_.SetView(view_.get());
        doc_.SetLeaveClass([this] { ++leaves_; });
        path_ = dir_.Path() / "Lesson.kvc";
        WriteBytes(path_, BuildCourse(1000, {{0, course::kTagTEXT, Payload(course::kTagTEXT, 1)}}));
    }
    ~DocTest() override { doc_.Engine().Stop(); }

    testfs::TempDir dir_;
    std::filesystem::path path_;
    ScriptedDialogService dialogs_;
    ScopedDialogService installed_{&dialogs_};
    CKvPlayerDoc doc_;
    std::unique_ptr<CKvPlayerView> view_;
    int leaves_ = 0;
};

TEST_F(DocTest, OpeningWhileReceivingAsksFirst) {
    doc_.SetReceiving(true);
    dialogs_.QueueAnswer(IDNO);
    EXPECT_FALSE(doc_.OnOpenDocument(QString::fromStdString(path_.string())));
    EXPECT_FALSE(doc_.Engine().IsOpen());
    EXPECT_TRUE(doc_.Receiving());
    EXPECT_EQ(leaves_, 0);
    ASSERT_EQ(dialogs_.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs_.MessageBoxes()[0].caption, QStringLiteral("Information"));

    dialogs_.QueueAnswer(IDYES);
    EXPECT_TRUE(doc_.OnOpenDocument(QString::fromStdString(path_.string())));
    EXPECT_TRUE(doc_.Engine().IsOpen());
    EXPECT_FALSE(doc_.Receiving());
    EXPECT_EQ(leaves_, 1);
    EXPECT_EQ(doc_.Title(), QStringLiteral("Lesson.kvc"));
    doc_.OnStop();
    EXPECT_EQ(doc_.Title(), QStringLiteral("untile-1"));
}

TEST_F(DocTest, WhatIsNoRecordingShowsTheError) {
    testfs::WriteFile(dir_.Path() / "notes.txt", "just some text, no lesson in it");
    EXPECT_FALSE(doc_.OnOpenDocument(QString::fromStdString((dir_.Path() / "notes.txt").string())));
    ASSERT_EQ(dialogs_.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs_.MessageBoxes()[0].text,
              QStringLiteral("Failed to open the file,maybe unknow file formate or file error!"));
    EXPECT_EQ(dialogs_.MessageBoxes()[0].caption, QStringLiteral("Error"));
    EXPECT_FALSE(doc_.Engine().IsOpen());
    // Open URL with a text that names no address.
    EXPECT_FALSE(doc_.OpenUrl(QStringLiteral("lesson.kvc")));
    EXPECT_EQ(dialogs_.MessageBoxes().size(), 2u);
    // Stop while nothing is open and no class is received does nothing.
    doc_.OnStop();
    EXPECT_EQ(leaves_, 0);
}

TEST_F(DocTest, StopLeavesTheClassBeingReceived) {
    doc_.SetReceiving(true);
    EXPECT_TRUE(doc_.CanStop());
    doc_.OnStop();
    EXPECT_EQ(leaves_, 1);
    EXPECT_FALSE(doc_.Receiving());
}

// One source at a time: an address opened while a class is received leaves the class; a file
// opened while the address plays replaces it.
TEST_F(DocTest, ASecondSourceStopsTheFirst) {
    LoopbackHttpServer server(
        BuildCourse(60000, {{0, course::kTagTEXT, Payload(course::kTagTEXT, 1)},
                            {50000, course::kTagTEXT, Payload(course::kTagTEXT, 2)}}),
        {});
    doc_.SetReceiving(true);
    ASSERT_TRUE(doc_.OpenUrl(QString::fromStdString(server.Url())));
    EXPECT_EQ(leaves_, 1);
    EXPECT_FALSE(doc_.Receiving());
    EXPECT_TRUE(doc_.Engine().IsOpen());
    EXPECT_TRUE(doc_.Engine().IsHttp());
    EXPECT_TRUE(dialogs_.MessageBoxes().empty());

    ASSERT_TRUE(doc_.OnOpenDocument(QString::fromStdString(path_.string())));
    EXPECT_TRUE(doc_.Engine().IsOpen());
    EXPECT_FALSE(doc_.Engine().IsHttp());
    EXPECT_EQ(doc_.Title(), QStringLiteral("Lesson.kvc"));
    EXPECT_EQ(leaves_, 1);
    doc_.OnStop();
    server.Stop();
}

TEST(OpenUrlDialog, AddsNewAddressesOnceRegardlessOfCase) {
    testfs::TempDir dir;
    const auto ini = dir.Path() / "Player.ini";
    ASSERT_TRUE(CPlayerConfig::SaveRecentUrls(ini, {"http://a/One.kvc"}));
    {
        COpenUrlDlg dialog(ini);
        ASSERT_EQ(dialog.Combo()->count(), 1);
        EXPECT_EQ(dialog.Combo()->currentText(), QStringLiteral("http://a/One.kvc"));
        dialog.Combo()->setEditText(QStringLiteral("HTTP://A/ONE.KVC"));
        dialog.OnOpen();
        EXPECT_EQ(dialog.Url(), QStringLiteral("HTTP://A/ONE.KVC"));
    }
    EXPECT_EQ(CPlayerConfig::LoadRecentUrls(ini).size(), 1u);
    {
        COpenUrlDlg dialog(ini);
        dialog.Combo()->setEditText(QStringLiteral("http://b/Two.kvc"));
        dialog.OnOpen();
    }
    const auto urls = CPlayerConfig::LoadRecentUrls(ini);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[1], "http://b/Two.kvc");
}

}  // namespace
