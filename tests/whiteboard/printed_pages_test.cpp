// Printed pages: the page file's bytes and its checks, the picture holders by extension, the
// metafile header and the print-rate sizes, packing, unpacking into a folder of its own and
// loading onto the whiteboard, and hostile packages that must write nothing outside.
#include <gtest/gtest.h>
#include <zip.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/ByteWriter.h"
#include "platform/CZipArchive.h"
#include "platform/DocumentConverter.h"
#include "platform/PageFile.h"
#include "temp_dir_fixture.h"
#include "whiteboard/CGraph.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CMetafilePicture.h"
#include "whiteboard/CPicture.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphTypes.h"
#include "whiteboard/PrintedPages.h"

namespace fs = std::filesystem;

namespace {

// Any entry names, as a hostile sender would write them.
void WriteRawZip(const fs::path& path, const std::vector<std::string>& names,
                 const std::string& data) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const std::string& name : names) {
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, 0), 0) << name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

QImage Page(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::vector<BYTE> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::vector<BYTE>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

DWORD U32At(const std::vector<BYTE>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}

void PutU32(std::vector<BYTE>& b, std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

TEST(PageFile, HeaderIsMagicWidthHeightLengthThenTheJpeg) {
    const std::vector<BYTE> bytes = page_file::Encode(Page(40, 30, Qt::red));
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ((std::vector<BYTE>(bytes.begin(), bytes.begin() + 4)),
              (std::vector<BYTE>{0x88, 0x77, 0x79, 0x19}));
    EXPECT_EQ(U32At(bytes, 4), 40u);
    EXPECT_EQ(U32At(bytes, 8), 30u);
    EXPECT_EQ(U32At(bytes, 12), bytes.size() - 16);
    EXPECT_EQ(bytes[16], 0xFF);  // the JPEG's start of image
    EXPECT_EQ(bytes[17], 0xD8);
    const QImage back = page_file::Decode(bytes);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(40, 30));
    EXPECT_GT(qRed(back.pixel(20, 15)), 200);
    EXPECT_LT(qGreen(back.pixel(20, 15)), 60);
}

TEST(PageFile, RefusesWhatDoesNotHoldTogether) {
    const std::vector<BYTE> good = page_file::Encode(Page(40, 30, Qt::blue));
    const std::vector<BYTE> big = page_file::Encode(Page(41, 30, Qt::blue));
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> spoil;
    } cases[] = {
        {"bad magic", [](auto& b) { b[0] ^= 1; }},
        {"length past the file", [](auto& b) { PutU32(b, 12, static_cast<DWORD>(b.size())); }},
        {"zero length", [](auto& b) { PutU32(b, 12, 0); }},
        {"width other than the JPEG's", [](auto& b) { PutU32(b, 4, 39); }},
        {"height other than the JPEG's", [](auto& b) { PutU32(b, 8, 31); }},
        {"wider than 8000", [](auto& b) { PutU32(b, 4, 8001); }},
        {"zero height", [](auto& b) { PutU32(b, 8, 0); }},
        {"short header", [](auto& b) { b.resize(12); }},
        {"truncated JPEG",
         [](auto& b) {
             b.resize(b.size() - 40);
             PutU32(b, 12, static_cast<DWORD>(b.size() - 16));
         }},
        {"JPEG of another size",
         [&big](auto& b) {
             b = big;
             PutU32(b, 4, 40);
         }},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> b = good;
        c.spoil(b);
        EXPECT_TRUE(page_file::Decode(b).isNull()) << c.what;
    }
}

TEST(PageFile, PrintRateSizes) {
    const QSize ref(800, 600);
    EXPECT_EQ(page_file::PrintedPageSize(1, ref, false), QSize(735, 1050));
    EXPECT_EQ(page_file::PrintedPageSize(1, ref, true), QSize(1050, 735));
    EXPECT_EQ(page_file::PrintedPageSize(2, ref, false), QSize(515, 735));
    EXPECT_EQ(page_file::PrintedPageSize(2, ref, true), QSize(735, 515));
    EXPECT_EQ(page_file::PrintedPageSize(0, ref, false), ref);
    EXPECT_EQ(page_file::PrintedPageSize(0, ref, true), QSize(600, 800));
    EXPECT_EQ(page_file::PrintedPageSize(7, ref, false), QSize(735, 1050));
    EXPECT_EQ(page_file::PageName(1), QStringLiteral("00000001.jkv"));
    EXPECT_EQ(page_file::PageName(12, ".emf"), QStringLiteral("00000012.emf"));
}

