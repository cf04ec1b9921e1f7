// The tools' windows: the lock cover's picture and its input lock with retries, the remote
// command dialog's steps on the wire, and printing a document into page files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "config/RemoteCommandList.h"
#include "platform/DocumentConverter.h"
#include "platform/PageFile.h"
#include "platform/ProgramRunner.h"
#include "platform/ScriptedDialogService.h"
#include "platform/WindowMessages.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"
#include "tools/CCommandEditDlg.h"
#include "tools/CPrintFileDlg.h"
#include "tools/CRemoteCmdDlg.h"
#include "tools/CScreenLockDlg.h"
#include "tools/RemoteCommandMessage.h"
#include "tools/RemoteCommandSender.h"
#include "tools/ScreenLockControl.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

TEST(ScreenLockCover, BlackWithTheYellowBandAtMidHeight) {
    for (QSize size : {QSize(640, 480), QSize(300, 700)}) {
        CScreenLockDlg cover;
        cover.resize(size);
        const QImage image = cover.grab().toImage();
        ASSERT_EQ(image.size(), size);
        // Nothing but black outside the text's band; bright yellow inside it (the edges of
        // the letters are blended with the black).
        int outside = 0, yellow = 0;
        const int top = size.height() / 2 - 21;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == Qt::black) continue;
                if (y < top || y >= top + 42) ++outside;
                if (c == QColor(255, 255, 0)) ++yellow;
            }
        EXPECT_EQ(outside, 0) << size.width();
        EXPECT_GT(yellow, 50) << size.width();
        EXPECT_EQ(cover.Text(), QStringLiteral("Screen locked!"));
    }
}

TEST(ScreenLockControl, LockWithBlackThenUnlockAndRetriesTheInputLock) {
    int attempts = 0;
    std::vector<bool> events;
    std::vector<int> power;
    bool heldByOther = true;
    ScreenLockControl::Hooks hooks;
    hooks.lockInput = [&](bool lock) {
        if (!lock) return true;
        ++attempts;
        return !heldByOther;
    };
    hooks.lockEvent = [&](bool locked) { events.push_back(locked); };
    hooks.power = [&](int action) { power.push_back(action); };
    hooks.screenGeometry = [] { return QRect(0, 0, 320, 240); };
    ScreenLockControl control(hooks);

    const BYTE lockBlack[] = {0, 1};
    control.OnCommand(lockBlack, 2);
    ASSERT_NE(control.Cover(), nullptr);
    EXPECT_TRUE(control.Cover()->isVisible());
    EXPECT_EQ(control.Cover()->geometry(), QRect(0, 0, 320, 240));
    EXPECT_FALSE(control.InputHeld());
    // Another program let go: the next retry takes the lock.
    heldByOther = false;
    ASSERT_TRUE(qttest::SpinUntil([&] { return control.InputHeld(); }, 5000));
    const int tries = attempts;
    qttest::Settle();
    EXPECT_EQ(attempts, tries);  // no more retries once held

    QPointer<CScreenLockDlg> cover = control.Cover();
    const BYTE unlock[] = {1};
    control.OnCommand(unlock, 1);
    EXPECT_TRUE(cover.isNull());
    EXPECT_FALSE(control.IsLocked());

    const BYTE lockOnly[] = {0, 0};
    control.OnCommand(lockOnly, 2);
    EXPECT_EQ(control.Cover(), nullptr);  // a plain lock shows no cover
    EXPECT_TRUE(control.IsLocked());
    const BYTE others[] = {2, 3, 4, 200};
    for (BYTE a : others)
        control.OnCommand(&a, 1);
    EXPECT_EQ(power, (std::vector<int>{2, 3}));
    EXPECT_EQ(events, (std::vector<bool>{true, false, true}));
}

struct FakeLink {
    struct Step {
        char kind;
        std::chrono::steady_clock::time_point at;
        Bytes body;
    };
    RemoteCommandSender::Link Make() {
        RemoteCommandSender::Link link;
        link.openGroup = [this](DWORD g, const std::vector<DWORD>& ids) {
            EXPECT_EQ(g, 6u);
            targets = ids;
            steps.push_back({'o', std::chrono::steady_clock::now(), {}});
        };
        link.sendToGroup = [this](DWORD g, DWORD word, const std::vector<BYTE>& body) {
            EXPECT_EQ(g, 6u);
            EXPECT_EQ(word, 0x01341900u);
            steps.push_back({'s', std::chrono::steady_clock::now(), body});
        };
        link.closeGroup = [this](DWORD) {
            steps.push_back({'c', std::chrono::steady_clock::now(), {}});
        };
        return link;
    }
    std::vector<DWORD> targets;
    std::vector<Step> steps;
};

