// Printed pages in the main frame: the print dialog's pages (WM_USER+108) are packed off the
// interface thread, uploaded in mode 4 through the class seam, named to the whiteboard for
// late joiners and loaded; a received page package reaching the file part's seam is unpacked
// into a folder of its own and shown, and nothing of it stays behind.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>

#include <filesystem>
#include <mutex>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameFilesPart.h"
#include "app/FramePrintPart.h"
#include "app/FrameWhiteboardPart.h"
#include "config/CSysParam.h"
#include "filedist/FileDistServices.h"
#include "full_frame_fixture.h"
#include "platform/CZipArchive.h"
#include "platform/PageFile.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"
#include "tools/CPrintFileDlg.h"
#include "whiteboard/CGraph.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphTypes.h"

namespace fs = std::filesystem;

namespace {

using namespace fullframe;

std::map<DWORD, int> Backgrounds(CWhiteBoardWnd& board) {
    std::map<DWORD, int> pages;
    CGraphManager& m = board.Model();
    std::lock_guard<std::mutex> hold(m.Lock());
    for (int i = 0; i < m.ObjectCount(); ++i)
        if (m.ObjectAt(i)->GetType() == kGraphBackPicture) ++pages[m.ObjectAt(i)->GetPage()];
    return pages;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        names.push_back(fs::relative(e.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// A received page package, handed over by the file part's seam or by WM_USER+500.
void ReceivePackage(bool byMessage) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    CWhiteBoardWnd* board = f.whiteboard->Window();
    ASSERT_NE(board, nullptr);
    const fs::path received = SysParam().m_szReceiveDir;
    fs::create_directories(received);
    // A stale page of another package lies in the received files.
    testfs::WriteFile(received / "00000003.jkv", "stale");
    const fs::path pages = f.home.Path() / "pages";
    fs::create_directories(pages);
    QImage page(60, 80, QImage::Format_RGB32);
    page.fill(Qt::magenta);
    for (int k = 1; k <= 2; ++k)
        ASSERT_TRUE(page_file::Save(
            page, QString::fromStdString((pages / page_file::PageName(k).toStdString()).string())));
    const fs::path package = received / "77.kvz";
    {
        CZipArchive zip;
        zip.Open(package, CZipArchive::zipCreate);
        for (const char* name : {"00000001.jkv", "00000002.jkv"})
            zip.AddNewFile(pages / name, name);
        zip.Close();
    }
    // The way a pushed mode-4 file or a page download arrives; WM_USER+500 leads there too.
    if (byMessage) {
        f.frame->SetPagePackagePath(package.string());
        SendMessage(f.frame.get(), CMainFrame::kPagePackageMessage, 0, 0);
    } else {
        f.files->Services().openPrintedPages(package.string());
    }
    ASSERT_TRUE(qttest::SpinUntil([&] { return !f.print->PagesFolder().isEmpty(); }, 20000));
    EXPECT_EQ(Backgrounds(*board), (std::map<DWORD, int>{{0, 1}, {1, 1}}));
    EXPECT_FALSE(f.print->IsLoading());
    // The pages' own folder was below the received files and is gone; the stale page stays
    // and was not loaded as page 3.
    EXPECT_EQ(fs::path(f.print->PagesFolder().toStdString()).parent_path(), received);
    EXPECT_EQ(Names(received), (std::vector<std::string>{"00000003.jkv"}));
}

TEST(FramePrint, ReceivedPackageIsUnpackedApartAndShown) {
    ReceivePackage(false);
}

TEST(FramePrint, DownloadedPackageMessageLeadsToTheSame) {
    ReceivePackage(true);
}

// The teacher prints two pages, holding the class himself or while a student holds it.
void PrintTwoPages(bool teacherInCharge) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    if (teacherInCharge)
        SysParam().m_Me.flags |= kUserFlagInCharge;
    else
        SysParam().m_Me.flags &= ~kUserFlagInCharge;
    CWhiteBoardWnd* board = f.whiteboard->Window();
    ASSERT_NE(board, nullptr);
    testfs::ScopedEnv cache("XDG_CACHE_HOME", (f.home.Path() / "cache").string());
    std::vector<std::pair<BYTE, std::vector<std::string>>> uploads;
    f.frame->Control().Seams().distributeFile = [&](BYTE mode, const std::string& path,
                                                    std::string* name) {
        CZipArchive zip;
        zip.Open(path);
        uploads.push_back({mode, zip.GetEntryNames()});
        zip.Close();
        *name = "Teacher\\" + fs::path(path).filename().string();
        return true;
    };
    const QString pdf = QString::fromStdString((f.home.Path() / "two.pdf").string());
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("one"));
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("two"));
    }
    auto* dialog = new CPrintFileDlg(f.frame.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetFilePath(pdf);
    dialog->SetNotifyWindow(f.frame.get());
    dialog->open();
    ASSERT_TRUE(qttest::SpinUntil([&] { return !f.print->PagesFolder().isEmpty(); }, 30000));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].first, 4);
    EXPECT_EQ(uploads[0].second, (std::vector<std::string>{"00000001.jkv", "00000002.jkv"}));
    EXPECT_EQ(board->GetText().rfind("Teacher\\", 0), 0u);
    EXPECT_TRUE(board->GetText().ends_with(".kvz"));
    EXPECT_EQ(Backgrounds(*board), (std::map<DWORD, int>{{0, 1}, {1, 1}}));
    // The job folder and the package are gone.
    EXPECT_FALSE(fs::exists(f.print->PagesFolder().toStdString()));
    EXPECT_TRUE(Names(SysParam().m_szReceiveDir).empty());
}

TEST(FramePrint, PrintedPagesArePackedSentNamedAndLoaded) {
    PrintTwoPages(true);
}

TEST(FramePrint, TheTeacherPrintsToTheClassWhileAStudentHoldsIt) {
    PrintTwoPages(false);
}

}  // namespace
