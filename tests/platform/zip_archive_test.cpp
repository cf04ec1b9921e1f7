#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "platform/CZipArchive.h"
#include "temp_dir_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testfs;

// Runs a program (no shell), in folder cwd when given, and returns its standard output; exit
// status in status.
std::string RunProgram(const std::vector<std::string>& args, int& status,
                       const fs::path& cwd = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    close(pipeFds[0]);
    waitpid(pid, &status, 0);
    return out;
}

// Every path below root (relative, "/" separators), links included but not followed.
std::set<std::string> TreeOf(const fs::path& root) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        paths.insert(it->path().lexically_relative(root).generic_string());
    }
    return paths;
}

// Builds an archive entry by entry with libzip directly, so that names and attributes the
// program itself would never write can be made.
class RawZip {
  public:
    explicit RawZip(const fs::path& path) : path_(path) {
        int error = 0;
        archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    }
    zip_int64_t Add(const std::string& name, const std::string& data,
                    zip_int32_t method = ZIP_CM_DEFLATE) {
        storage_.push_back(data);
        const std::string& kept = storage_.back();
        zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
        const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, 0);
        zip_set_file_compression(archive_, index, method, 0);
        return index;
    }
    void SetUnixMode(zip_int64_t index, std::uint32_t mode) {
        zip_file_set_external_attributes(archive_, index, 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    void Close() {
        ASSERT_EQ(zip_close(archive_), 0);
        archive_ = nullptr;
    }
    ~RawZip() {
        if (archive_ != nullptr) zip_discard(archive_);
    }

  private:
    fs::path path_;
    zip_t* archive_ = nullptr;
    std::list<std::string> storage_;
};

// Rewrites the declared uncompressed size of the archive's only entry, in its local header
// and in the central directory, leaving the data as it is.
void LieAboutSize(const fs::path& path, std::uint32_t declared) {
    std::string bytes = ReadFile(path);
    auto patch = [&](const char* signature, std::size_t offset) {
        const std::size_t at = bytes.find(std::string(signature, 4));
        ASSERT_NE(at, std::string::npos);
        for (int i = 0; i < 4; ++i)
            bytes[at + offset + i] = static_cast<char>(declared >> (8 * i));
    };
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    WriteFile(path, bytes);
}

class ZipArchiveTest : public ::testing::Test {
  protected:
    TempDir dir_;
    fs::path Target() const { return dir_.Path() / "target"; }
};

TEST_F(ZipArchiveTest, PackedFolderReadsBackWithRelativeNames) {
    const fs::path source = dir_.Path() / "course";
    WriteFile(source / "index.htm", "<html>start</html>");
    WriteFile(source / "pages" / "p1.htm", std::string(100000, 'x'));
    WriteFile(source / "pages" / "img" / "a b.jpg", "jpeg");
    fs::create_directories(source / "empty");
    fs::create_symlink("/etc/hostname", source / "link");  // never followed into the package

    const fs::path package = dir_.Path() / "course.kvz";
    CZipArchive writer;
    writer.Open(package, CZipArchive::zipCreate, 0);
    ASSERT_TRUE(writer.AddFolder(source));
    writer.Close(0);

    CZipArchive reader;
    reader.Open(package, CZipArchive::zipOpen, 0);
    std::vector<std::string> names = reader.GetEntryNames();
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"empty/",     "index.htm",         "pages/",
                                               "pages/img/", "pages/img/a b.jpg", "pages/p1.htm"};
    EXPECT_EQ(names, expected);

    reader.ExtractAll(Target());
    EXPECT_EQ(ReadFile(Target() / "index.htm"), "<html>start</html>");
    EXPECT_EQ(ReadFile(Target() / "pages" / "p1.htm"), std::string(100000, 'x'));
    EXPECT_EQ(ReadFile(Target() / "pages" / "img" / "a b.jpg"), "jpeg");
    EXPECT_TRUE(fs::is_directory(Target() / "empty"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Target() / "link")));

    // An ordinary zip tool sees the same entries.
    int status = -1;
    const std::string listing = RunProgram({"unzip", "-l", package.string()}, status);
    ASSERT_EQ(status, 0) << listing;
    for (const auto& name : expected)
        EXPECT_NE(listing.find(name), std::string::npos) << name;
}