struct NoRunner : ProgramRunner {
    bool Run(const std::string& f, const std::string&, const std::string& d, int) override {
        runs.push_back(f + "|" + d);
        return true;
    }
    std::vector<std::string> runs;
};

// What the remote command window works with: dialogs answered by a script, a link that notes
// what is sent, a local runner that notes what it runs, and the command list.
struct RemoteCmdParts {
    ScriptedDialogService dialogs;
    ScopedDialogService installed{&dialogs};
    FakeLink link;
    RemoteCommandSender sender{link.Make()};
    NoRunner local;
    RemoteCommandList list;
};

TEST(RemoteCmdDlg, RemoteExOnceThenKillThenAgain) {
    RemoteCmdParts w;
    w.list.Add(CRemoteCommand{"Edit", "%sedit", "-a", "%s", 1, 0});
    CRemoteCmdDlg dialog(w.list, w.sender, w.local, "/opt/qv/");
    dialog.SetTargets({11, 12});
    QTreeWidget* rows = dialog.List();
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    EXPECT_EQ(rows->topLevelItem(0)->text(1), QStringLiteral("%sedit"));
    EXPECT_FALSE(dialog.Button(1205)->isEnabled());
    rows->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(dialog.Button(1205)->isEnabled());

    dialog.OnRemoteExecute();
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.link.steps.size() == 3; }, 5000));
    EXPECT_EQ(w.link.targets, (std::vector<DWORD>{11, 12}));
    EXPECT_EQ(w.link.steps[0].kind, 'o');
    EXPECT_EQ(w.link.steps[1].kind, 's');
    EXPECT_EQ(w.link.steps[2].kind, 'c');
    EXPECT_GE(w.link.steps[1].at - w.link.steps[0].at, std::chrono::milliseconds(290));
    EXPECT_GE(w.link.steps[2].at - w.link.steps[1].at, std::chrono::milliseconds(90));
    EXPECT_EQ(w.link.steps[1].body, remote_command::BuildExecuteBody(w.list[0]));
    EXPECT_EQ(rows->topLevelItem(0)->text(3), QStringLiteral("Remote Execute"));

    dialog.OnRemoteExecute();  // refused the second time
    ASSERT_EQ(w.dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(w.dialogs.MessageBoxes()[0].text, QStringLiteral("The command has been executed!"));

    dialog.OnKill();
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.link.steps.size() == 6; }, 5000));
    EXPECT_EQ(w.link.steps[4].body, remote_command::BuildKillBody("%sedit"));
    EXPECT_EQ(rows->topLevelItem(0)->text(3), QString());
    dialog.OnRemoteExecute();  // allowed again after the kill
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.link.steps.size() == 9; }, 5000));

    dialog.OnLocalExecute();
    EXPECT_EQ(w.local.runs, std::vector<std::string>{"/opt/qv/edit|/opt/qv/"});
}

TEST(RemoteCmdDlg, EditorChecksItsTexts) {
    ScriptedDialogService dialogs;
    ScopedDialogService installed(&dialogs);
    struct Case {
        const char* name;
        QString file;
        QString params;
        const char* message;  // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"", "f", "", "Please input the name of the command!"},
        {"n", "", "", "Please input the execute file name!"},
        {"n", "f", QString(256, 'p'), "The text is too long!"},
        {"n", "f", QString(255, 'p'), nullptr},
    };
    for (const Case& c : cases) {
        CCommandEditDlg editor;
        editor.NameEdit()->setText(QString::fromLatin1(c.name));
        editor.FileEdit()->setText(c.file);
        editor.ParametersEdit()->setText(c.params);
        const std::size_t before = dialogs.MessageBoxes().size();
        editor.accept();
        if (c.message) {
            ASSERT_EQ(dialogs.MessageBoxes().size(), before + 1);
            EXPECT_EQ(dialogs.MessageBoxes().back().text, QString::fromLatin1(c.message));
            EXPECT_NE(editor.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(dialogs.MessageBoxes().size(), before);
            EXPECT_EQ(editor.result(), QDialog::Accepted);
        }
    }
}

// Records WM_USER+108.
class Notified : public QObject, public MessageTarget {
  public:
    Notified() : MessageTarget(this) {}
    LRESULT OnWindowMessage(UINT message, WPARAM, LPARAM) override {
        if (message == CPrintFileDlg::kLoadPagesMessage) ++loads;
        return 0;
    }
    int loads = 0;
};

void WritePdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i) writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Page %1").arg(i + 1));
    }
}