TEST(PictureHolder, TypeByExtensionWhateverTheCase) {
    struct {
        const char* path;
        int type;
    } cases[] = {{"a.ico", 0},  {"a.wmf", 2},  {"a.EMF", 3},   {"a.bmp", 4},
                 {"a.dib", 5},  {"a.gif", 7},  {"x/y.JPG", 8}, {"a.tif", 9},
                 {"a.jkv", 12}, {"a.png", 13}, {"noext", 13},  {"a.jpeg", 13}};
    for (const auto& c : cases)
        EXPECT_EQ(CPicture::TypeOf(QString::fromLatin1(c.path)), c.type) << c.path;
}

TEST(PictureHolder, LoadsByExtensionAndRefusesOthers) {
    testfs::TempDir dir;
    const QImage image = Page(30, 20, Qt::green);
    const QString base = QString::fromStdString((dir.Path() / "p").string());
    ASSERT_TRUE(image.save(base + ".JPG", "JPEG"));
    ASSERT_TRUE(image.save(base + ".bmp", "BMP"));
    ASSERT_TRUE(image.save(base + ".png", "PNG"));
    ASSERT_TRUE(image.save(base + ".tif.png", "PNG"));
    ASSERT_TRUE(page_file::Save(image, base + ".jkv"));
    // A PNG under a bitmap's name is not a bitmap.
    ASSERT_TRUE(image.save(base + "2.bmp", "PNG"));
    CPicture picture;
    for (const char* ok : {".JPG", ".bmp", ".jkv"}) {
        EXPECT_TRUE(picture.Load(base + ok)) << ok;
        EXPECT_EQ(picture.GetWidth(), 30) << ok;
        EXPECT_EQ(picture.GetHeight(), 20) << ok;
    }
    for (const char* bad : {".png", ".tif.png", "2.bmp", ".missing.jkv"}) {
        EXPECT_FALSE(picture.Load(base + bad)) << bad;
        EXPECT_EQ(picture.GetWidth(), 0) << bad;
    }
    std::vector<BYTE> spoiled = ReadAll((base + ".jkv").toStdString());
    spoiled[3] = 0;
    WriteAll(dir.Path() / "bad.jkv", spoiled);
    EXPECT_FALSE(picture.Load(QString::fromStdString((dir.Path() / "bad.jkv").string())));
}

// An enhanced-metafile header of 88 bytes (the records after it do not matter here).
std::vector<BYTE> EmfHeader(int frameW, int frameH, int deviceW, int deviceH, DWORD total = 88) {
    std::vector<BYTE> b(88, 0);
    PutU32(b, 0, 1);
    PutU32(b, 4, 88);
    PutU32(b, 24, 0);
    PutU32(b, 28, 0);
    PutU32(b, 32, static_cast<DWORD>(frameW));
    PutU32(b, 36, static_cast<DWORD>(frameH));
    PutU32(b, 40, 0x464D4520);
    PutU32(b, 48, total);
    PutU32(b, 72, static_cast<DWORD>(deviceW));
    PutU32(b, 76, static_cast<DWORD>(deviceH));
    return b;
}

std::vector<BYTE> PlaceableWmf(int right, int bottom, int inch, DWORD words) {
    ByteWriter w;
    w.WriteU32(0x9AC6CDD7);
    w.WriteU16(0);
    w.WriteU16(0);
    w.WriteU16(0);
    w.WriteU16(static_cast<WORD>(right));
    w.WriteU16(static_cast<WORD>(bottom));
    w.WriteU16(static_cast<WORD>(inch));
    w.WriteU32(0);
    w.WriteU16(0);
    w.WriteU16(1);
    w.WriteU16(9);
    w.WriteU16(0x300);
    w.WriteU32(words);
    w.WriteU16(0);
    w.WriteU32(0);
    w.WriteU16(0);
    std::vector<BYTE> b = w.Bytes();
    b.resize(22 + 18, 0);
    return b;
}

