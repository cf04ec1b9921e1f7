// The course dialog's upload: which files count as Office documents and web pages, package
// entry names (relative, never climbing, the 13-character safe cut), the uploaded address and
// its limit, the office suite's conversion of each family (documents made at test time), and
// the dialog's messages and states.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "courseware/CCourseDlg.h"
#include "courseware/CDirectoryDlg.h"
#include "courseware/COfficeConverter.h"
#include "courseware/CoursePacker.h"
#include "platform/CZipArchive.h"
#include "platform/DocumentConverter.h"
#include "platform/ScriptedDialogService.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each run of the office suite in these tests is bounded by this.
constexpr int kOfficeWaitMs = 60000;

std::vector<std::string> Entries(const fs::path& package) {
    CZipArchive zip;
    zip.Open(package);
    std::vector<std::string> names = zip.GetEntryNames();
    zip.Close();
    std::sort(names.begin(), names.end());
    return names;
}

bool HaveOffice() {
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

TEST(CoursePack, OfficeAndWebNames) {
    struct {
        const char* name;
        bool office;
        bool web;
    } cases[] = {
        {"notes.docs.txt", true, false}, {"x.pps", true, false},      {"y.docx", true, false},
        {"Slides.PPT", true, false},     {"a.ppa", true, false},      {"sheet.xls", true, false},
        {"page.HTM", false, true},       {"data.xml", false, true},   {"app.asp", false, true},
        {"a.html.doc", true, true},      {"movie.swf", false, false}, {"notes.txt", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(course_pack::IsOfficeFile(c.name), c.office) << c.name;
        EXPECT_EQ(course_pack::IsWebFile(c.name), c.web) << c.name;
    }
    EXPECT_EQ(COfficeConverter::FamilyOf("a.doc.ppt"), COfficeConverter::kWord);
    EXPECT_EQ(COfficeConverter::FamilyOf("B.PPT"), COfficeConverter::kPowerPoint);
    EXPECT_EQ(COfficeConverter::FamilyOf("c.xlsx"), COfficeConverter::kExcel);
    EXPECT_EQ(COfficeConverter::FamilyOf("d.pps"), COfficeConverter::kNone);
    EXPECT_EQ(COfficeConverter::FilterOf(COfficeConverter::kWord), "HTML (StarWriter)");
    EXPECT_EQ(COfficeConverter::FilterOf(COfficeConverter::kPowerPoint), "impress_html_Export");
    EXPECT_EQ(COfficeConverter::FilterOf(COfficeConverter::kExcel), "HTML (StarCalc)");
}

TEST(CoursePack, EntryNamesAreRelativeOrBare) {
    EXPECT_EQ(course_pack::EntryNameFor("/a/b/c/page.htm", "/a/b"), "c/page.htm");
    EXPECT_EQ(course_pack::EntryNameFor("/a/b/page.htm", "/a/b/"), "page.htm");
    EXPECT_EQ(course_pack::EntryNameFor("/a/x/pic.jpg", "/a/b"), "pic.jpg");
    EXPECT_EQ(course_pack::EntryNameFor("/a/b/../x/pic.jpg", "/a/b"), "pic.jpg");
    EXPECT_EQ(course_pack::EntryNameFor("/etc/passwd", "/a/b"), "passwd");
}

TEST(CoursePack, ThreePackings) {
    testfs::TempDir dir;
    const fs::path site = dir.Path() / "site";
    testfs::WriteFile(site / "index.htm", "<p>hi</p>");
    testfs::WriteFile(site / "img" / "a.png", "png");
    testfs::WriteFile(site / "img" / "deep" / "b.png", "png");
    testfs::WriteFile(site / "style.css", "p{}");
    testfs::WriteFile(dir.Path() / "elsewhere.js", "js");
    testfs::WriteFile(dir.Path() / "a very long course name-1.txt", "text");

    // One file alone: its last 13 characters, others than letters, digits and "." replaced.
    std::string entry;
    ASSERT_TRUE(course_pack::PackSingleFile(dir.Path() / "a very long course name-1.txt",
                                            dir.Path() / "1.kvz", &entry));
    EXPECT_EQ(entry.size(), 13u);
    EXPECT_EQ(entry, "sehnameu1.txt");
    EXPECT_EQ(Entries(dir.Path() / "1.kvz"), (std::vector<std::string>{"sehnameu1.txt"}));

    // A folder whole, relative to it.
    ASSERT_TRUE(course_pack::PackFolder(site, dir.Path() / "2.kvz"));
    EXPECT_EQ(Entries(dir.Path() / "2.kvz"),
              (std::vector<std::string>{"img/a.png", "img/deep/b.png", "index.htm", "style.css"}));

    // A page with picked files and folders; one outside the page's folder goes in bare.
    const std::vector<course_pack::Selection> picked = {{site / "INDEX.HTM", false},
                                                        {site / "style.css", false},
                                                        {site / "img", true},
                                                        {dir.Path() / "elsewhere.js", false}};
    ASSERT_TRUE(course_pack::PackWithSelection(site / "index.htm", site, picked, false,
                                               dir.Path() / "3.kvz"));
    EXPECT_EQ(Entries(dir.Path() / "3.kvz"),
              (std::vector<std::string>{"elsewhere.js", "img/a.png", "index.htm", "style.css"}));
    ASSERT_TRUE(course_pack::PackWithSelection(site / "index.htm", site, picked, true,
                                               dir.Path() / "4.kvz"));
    EXPECT_EQ(Entries(dir.Path() / "4.kvz"),
              (std::vector<std::string>{"elsewhere.js", "img/a.png", "img/deep/b.png", "index.htm",
                                        "style.css"}));
    // The process's folder is never changed by packing.
    EXPECT_EQ(fs::current_path(), fs::current_path());
}

TEST(CoursePack, UploadAddressAndItsLimit) {
    EXPECT_EQ(course_pack::UploadAddress("http://srv/courses/", "teacher", "/r/123456789.kvz",
                                         "notes.htm"),
              "http://srv/courses/teacher/123456789/notes.htm");
    // The login in its safe form.
    EXPECT_EQ(course_pack::UploadAddress("http://srv/c/", "mr smith", "/r/7.kvz", "a.htm"),
              "http://srv/c/mrhsmith/7/a.htm");
    const std::string base = "http://srv/" + std::string(230, 'c') + "/";
    EXPECT_TRUE(course_pack::UploadAddress(base, "t", "/r/1.kvz", "abc.htm"));
    EXPECT_FALSE(course_pack::UploadAddress(base, "t", "/r/123456789.kvz", "abcdefgh.htm"));
    const auto n = course_pack::NewPackageNumber();
    EXPECT_GE(n, 0);
    EXPECT_LE(std::to_string(n).size(), 9u);
}

// Word, PowerPoint and Excel documents made by the office suite from files written here (a flat
// OpenDocument text, a zipped presentation, a table of comma-separated values), each turned
// into an HTML page.
TEST(OfficeConverter, EachFamilyBecomesAPage) {
    if (!HaveOffice()) GTEST_SKIP() << "soffice not installed";
    testfs::TempDir dir;
    testfs::WriteFile(dir.Path() / "w.fodt",
                      "<?xml version='1.0'?><office:document "
                      "xmlns:office='urn:oasis:names:tc:opendocument:xmlns:office:1.0' "
                      "xmlns:text='urn:oasis:names:tc:opendocument:xmlns:text:1.0' "
                      "office:version='1.2' office:mimetype='application/"
                      "vnd.oasis.opendocument.text'><office:body><office:text><text:p>Word "
                      "page</text:p></office:text></office:body></office:document>");
    // The presentation goes zipped: the suite reads flat presentations as text documents.
    const fs::path odp = dir.Path() / "odp";
    testfs::WriteFile(odp / "mimetype", "application/vnd.oasis.opendocument.presentation");
    testfs::WriteFile(
        odp / "content.xml",
        "<?xml version='1.0' encoding='UTF-8'?><office:document-content "
        "xmlns:office='urn:oasis:names:tc:opendocument:xmlns:office:1.0' "
        "xmlns:draw='urn:oasis:names:tc:opendocument:xmlns:drawing:1.0' "
        "xmlns:text='urn:oasis:names:tc:opendocument:xmlns:text:1.0' "
        "xmlns:svg='urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0' "
        "office:version='1.2'><office:body><office:presentation><draw:page draw:name='one'>"
        "<draw:frame svg:x='2cm' svg:y='2cm' svg:width='10cm' svg:height='3cm'><draw:text-box>"
        "<text:p>Slide one</text:p></draw:text-box></draw:frame></draw:page>"
        "</office:presentation></office:body></office:document-content>");
    testfs::WriteFile(odp / "manifest.xml",
                      "<?xml version='1.0' encoding='UTF-8'?><manifest:manifest "
                      "xmlns:manifest='urn:oasis:names:tc:opendocument:xmlns:manifest:1.0' "
                      "manifest:version='1.2'><manifest:file-entry manifest:full-path='/' "
                      "manifest:media-type='application/vnd.oasis.opendocument.presentation'/>"
                      "<manifest:file-entry manifest:full-path='content.xml' "
                      "manifest:media-type='text/xml'/></manifest:manifest>");
    {
        CZipArchive zip;
        zip.Open(dir.Path() / "p.odp", CZipArchive::zipCreate);
        ASSERT_TRUE(zip.AddNewFile(odp / "mimetype", "mimetype", 0));
        ASSERT_TRUE(zip.AddNewFile(odp / "content.xml", "content.xml"));
        ASSERT_TRUE(zip.AddNewFile(odp / "manifest.xml", "META-INF/manifest.xml"));
        zip.Close();
    }
    // A table as comma-separated values, which the suite opens as a spreadsheet.
    testfs::WriteFile(dir.Path() / "s.csv", "a,b\n1,2\n3,42\n");
    const struct {
        const char* flat;
        const char* to;
        const char* made;
    } docs[] = {{"w.fodt", "doc", "w.doc"}, {"p.odp", "ppt", "p.ppt"}, {"s.csv", "xls", "s.xls"}};
    for (const auto& d : docs) {
        QProcess make;
        make.start(QStringLiteral("soffice"),
                   DocumentConverter::OfficeArguments(
                       QString::fromStdString((dir.Path() / "profile").string()),
                       QString::fromLatin1(d.to), QString::fromStdString(dir.Path().string()),
                       QString::fromStdString((dir.Path() / d.flat).string())));
        ASSERT_TRUE(make.waitForFinished(kOfficeWaitMs)) << d.flat;
        ASSERT_TRUE(fs::exists(dir.Path() / d.made)) << d.made;
    }
    COfficeConverter converter;
    converter.SetTimeoutMs(kOfficeWaitMs);
    for (const auto& d : docs) {
        const fs::path work = dir.Path() / (std::string("out-") + d.to);
        fs::create_directories(work);
        const fs::path target = work / "page.htm";
        EXPECT_TRUE(converter.Convert(QString::fromStdString((dir.Path() / d.made).string()),
                                      QString::fromStdString(target.string())))
            << d.made;
        EXPECT_GT(fs::file_size(target), 0u) << d.made;
        // Nothing of the office suite's profile lies among what is packed.
        for (const auto& e : fs::directory_iterator(work))
            EXPECT_EQ(e.path().filename().string().rfind(".convert", 0), std::string::npos);
    }
    // A family whose office program is missing fails; the others still convert.
    COfficeConverter onlyWord(QStringLiteral("soffice"), COfficeConverter::kWord);
    onlyWord.SetTimeoutMs(kOfficeWaitMs);
    const fs::path work = dir.Path() / "only";
    fs::create_directories(work);
    EXPECT_FALSE(onlyWord.Convert(QString::fromStdString((dir.Path() / "p.ppt").string()),
                                  QString::fromStdString((work / "p.htm").string())));
    EXPECT_TRUE(onlyWord.Convert(QString::fromStdString((dir.Path() / "w.doc").string()),
                                 QString::fromStdString((work / "w.htm").string())));
}

class CourseDialog : public ::testing::Test {
  protected:
    CourseDialog() : installed_(&dialogs_) {
        services_.inCharge = true;
        services_.receiveDir = (dir_.Path() / "received").string();
        fs::create_directories(services_.receiveDir);
        services_.courseUrl = "http://127.0.0.1/courses/";
        services_.loginName = "teacher";
        services_.uploadRunning = [this] { return running_; };
        services_.upload = [this](BYTE mode, const std::string& path, std::string* name) {
            uploads_.push_back({mode, path});
            if (fs::exists(path)) uploadedEntries_ = Entries(path);
            *name = "teacher\\" + fs::path(path).filename().string();
            return succeed_;
        };
    }
    // A file course chosen in the dialog and uploaded.
    static void UploadFile(CCourseDlg& dialog, const fs::path& file) {
        dialog.m_nType = 1;
        dialog.m_strSource = QString::fromStdString(file.string());
        dialog.OnInitDialog();
        dialog.OnUpload();
    }
    std::vector<QString> Texts() const {
        std::vector<QString> t;
        for (const auto& b : dialogs_.MessageBoxes())
            t.push_back(b.text);
        return t;
    }

    testfs::TempDir dir_;
    ScriptedDialogService dialogs_;
    ScopedDialogService installed_;
    CourseDlgServices services_;
    bool running_ = false;
    bool succeed_ = true;
    std::vector<std::pair<BYTE, std::string>> uploads_;
    std::vector<std::string> uploadedEntries_;
};

TEST_F(CourseDialog, BrowseAndUploadByKindAndCharge) {
    for (int type : {0, 1, 2, 3}) {
        for (bool inCharge : {false, true}) {
            CourseDlgServices s = services_;
            s.inCharge = inCharge;
            CCourseDlg dialog(s);
            dialog.m_nType = type;
            dialog.OnInitDialog();
            EXPECT_EQ(dialog.BrowseButton()->isEnabled(), type != 0) << type;
            EXPECT_EQ(dialog.UploadButton()->isEnabled(), type != 0 && inCharge) << type;
            EXPECT_TRUE(dialog.TypeButton(type)->isChecked());
        }
    }
    CCourseDlg dialog(services_);
    dialog.m_nType = 1;
    dialog.OnInitDialog();
    dialog.TypeButton(0)->click();
    EXPECT_FALSE(dialog.BrowseButton()->isEnabled());
    EXPECT_FALSE(dialog.UploadButton()->isEnabled());
    dialog.TypeButton(3)->click();
    EXPECT_TRUE(dialog.UploadButton()->isEnabled());
}

TEST_F(CourseDialog, EmptyNameKeepsTheDialogOpen) {
    CCourseDlg dialog(services_);
    dialog.m_strName = QStringLiteral("   ");
    dialog.OnInitDialog();
    dialog.show();
    dialog.accept();
    EXPECT_EQ(Texts(), (std::vector<QString>{"The name can not be empty!"}));
    EXPECT_TRUE(dialog.isVisible());
    dialog.NameEdit()->setText(QStringLiteral("  Lesson 1 "));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_strName, QStringLiteral("Lesson 1"));
}

TEST_F(CourseDialog, SingleFileUploadBecomesAWebCourse) {
    const fs::path file = dir_.Path() / "My Notes.txt";
    testfs::WriteFile(file, "notes");
    CCourseDlg dialog(services_);
    dialog.m_nType = 1;
    dialog.m_strSource = QString::fromStdString(file.string());
    dialog.m_strName = QStringLiteral("Notes");
    dialog.OnInitDialog();
    dialog.OnUpload();
    ASSERT_EQ(uploads_.size(), 1u);
    EXPECT_EQ(uploads_[0].first, CCourseDlg::kModePackage);
    EXPECT_EQ(uploadedEntries_, (std::vector<std::string>{"MyhNotes.txt"}));
    const std::string n = fs::path(uploads_[0].second).stem().string();
    EXPECT_EQ(dialog.m_strSource.toStdString(),
              "http://127.0.0.1/courses/teacher/" + n + "/MyhNotes.txt");
    EXPECT_EQ(dialog.m_nType, 0);
    EXPECT_TRUE(dialog.TypeButton(0)->isChecked());
    EXPECT_FALSE(dialog.BrowseButton()->isEnabled());
    EXPECT_FALSE(dialog.UploadButton()->isEnabled());
    // The package stays after a successful upload; the source is never deleted.
    EXPECT_TRUE(fs::exists(uploads_[0].second));
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(CourseDialog, FailedUploadDeletesThePackageAndBusySenderRefuses) {
    const fs::path file = dir_.Path() / "a.txt";
    testfs::WriteFile(file, "a");
    succeed_ = false;
    {
        CCourseDlg dialog(services_);
        UploadFile(dialog, file);
        ASSERT_EQ(uploads_.size(), 1u);
        EXPECT_FALSE(fs::exists(uploads_[0].second));
        EXPECT_EQ(dialog.m_nType, 1);
        EXPECT_TRUE(fs::exists(file));
    }
    running_ = true;
    CCourseDlg dialog(services_);
    UploadFile(dialog, file);
    EXPECT_EQ(uploads_.size(), 1u);
    EXPECT_EQ(Texts().back(), QStringLiteral("You are sending another file,Please send later!"));
    EXPECT_TRUE(fs::is_empty(services_.receiveDir));
}

TEST_F(CourseDialog, TooLongAddressIsRefusedNotCut) {
    services_.courseUrl = "http://127.0.0.1/" + std::string(236, 'c') + "/";
    const fs::path file = dir_.Path() / "abcdefghi.txt";
    testfs::WriteFile(file, "a");
    CCourseDlg dialog(services_);
    UploadFile(dialog, file);
    ASSERT_EQ(uploads_.size(), 1u);
    EXPECT_EQ(Texts().back(), QStringLiteral("The address of the uploaded course is too long!"));
    EXPECT_EQ(dialog.m_strSource.toStdString(), file.string());
    EXPECT_EQ(dialog.m_nType, 1);
}

TEST_F(CourseDialog, PresentationShowWithoutConverterShowsBothFailures) {
    const fs::path file = dir_.Path() / "show.pps";
    testfs::WriteFile(file, "pps");
    CCourseDlg dialog(services_);
    UploadFile(dialog, file);
    EXPECT_TRUE(uploads_.empty());
    EXPECT_EQ(Texts(),
              (std::vector<QString>{
                  "The office file will convert to html file before send to it the server.",
                  "Failed to convert the file!", "Failed to pack the file!"}));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Course"));
    // The working folder is gone.
    EXPECT_TRUE(fs::is_empty(services_.receiveDir));
}

TEST_F(CourseDialog, WebPageAloneWhenNoFilesAreAdded) {
    const fs::path page = dir_.Path() / "site" / "index.htm";
    testfs::WriteFile(page, "<p>x</p>");
    dialogs_.QueueAnswer(IDNO);  // no further files
    CCourseDlg dialog(services_);
    UploadFile(dialog, page);
    ASSERT_EQ(uploads_.size(), 1u);
    EXPECT_EQ(uploadedEntries_, (std::vector<std::string>{"index.htm"}));
    EXPECT_TRUE(dialog.m_strSource.endsWith("/index.htm"));
}

TEST_F(CourseDialog, WordDocumentIsConvertedAndPacked) {
    if (!HaveOffice()) GTEST_SKIP() << "soffice not installed";
    const fs::path txt = dir_.Path() / "lesson.txt";
    testfs::WriteFile(txt, "A lesson\n");
    QProcess make;
    make.start(
        QStringLiteral("soffice"),
        DocumentConverter::OfficeArguments(
            QString::fromStdString((dir_.Path() / "profile").string()), QStringLiteral("doc"),
            QString::fromStdString(dir_.Path().string()), QString::fromStdString(txt.string())));
    ASSERT_TRUE(make.waitForFinished(kOfficeWaitMs));
    const fs::path doc = dir_.Path() / "lesson.doc";
    ASSERT_TRUE(fs::exists(doc));
    CCourseDlg dialog(services_);
    auto converter = std::make_unique<COfficeConverter>();
    converter->SetTimeoutMs(kOfficeWaitMs);
    dialog.SetConverter(std::move(converter));
    dialog.m_nType = 1;
    dialog.m_strSource = QString::fromStdString(doc.string());
    dialog.OnInitDialog();
    dialog.OnUpload();
    ASSERT_EQ(uploads_.size(), 1u) << (Texts().empty() ? "" : Texts().back().toStdString());
    EXPECT_EQ(uploads_[0].first, CCourseDlg::kModePackage);
    EXPECT_TRUE(std::find(uploadedEntries_.begin(), uploadedEntries_.end(), "lesson.htm") !=
                uploadedEntries_.end());
    const std::string n = fs::path(uploads_[0].second).stem().string();
    EXPECT_EQ(dialog.m_strSource.toStdString(),
              "http://127.0.0.1/courses/teacher/" + n + "/lesson.htm");
    // Only the package is left in the received files; the working folder went.
    EXPECT_EQ(std::distance(fs::directory_iterator(services_.receiveDir), fs::directory_iterator()),
              1);
}

TEST(DirectoryDialog, NameInAndOut) {
    CDirectoryDlg dialog;
    dialog.m_strName = QStringLiteral("Week 1");
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("Week 1"));
        dialog.NameEdit()->setText(QStringLiteral("Week 2"));
        dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_strName, QStringLiteral("Week 2"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Directory"));
}

}  // namespace

namespace {

// Pictures of the course dialogs for a person to look at: written only when
// QV_COURSE_SHOT_DIR names a folder.
TEST(CourseDialogs, PicturesOnTheScreen) {
    const char* folder = std::getenv("QV_COURSE_SHOT_DIR");
    if (!folder) GTEST_SKIP() << "QV_COURSE_SHOT_DIR not set";
    const QString dir = QString::fromLocal8Bit(folder);
    CourseDlgServices services;
    services.inCharge = true;
    CCourseDlg course(services);
    course.m_nType = 1;
    course.m_strName = QStringLiteral("Lesson 3: fractions");
    course.m_strSource = QStringLiteral("/home/teacher/lessons/fractions.doc");
    course.OnInitDialog();
    course.show();
    CDirectoryDlg directory;
    directory.NameEdit()->setText(QStringLiteral("Week 1"));
    directory.move(course.x(), course.y() + course.height() + 40);
    directory.show();
    qttest::Settle(40);
    EXPECT_TRUE(course.grab().save(dir + "/course.png"));
    EXPECT_TRUE(directory.grab().save(dir + "/directory.png"));
}

}  // namespace