TEST(PrintFileDlg, ThreePagePdfGivesThreePageFiles) {
    testfs::TempDir dir;
    testfs::ScopedEnv cache("XDG_CACHE_HOME", (dir.Path() / "cache").string());
    const QString pdf = QString::fromStdString((dir.Path() / "three.pdf").string());
    WritePdf(pdf, 3);
    Notified notify;
    CPrintFileDlg dialog;
    dialog.SetFilePath(pdf);
    dialog.SetNotifyWindow(&notify);
    std::vector<QString> statuses;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("KvPrintFile"));
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Connecting the printer..."));
    ASSERT_TRUE(qttest::SpinUntil([&] { return !dialog.isVisible(); }, 20000));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(notify.loads, 1);
    EXPECT_EQ(dialog.PageCount(), 3);
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Open the printed file..."));
    const fs::path pages = dialog.PagesFolder().toStdString();
    for (const char* name : {"00000001.jkv", "00000002.jkv", "00000003.jkv"}) {
        // Page files: the 16-byte header, then the JPEG.
        const QImage page = page_file::Load(QString::fromStdString((pages / name).string()));
        EXPECT_EQ(page.size(), QSize(735, 1050)) << name;
    }
    EXPECT_FALSE(fs::exists(pages / "00000004.jkv"));
    // The job's folder is private to this user.
    EXPECT_EQ(fs::status(pages).permissions() & fs::perms::others_all, fs::perms::none);
}

// One landscape page among portrait ones: every page at the print rate's size, turned with
// its page.
TEST(PrintFileDlg, PagesTakeThePrintRateSize) {
    testfs::TempDir dir;
    const QString pdf = QString::fromStdString((dir.Path() / "mixed.pdf").string());
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("one"));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("two"));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("three"));
    }
    struct {
        int rate;
        QSize portrait;
    } cases[] = {{1, {735, 1050}}, {2, {515, 735}}, {0, {794, 1123}}};
    for (const auto& c : cases) {
        testfs::TempDir out;
        DocumentConverter converter;
        converter.SetPrintRate(c.rate);
        int pages = 0;
        ASSERT_EQ(converter.Convert(pdf, QString::fromStdString(out.Path().string()), &pages),
                  DocumentConverter::Result::kOk);
        ASSERT_EQ(pages, 3);
        const auto size = [&](int k) {
            return page_file::Load(
                       QString::fromStdString(
                           (out.Path() / page_file::PageName(k).toStdString()).string()))
                .size();
        };
        // At 96 dpi an A4 page rounds either way by one pixel.
        const auto near = [](QSize a, QSize b) {
            return std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
        };
        EXPECT_TRUE(near(size(1), c.portrait)) << c.rate;
        EXPECT_TRUE(near(size(2), c.portrait.transposed())) << c.rate;
        EXPECT_TRUE(near(size(3), c.portrait)) << c.rate;
        if (c.rate != 0) {
            EXPECT_EQ(size(2), c.portrait.transposed()) << c.rate;
        }
        EXPECT_FALSE(fs::exists(out.Path() / "00000004.jkv"));
    }
}

TEST(PrintFileDlg, OfficeArgumentsKeepNamesFromBeingOptions) {
    const QStringList args = DocumentConverter::OfficeArguments(
        QStringLiteral("/tmp/p r"), QStringLiteral("html:HTML (StarWriter)"),
        QStringLiteral("/tmp/out"), QStringLiteral("-rf.doc"));
    EXPECT_EQ(args, (QStringList{"--headless", "--norestore",
                                 "-env:UserInstallation=file:///tmp/p%20r", "--convert-to",
                                 "html:HTML (StarWriter)", "--outdir", "/tmp/out", "./-rf.doc"}));
}

TEST(PrintFileDlg, ProgressBegunComesBeforeReady) {
    testfs::TempDir dir;
    const QString pdf = QString::fromStdString((dir.Path() / "one.pdf").string());
    WritePdf(pdf, 1);
    DocumentConverter converter;
    std::vector<int> order;
    converter.SetStartedHook([&] { order.push_back(0); });
    int pages = 0;
    EXPECT_EQ(converter.Convert(pdf, QString::fromStdString(dir.Path().string()), &pages),
              DocumentConverter::Result::kOk);
    order.push_back(1);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(pages, 1);
}

TEST(PrintFileDlg, UnknownBinaryFileFails) {
    ScriptedDialogService dialogs;
    ScopedDialogService installed(&dialogs);
    testfs::TempDir dir;
    testfs::ScopedEnv cache("XDG_CACHE_HOME", (dir.Path() / "cache").string());
    const fs::path junk = dir.Path() / "junk.bin";
    std::ofstream(junk, std::ios::binary) << std::string("\x00\x01\x02\xff\xfe binary", 13);
    CPrintFileDlg dialog;
    dialog.SetFilePath(QString::fromStdString(junk.string()));
    dialog.show();
    ASSERT_TRUE(qttest::SpinUntil([&] { return !dialog.isVisible(); }, 20000));
    ASSERT_EQ(dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs.MessageBoxes()[0].text, QStringLiteral("Print file fail!"));
}