TEST(MetafilePicture, SizeFollowsPrintRateAndOrientation) {
    testfs::TempDir dir;
    const fs::path portrait = dir.Path() / "p.emf";
    const fs::path landscape = dir.Path() / "l.emf";
    WriteAll(portrait, EmfHeader(21000, 29700, 1024, 768));
    WriteAll(landscape, EmfHeader(29700, 21000, 1024, 768));
    struct {
        int rate;
        QSize portrait;
        QSize landscape;
    } cases[] = {
        {1, {735, 1050}, {1050, 735}}, {2, {515, 735}, {735, 515}}, {0, {1024, 768}, {768, 1024}}};
    for (const auto& c : cases) {
        CMetafilePicture::SetPrintRate(c.rate);
        CMetafilePicture m;
        ASSERT_TRUE(m.LoadHeader(QString::fromStdString(portrait.string())));
        EXPECT_EQ(QSize(m.GetWidth(), m.GetHeight()), c.portrait) << c.rate;
        ASSERT_TRUE(m.LoadHeader(QString::fromStdString(landscape.string())));
        EXPECT_EQ(QSize(m.GetWidth(), m.GetHeight()), c.landscape) << c.rate;
    }
    CMetafilePicture::SetPrintRate(1);
}

TEST(MetafilePicture, HeadersThatClaimMoreThanTheFileAreRefused) {
    const auto check = [](const std::vector<BYTE>& b, std::uint64_t size) {
        return metafile::ReadHeader(b, size).has_value();
    };
    EXPECT_TRUE(check(EmfHeader(100, 100, 800, 600), 88));
    EXPECT_FALSE(check(EmfHeader(100, 100, 800, 600, 4096), 88));  // total past the file
    EXPECT_FALSE(check(EmfHeader(100, 0, 800, 600), 88));          // no frame height
    EXPECT_FALSE(check(EmfHeader(100, 100, 0, 600), 88));          // no device
    EXPECT_FALSE(check(EmfHeader(100, 100, 90000, 600), 88));      // absurd device
    auto noSignature = EmfHeader(100, 100, 800, 600);
    noSignature[40] = 0;
    EXPECT_FALSE(check(noSignature, 88));
    EXPECT_TRUE(check(PlaceableWmf(1440, 720, 1440, 9), 40));
    EXPECT_FALSE(check(PlaceableWmf(1440, 720, 1440, 1000), 40));  // size past the file
    EXPECT_FALSE(check(PlaceableWmf(1440, 720, 0, 9), 40));        // no units per inch
    EXPECT_FALSE(check(PlaceableWmf(0, 0, 1440, 9), 40));
    const auto wmf = metafile::ReadHeader(PlaceableWmf(1440, 720, 1440, 9), 40);
    ASSERT_TRUE(wmf);
    EXPECT_EQ(wmf->reference, QSize(96, 48));
    EXPECT_DOUBLE_EQ(wmf->aspect, 2.0);
    // Random bytes are neither kind.
    EXPECT_FALSE(check(std::vector<BYTE>(100, 0x41), 100));
}

TEST(MetafilePicture, WithoutRendererItMeasuresButDoesNotLoad) {
    testfs::TempDir dir;
    const fs::path emf = dir.Path() / "p.emf";
    WriteAll(emf, EmfHeader(21000, 29700, 1024, 768));
    CMetafilePicture::SetRenderer(nullptr);
    CPicture picture;
    EXPECT_FALSE(picture.Load(QString::fromStdString(emf.string())));
    CMetafilePicture::SetRenderer([](const QString&, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        return image;
    });
    EXPECT_TRUE(picture.Load(QString::fromStdString(emf.string())));
    EXPECT_EQ(picture.GetWidth(), 735);
    EXPECT_EQ(picture.GetHeight(), 1050);
    CMetafilePicture::SetRenderer(nullptr);
}