TEST_F(ZipArchiveTest, EntriesAreNamedRelativeToTheRootPath) {
    const fs::path root = dir_.Path() / "pkg";
    WriteFile(root / "start.htm", "s");
    WriteFile(root / "sub" / "f.txt", "f");
    WriteFile(dir_.Path() / "elsewhere.txt", "e");

    const fs::path package = dir_.Path() / "p.kvz";
    CZipArchive zip;
    zip.Open(package, CZipArchive::zipCreate, 0);
    zip.SetRootPath(root);
    EXPECT_TRUE(zip.AddNewFile(root / "start.htm", nullptr, -1, 65535));
    EXPECT_TRUE(zip.AddNewFile(root / "sub" / ".." / "sub" / "f.txt", nullptr, -1, 65535));
    EXPECT_TRUE(zip.AddNewFile(root / "start.htm", "named/copy.htm", 0, 65535));
    EXPECT_FALSE(zip.AddNewFile(dir_.Path() / "elsewhere.txt", nullptr, -1, 65535));
    EXPECT_FALSE(zip.AddNewFile(root / "missing.txt", nullptr, -1, 65535));
    EXPECT_FALSE(zip.AddNewFile(root / "start.htm", "../out.htm", -1, 65535));
    zip.Close(0);

    zip.Open(package, CZipArchive::zipOpen, 0);
    ASSERT_EQ(zip.GetNoEntries(), 3);
    EXPECT_EQ(zip.GetEntryName(0), "start.htm");
    EXPECT_EQ(zip.GetEntryName(1), "sub/f.txt");
    EXPECT_EQ(zip.GetEntryName(2), "named/copy.htm");
    EXPECT_EQ(zip.GetEntryName(3), "");
    EXPECT_THROW(zip.ExtractFile(3, Target()), CZipException);
}

TEST_F(ZipArchiveTest, ArchivesMadeByTheZipToolAreExtracted) {
    const fs::path source = dir_.Path() / "src";
    WriteFile(source / "a.txt", "alpha");
    WriteFile(source / "d" / "b.txt", "beta");
    int status = -1;
    RunProgram({"zip", "-qr", "../tool.zip", "."}, status, source);
    ASSERT_EQ(status, 0);

    CZipArchive zip;
    zip.Open(dir_.Path() / "tool.zip", CZipArchive::zipOpen, 0);
    zip.ExtractAll(Target());
    EXPECT_EQ(ReadFile(Target() / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(Target() / "d" / "b.txt"), "beta");
}

TEST_F(ZipArchiveTest, OpenFailuresCarryAMessage) {
    CZipArchive zip;
    try {
        zip.Open(dir_.Path() / "missing.kvz", CZipArchive::zipOpen, 0);
        FAIL() << "no exception";
    } catch (const CZipException& e) {
        EXPECT_NE(std::string(e.what()).find("missing.kvz"), std::string::npos);
    }
    WriteFile(dir_.Path() / "junk.kvz", "this is not a zip archive at all");
    EXPECT_THROW(zip.Open(dir_.Path() / "junk.kvz", CZipArchive::zipOpen, 0), CZipException);
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_EQ(zip.GetNoEntries(), 0);
    EXPECT_THROW(zip.ExtractFile(0, Target()), CZipException);
}

struct HostileCase {
    const char* label;
    std::function<void(const fs::path& archive, const fs::path& base)> make;
};

TEST_F(ZipArchiveTest, HostileArchivesAreRefusedAndWriteNothingOutside) {
    const std::vector<HostileCase> cases = {
        {"absolute name",
         [](const fs::path& archive, const fs::path& base) {
             RawZip z(archive);
             z.Add((base / "abs.txt").string(), "absolute");
             z.Close();
         }},
        {"backslash absolute name",
         [](const fs::path& archive, const fs::path&) {
             RawZip z(archive);
             z.Add("\\abs.txt", "absolute");
             z.Close();
         }},
        {"parent component",
         [](const fs::path& archive, const fs::path&) {
             RawZip z(archive);
             z.Add("../x", "escaped");
             z.Close();
         }},
        {"parent inside the name",
         [](const fs::path& archive, const fs::path&) {
             RawZip z(archive);
             z.Add("sub/../../x", "escaped");
             z.Close();
         }},
        {"backslash parent",
         [](const fs::path& archive, const fs::path&) {
             RawZip z(archive);
             z.Add("sub\\..\\..\\x", "escaped");
             z.Close();
         }},
        {"drive name",
         [](const fs::path& archive, const fs::path&) {
             RawZip z(archive);
             z.Add("C:x", "drive");
             z.Close();
         }},
        {"symlink entry",
         [](const fs::path& archive, const fs::path& base) {
             RawZip z(archive);
             const auto i = z.Add("link", base.string());
             z.SetUnixMode(i, S_IFLNK | 0777);
             z.Close();
         }},
        {"symlink then file through it",
         [](const fs::path& archive, const fs::path&) {
             RawZip z(archive);
             const auto i = z.Add("link", "..");
             z.SetUnixMode(i, S_IFLNK | 0777);
             z.Add("link/x", "through the link");
             z.Close();
         }},
        {"device entry",
         [](const fs::path& archive, const fs::path&) {
             RawZip z(archive);
             const auto i = z.Add("dev", "");
             z.SetUnixMode(i, S_IFCHR | 0666);
             z.Close();
         }},
        {"deflated data larger than declared",
         [](const fs::path& archive, const fs::path&) {
             {
                 RawZip z(archive);
                 z.Add("big.txt", std::string(200000, 'A'));
                 z.Close();
             }
             LieAboutSize(archive, 10);
         }},
        {"stored data larger than declared",
         [](const fs::path& archive, const fs::path&) {
             {
                 RawZip z(archive);
                 z.Add("big.txt", std::string(5000, 'B'), ZIP_CM_STORE);
                 z.Close();
             }
             LieAboutSize(archive, 10);
         }},
        {"data shorter than declared",
         [](const fs::path& archive, const fs::path&) {
             {
                 RawZip z(archive);
                 z.Add("small.txt", std::string(100, 'C'));
                 z.Close();
             }
             LieAboutSize(archive, 100000);
         }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir base;
        const fs::path target = base.Path() / "target";
        fs::create_directories(target);
        const fs::path archive = base.Path() / "hostile.zip";
        c.make(archive, base.Path());
        const std::set<std::string> before = TreeOf(base.Path());

        CZipArchive zip;
        zip.Open(archive, CZipArchive::zipOpen, 0);
        ASSERT_GE(zip.GetNoEntries(), 1);
        EXPECT_THROW(zip.ExtractAll(target), CZipException);
        zip.Close(0);

        std::set<std::string> after = TreeOf(base.Path());
        // Nothing but folders may stay behind, and only inside the target.
        for (const auto& path : after) {
            if (before.count(path) != 0) continue;
            EXPECT_EQ(path.rfind("target/", 0), 0u) << path;
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(base.Path() / path))) << path;
        }
    }
}