TEST(PrintFileDlg, PictureAndTextBecomePages) {
    testfs::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    const QString png = folder + "/pic.png";
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(png));
    const QString text = folder + "/notes.txt";
    std::ofstream(text.toStdString()) << "line one\nline two\n";
    for (const QString& input : {png, text}) {
        testfs::TempDir out;
        DocumentConverter converter;
        int pages = 0;
        EXPECT_EQ(converter.Convert(input, QString::fromStdString(out.Path().string()), &pages),
                  DocumentConverter::Result::kOk)
            << input.toStdString();
        EXPECT_EQ(pages, 1);
    }
}

TEST(PrintFileDlg, CancelEndsARunningConversion) {
    testfs::TempDir dir;
    // An office program that never finishes stands for a long conversion.
    const fs::path slow = dir.Path() / "slow-office";
    std::ofstream(slow) << "#!/usr/bin/env python3\nimport time\ntime.sleep(60)\n";
    fs::permissions(slow, fs::perms::owner_all);
    const fs::path doc = dir.Path() / "doc.odt";
    std::ofstream(doc) << "x";
    DocumentConverter converter;
    converter.SetOfficeProgram(QString::fromStdString(slow.string()));
    std::atomic<bool> done{false};
    DocumentConverter::Result result = DocumentConverter::Result::kOk;
    std::thread worker([&] {
        int pages = 0;
        result = converter.Convert(QString::fromStdString(doc.string()),
                                   QString::fromStdString(dir.Path().string()), &pages);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto cancelled = std::chrono::steady_clock::now();
    converter.Cancel();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, DocumentConverter::Result::kCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(10));
}

TEST(PrintFileDlg, OdtThroughTheOfficeSuite) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice not installed";
    testfs::TempDir dir;
    const fs::path txt = dir.Path() / "made.txt";
    std::ofstream(txt) << "An office document\n";
    // The test makes its .odt with the office suite itself.
    QProcess make;
    make.start(QStringLiteral("soffice"),
               {QStringLiteral("-env:UserInstallation=file://") +
                    QString::fromStdString((dir.Path() / "profile").string()),
                QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("odt"),
                QStringLiteral("--outdir"), QString::fromStdString(dir.Path().string()),
                QString::fromStdString(txt.string())});
    ASSERT_TRUE(make.waitForFinished(120000));
    const fs::path odt = dir.Path() / "made.odt";
    ASSERT_TRUE(fs::exists(odt));
    testfs::TempDir out;
    DocumentConverter converter;
    int pages = 0;
    EXPECT_EQ(converter.Convert(QString::fromStdString(odt.string()),
                                QString::fromStdString(out.Path().string()), &pages),
              DocumentConverter::Result::kOk);
    EXPECT_GE(pages, 1);
}

}  // namespace

namespace {

// Pictures of the tools' windows on the screen, for a person to look at: written only when
// QV_TOOLS_SHOT_DIR names a folder (run under a real X server).
TEST(ToolsWindows, PicturesOnTheScreen) {
    const char* folder = std::getenv("QV_TOOLS_SHOT_DIR");
    if (!folder) GTEST_SKIP() << "QV_TOOLS_SHOT_DIR not set";
    const QString dir = QString::fromLocal8Bit(folder);
    auto shot = [&](const QString& name) {
        qttest::Settle(40);
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->grabWindow(0).save(dir + "/" + name));
    };
    {
        CScreenLockDlg cover;
        cover.ShowOverPrimaryScreen();
        shot(QStringLiteral("lock.png"));
    }
    {
        RemoteCmdParts w;
        w.list.Add(CRemoteCommand{"Editor", "/usr/bin/gedit", "notes.txt", "%s", 0, 1});
        w.list.Add(CRemoteCommand{"Browser", "/usr/bin/firefox", "", "", 2, 0});
        CRemoteCmdDlg dialog(w.list, w.sender, w.local, "/opt/qv/");
        dialog.move(20, 20);
        dialog.show();
        CCommandEditDlg editor;
        editor.SetCommand(w.list[0]);
        editor.move(20, 360);
        editor.show();
        shot(QStringLiteral("remote.png"));
    }
    {
        ScriptedDialogService dialogs;
        ScopedDialogService installed(&dialogs);
        CPrintFileDlg dialog;
        dialog.SetFilePath(QStringLiteral("/home/teacher/slides.odp"));
        dialog.SetOfficeProgram(QStringLiteral("/nonexistent/office"));
        dialog.move(20, 20);
        dialog.show();
        shot(QStringLiteral("print.png"));
        dialog.reject();
    }
}

}  // namespace