// Each run of the office suite in these tests is bounded by this.
constexpr int kOfficeWaitMs = 60000;

// The office suite draws a metafile made at test time (an SVG exported as EMF by it).
TEST(MetafilePicture, RenderedByTheOfficeSuite) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice not installed";
    testfs::TempDir dir;
    testfs::WriteFile(dir.Path() / "shape.svg",
                      "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>"
                      "<rect x='20' y='20' width='200' height='100' fill='#0000ff'/></svg>");
    QProcess make;
    make.start(QStringLiteral("soffice"),
               DocumentConverter::OfficeArguments(
                   QString::fromStdString((dir.Path() / "profile").string()), QStringLiteral("emf"),
                   QString::fromStdString(dir.Path().string()),
                   QString::fromStdString((dir.Path() / "shape.svg").string())));
    ASSERT_TRUE(make.waitForFinished(kOfficeWaitMs));
    const fs::path emf = dir.Path() / "shape.emf";
    if (!fs::exists(emf)) GTEST_SKIP() << "the office suite made no metafile";
    CMetafilePicture::SetRenderer([](const QString& path, QSize size) {
        DocumentConverter converter;
        converter.SetOfficeTimeoutMs(kOfficeWaitMs);
        return converter.RenderMetafile(path, size);
    });
    CPicture picture;
    EXPECT_TRUE(picture.Load(QString::fromStdString(emf.string())));
    EXPECT_GT(picture.GetWidth(), 0);
    CMetafilePicture::SetRenderer(nullptr);
}

class PrintedPagesTest : public ::testing::Test {
  protected:
    PrintedPagesTest() {
        WhiteboardSettings settings;
        settings.graph.receiveDir = dir_.Path();
        board_ = std::make_unique<CWhiteBoardWnd>(settings);
        board_->CreateBoard(nullptr, QRect(0, 0, 700, 600), true);
    }
    // Background pictures per page.
    std::map<DWORD, int> Backgrounds() {
        std::map<DWORD, int> pages;
        CGraphManager& m = board_->Model();
        std::lock_guard<std::mutex> hold(m.Lock());
        for (int i = 0; i < m.ObjectCount(); ++i)
            if (m.ObjectAt(i)->GetType() == kGraphBackPicture) ++pages[m.ObjectAt(i)->GetPage()];
        return pages;
    }
    fs::path Printout(const std::string& name, std::vector<QSize> sizes) {
        const fs::path folder = dir_.Path() / name;
        fs::create_directories(folder);
        for (std::size_t i = 0; i < sizes.size(); ++i)
            EXPECT_TRUE(page_file::Save(
                Page(sizes[i].width(), sizes[i].height(), Qt::cyan),
                QString::fromStdString(
                    (folder / page_file::PageName(static_cast<int>(i) + 1).toStdString())
                        .string())));
        return folder;
    }
    std::vector<std::string> Names(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            names.push_back(fs::relative(e.path(), folder).generic_string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testfs::TempDir dir_;
    std::unique_ptr<CWhiteBoardWnd> board_;
};

TEST_F(PrintedPagesTest, PackUnpackAndLoadThreePages) {
    const fs::path job = Printout("job", {{735, 1050}, {1050, 735}, {735, 1050}});
    const fs::path package = dir_.Path() / "123.kvz";
    int pages = 0;
    ASSERT_TRUE(printed_pages::PackPages(job, package, &pages));
    EXPECT_EQ(pages, 3);
    CZipArchive zip;
    zip.Open(package);
    EXPECT_EQ(zip.GetEntryNames(),
              (std::vector<std::string>{"00000001.jkv", "00000002.jkv", "00000003.jkv"}));
    zip.Close();

    const fs::path received = dir_.Path() / "received";
    fs::create_directories(received);
    // A stale page of an earlier package in the received files is not this one's.
    testfs::WriteFile(received / "00000004.jkv", "stale");
    const auto folder = printed_pages::UnpackPages(package, received);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->parent_path(), received);
    EXPECT_FALSE(fs::exists(package));
    EXPECT_EQ(Names(*folder),
              (std::vector<std::string>{"00000001.jkv", "00000002.jkv", "00000003.jkv"}));

    board_->GotoPage(1);
    EXPECT_EQ(printed_pages::LoadPrintedPages(*board_, QString::fromStdString(folder->string())),
              3);
    EXPECT_EQ(Backgrounds(), (std::map<DWORD, int>{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_TRUE(Names(*folder).empty());  // loaded pages are deleted
    EXPECT_EQ(board_->GetPage(), 1u);
    EXPECT_TRUE(fs::exists(received / "00000004.jkv"));

    // Two pages later: no third page is left from the first printout.
    const fs::path again = Printout("again", {{735, 1050}, {735, 1050}});
    EXPECT_EQ(printed_pages::LoadPrintedPages(*board_, QString::fromStdString(again.string())), 2);
    EXPECT_EQ(Backgrounds(), (std::map<DWORD, int>{{0, 1}, {1, 1}}));
}

TEST_F(PrintedPagesTest, HostilePackagesWriteNothingOutside) {
    const fs::path received = dir_.Path() / "received";
    fs::create_directories(received);
    const std::string data(2u << 20, 'x');
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool unpacks;
    } cases[] = {
        {"climbing", {"../00000001.jkv", "..\\00000002.jkv"}, true},
        {"absolute", {"/tmp/00000001.jkv"}, true},
        {"not a page", {"evil.sh", "00000001.jkv.sh", "sub/00000001.jkv", "00000999.jkv"}, true},
        {"too large", {"00000001.jkv"}, false},
    };
    for (const Case& c : cases) {
        const fs::path package = dir_.Path() / "p.kvz";
        WriteRawZip(package, c.names, data);
        std::string error;
        const auto folder = printed_pages::UnpackPages(package, received, &error, 1u << 20);
        EXPECT_EQ(folder.has_value(), c.unpacks) << c.what << " " << error;
        if (folder) {
            EXPECT_TRUE(Names(*folder).empty()) << c.what;
            fs::remove_all(*folder);
        }
        EXPECT_TRUE(Names(received).empty()) << c.what;
        EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"received"})) << c.what;
    }
}