TEST_F(ZipArchiveTest, ALinkAlreadyInTheTargetIsNotFollowed) {
    const fs::path outside = dir_.Path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(Target());
    fs::create_symlink(outside, Target() / "sub");
    fs::create_symlink(outside / "victim.txt", Target() / "file.txt");

    const fs::path archive = dir_.Path() / "a.zip";
    {
        RawZip z(archive);
        z.Add("sub/x.txt", "through a folder link");
        z.Add("file.txt", "through a file link");
        z.Close();
    }
    CZipArchive zip;
    zip.Open(archive, CZipArchive::zipOpen, 0);
    EXPECT_THROW(zip.ExtractFile(0, Target()), CZipException);
    EXPECT_THROW(zip.ExtractFile(1, Target()), CZipException);
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ZipArchiveTest, TotalExtractedSizeIsBounded) {
    const fs::path archive = dir_.Path() / "a.zip";
    {
        RawZip z(archive);
        z.Add("one.bin", std::string(6000, 'x'));
        z.Add("two.bin", std::string(6000, 'y'));
        z.Close();
    }
    CZipArchive zip;
    zip.Open(archive, CZipArchive::zipOpen, 0);
    zip.SetMaxTotalBytes(10000);
    zip.ExtractFile(0, Target());
    EXPECT_THROW(zip.ExtractFile(1, Target()), CZipException);
    EXPECT_FALSE(fs::exists(Target() / "two.bin"));
}

TEST_F(ZipArchiveTest, EntryNameRules) {
    struct Case {
        const char* name;
        bool accepted;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"a.txt", true, {"a.txt"}},
        {"d/e/f.txt", true, {"d", "e", "f.txt"}},
        {"d\\f.txt", true, {"d", "f.txt"}},
        {"./d//f.txt", true, {"d", "f.txt"}},
        {"dir/", true, {"dir"}},
        {"a..b/c", true, {"a..b", "c"}},
        {"", false, {}},
        {".", false, {}},
        {"/etc/passwd", false, {}},
        {"\\x", false, {}},
        {"..", false, {}},
        {"a/../b", false, {}},
        {"C:\\x", false, {}},
        {"a\nb", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> parts;
        EXPECT_EQ(CZipArchive::SplitEntryName(c.name, parts), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(parts, c.parts) << c.name;
        }
    }
}

TEST_F(ZipArchiveTest, ArchiveInMemoryIsReadLikeAFile) {
    const fs::path archive = dir_.Path() / "a.zip";
    {
        RawZip z(archive);
        z.Add("m.txt", "memory");
        z.Close();
    }
    const std::string bytes = ReadFile(archive);
    CZipArchive zip;
    zip.OpenFromMemory({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_EQ(zip.GetNoEntries(), 1);
    zip.ExtractFile(0, Target());
    EXPECT_EQ(ReadFile(Target() / "m.txt"), "memory");
    const std::string truncated = bytes.substr(0, bytes.size() / 2);
    EXPECT_THROW(zip.OpenFromMemory(
                     {reinterpret_cast<const std::uint8_t*>(truncated.data()), truncated.size()}),
                 CZipException);
}

}  // namespace
