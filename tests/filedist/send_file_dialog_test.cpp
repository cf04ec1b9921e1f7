// The "Send file" dialog: the user's own send (path, Send, progress, Stop) and a distribution
// for another subsystem, which runs modally, starts by itself and closes when the server has
// the whole file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/ByteReader.h"
#include "filedist/CSendFileDlg.h"
#include "filedist/FileDistributor.h"
#include "filedist/FileMessages.h"
#include "platform/ScriptedDialogService.h"
#include "qt_spin.h"
#include "teacher_files_fixture.h"
#include "temp_dir_fixture.h"

using namespace filedist;
namespace fs = std::filesystem;

namespace {

class SendFileDialogTest : public ::testing::Test, public filedisttest::TeacherFiles {
  protected:
    SendFileDialogTest() : TeacherFiles(1, 1'000'000'000) {
        services.sendToServer = [this](const std::vector<BYTE>& m) {
            std::lock_guard<std::mutex> hold(lock);
            ByteReader r(m.data(), m.size());
            DWORD word = r.ReadU32();
            if (word == 0x01230000 && r.Skip(8)) word = r.ReadU32();  // a notice: its inner word
            words.push_back(word);
            return static_cast<int>(m.size());
        };
        distributor = std::make_unique<FileDistributor>(services, nullptr, true);
    }
    bool Sent(DWORD word) {
        std::lock_guard<std::mutex> hold(lock);
        return std::find(words.begin(), words.end(), word) != words.end();
    }
    std::string MakeFile(const std::string& name, std::size_t size) {
        const fs::path p = dir.Path() / name;
        std::ofstream(p, std::ios::binary) << std::string(size, 'f');
        return p.string();
    }
    void Reply(BYTE sub, std::initializer_list<BYTE> body) {
        const Bytes b(body);
        distributor->OnFileDistribute(sub, b.data(), static_cast<int>(b.size()));
    }

    std::vector<DWORD> words;
    std::unique_ptr<FileDistributor> distributor;
};

TEST_F(SendFileDialogTest, TheUsersOwnSendShowsItsProgress) {
    CSendFileDlg dialog(distributor->Uploader(), 20, nullptr);
    dialog.Open("/ignored/for/mode/0");
    EXPECT_TRUE(dialog.PathEdit()->text().isEmpty());
    EXPECT_FALSE(dialog.SendButton()->isEnabled());
    EXPECT_TRUE(dialog.windowTitle().endsWith("(Please send the file litter than 20M)"));
    dialog.show();
    dialog.PathEdit()->setText(QString::fromStdString(MakeFile("a.txt", 4000)));
    ASSERT_TRUE(dialog.SendButton()->isEnabled());
    dialog.SendButton()->click();
    EXPECT_TRUE(Sent(kWordUploadRequest));
    EXPECT_EQ(QString("Sending file......"), dialog.windowTitle());
    EXPECT_FALSE(dialog.PathEdit()->isEnabled());
    Reply(kSubInfo, {0, 3, 0, 0, 0});
    ASSERT_TRUE(qttest::SpinUntil([&] { return Sent(kWordUploadEnd); }));
    ASSERT_TRUE(qttest::SpinUntil([&] { return dialog.ProgressBar()->value() == 100; }));
    EXPECT_EQ(QString("4000/4000"), dialog.ProgressText()->text());
    Reply(kSubComplete, {3, 0, 0, 0});
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SendFileDialogTest, AnotherSubsystemsDistributionRunsModallyUntilTheServerHasTheFile) {
    const std::string path = MakeFile("paper.kqz", 1000);
    // The server's side, played while the dialog runs.
    QTimer server;
    int step = 0;
    QObject::connect(&server, &QTimer::timeout, [&] {
        if (step == 0 && Sent(kWordUploadRequest)) {
            Reply(kSubInfo, {0, 9, 0, 0, 0});
            step = 1;
        } else if (step == 1 && Sent(kWordUploadEnd)) {
            Reply(kSubComplete, {9, 0, 0, 0});
            step = 2;
        }
    });
    server.start(10);
    // Bounded: should the dialog not close, the test closes it.
    QTimer::singleShot(qttest::kSpinWaitMs, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CSendFileDlg*>(w)) d->reject();
    });
    std::string uploadName;
    EXPECT_TRUE(distributor->DistributeFile(kModeTestPaper, path, &uploadName));
    EXPECT_EQ(2, step);
    EXPECT_EQ("teacher\\paper.kqz",
              uploadName.substr(0, 8) + uploadName.substr(uploadName.size() - 9));
    EXPECT_TRUE(Sent(kWordNoticeEnd));
    // A test paper's dialog asks nothing at the end.
    EXPECT_TRUE(script.MessageBoxes().empty());
}

TEST_F(SendFileDialogTest, ADistributionOfAMissingFileEndsAtOnce) {
    std::string uploadName = "unchanged";
    EXPECT_FALSE(
        distributor->DistributeFile(kModePackage, (dir.Path() / "none.kvz").string(), &uploadName));
    ASSERT_EQ(1u, script.MessageBoxes().size());
    EXPECT_EQ(QString("Can not open the file!"), script.MessageBoxes()[0].text);
    EXPECT_FALSE(Sent(kWordUploadRequest));
}

// While the member's own send runs, another subsystem's distribution is refused and says so.
TEST_F(SendFileDialogTest, ADistributionWhileAnUploadRunsSaysSoAndSendsNothing) {
    distributor->ShowSendFileDialog();
    ASSERT_TRUE(distributor->SendDialogBusy());
    const std::size_t before = words.size();
    std::string uploadName = "unchanged";
    EXPECT_FALSE(
        distributor->DistributeFile(kModePrintedPages, MakeFile("p.kvz", 100), &uploadName));
    ASSERT_EQ(1u, script.MessageBoxes().size());
    EXPECT_EQ(QString("You are sending another file,Please send later!"),
              script.MessageBoxes()[0].text);
    EXPECT_EQ(before, words.size());
    EXPECT_EQ("unchanged", uploadName);
}

}  // namespace