TEST_F(PrintedPagesTest, TenThousandEntriesAreRefused) {
    const fs::path received = dir_.Path() / "received";
    const fs::path one = dir_.Path() / "one";
    testfs::WriteFile(one, "x");
    const fs::path package = dir_.Path() / "many.kvz";
    {
        CZipArchive zip;
        zip.Open(package, CZipArchive::zipCreate);
        for (int i = 0; i < 10000; ++i)
            zip.AddNewFile(one, ("e" + std::to_string(i)).c_str(), 0);
        zip.Close();
    }
    EXPECT_FALSE(printed_pages::UnpackPages(package, received));
    EXPECT_TRUE(Names(received).empty());
}

TEST_F(PrintedPagesTest, BadPagesStopTheLoading) {
    const fs::path folder = Printout("job", {{100, 100}, {100, 100}, {100, 100}});
    std::vector<BYTE> second = ReadAll(folder / "00000002.jkv");
    second[0] = 0;
    WriteAll(folder / "00000002.jkv", second);
    EXPECT_EQ(printed_pages::LoadPrintedPages(*board_, QString::fromStdString(folder.string())), 1);
    EXPECT_EQ(Backgrounds(), (std::map<DWORD, int>{{0, 1}}));
    // Pages after the first that did not load stay on disk.
    EXPECT_TRUE(fs::exists(folder / "00000003.jkv"));
}

TEST(PrintedPageNames, OnlyBarePageNumbers) {
    for (const char* ok : {"00000001.jkv", "00000001.emf", "00000200.jkv"})
        EXPECT_TRUE(printed_pages::IsPageName(ok)) << ok;
    for (const char* bad : {"00000000.jkv", "00000201.jkv", "0000001.jkv", "00000001.JKV",
                            "00000001.zkv", "../00000001.jkv", "0000000a.jkv", "00000001.jkv "})
        EXPECT_FALSE(printed_pages::IsPageName(bad)) << bad;
}

}  // namespace
