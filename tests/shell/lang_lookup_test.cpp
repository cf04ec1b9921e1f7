// Lookups through the language file: the table of cases, the cache, formats and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/IniFile.h"
#include "shell/LangString.h"
#include "shell/LanguageFile.h"
#include "shell/internal/PrintfConversions.h"
#include "temp_dir_fixture.h"

namespace {

constexpr char kFileText[] =
    "; a test language\r\n"
    "[LanguageName]\r\n"
    "Name=Testisch\r\n"
    "[Language]\r\n"
    "Information=Hinweis\r\n"
    "Error = Fehler \r\n"
    "Empty entry=\r\n"
    "Two lines=first\\nsecond\r\n"
    "Twice=a\\n\\nb\r\n"
    "Would you like to exit the system?=Wollen Sie das System verlassen?\r\n"
    "Duplicate=first one\r\n"
    "DUPLICATE=second one\r\n"
    "Course %s not found!=Kurs %s nicht gefunden!\r\n"
    "%d of %d=%d von %d\r\n"
    "Swapped %d %s=Vertauscht %s %d\r\n"
    "Extra %s=Mehr %s %s\r\n"
    "Rate %.2fMbps=Rate %.1fMbit/s\r\n"
    "Bad %s=Schlecht %n\r\n"
    "Positional %s=Stelle %1$s\r\n"
    "a=b=c\r\n"
    "[Other]\r\n"
    "Seat=Platz in anderem Abschnitt\r\n"
    "[language]\r\n"
    "Seat=zweiter Abschnitt zaehlt nicht\r\n";

class LangLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.Path() / "Language" / "Test.ini";
        testfs::WriteFile(path_, kFileText);
        LangSetFile(path_);
    }
    void TearDown() override { LangSetFile({}); }

    testfs::TempDir dir_;
    std::filesystem::path path_;
};

struct LookupCase {
    const char* key;
    const char* expected;
};

TEST_F(LangLookupTest, TableOfLookups) {
    const LookupCase cases[] = {
        {"Information", "Hinweis"},
        {"information", "Hinweis"},  // keys compare without regard to case
        {"INFORMATION", "Hinweis"},
        {"Error", "Fehler"},  // value trimmed
        {"  Error  ", "Fehler"},
        {"Not in the file", "Not in the file"},
        {"Empty entry", "Empty entry"},  // an empty value means no translation
        {"Two lines", "first\nsecond"},
        {"Twice", "a\n\nb"},
        {"Missing\\nkey", "Missing\nkey"},  // the English default is expanded too
        {"Trailing\\", "Trailing\\"},
        {"", ""},
        {"Would you like to exit the system?", "Wollen Sie das System verlassen?"},
        {"Duplicate", "first one"},  // the first of equal keys
        {"a", "b=c"},                // a key ends at the first "="
        {"a=b", "a=b"},              // so a text with "=" is never found
        {"Seat", "Seat"},            // only the first [Language] section counts
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(LangString(c.key), c.expected);
        EXPECT_EQ(LangQString(c.key), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(LangGetLanguageName(), "Testisch");
}

TEST_F(LangLookupTest, EmptyPathOrMissingFileLeavesEnglish) {
    EXPECT_EQ(LangSetFile({}), std::filesystem::path());
    EXPECT_EQ(LangString("Information"), "Information");
    EXPECT_EQ(LangString("Two\\nlines"), "Two\nlines");
    EXPECT_EQ(LangGetLanguageName(), "");

    LangSetFile(dir_.Path() / "absent.ini");
    EXPECT_EQ(LangString("Information"), "Information");
    // A folder, not a file.
    LangSetFile(dir_.Path());
    EXPECT_EQ(LangString("Information"), "Information");
}

TEST_F(LangLookupTest, ChangedFileIsReadAgainOnlyWhenChanged) {
    LanguageFile file;
    file.SetPath(path_);
    EXPECT_EQ(file.Lookup("Information"), "Hinweis");
    EXPECT_EQ(file.Lookup("Error"), "Fehler");
    EXPECT_EQ(file.ReadCount(), 1);  // one read for many lookups

    // Same size, new content and time: still noticed.
    std::string text = kFileText;
    text.replace(text.find("Hinweis"), 7, "Notizen");
    testfs::WriteFile(path_, text);
    std::filesystem::last_write_time(
        path_, std::filesystem::last_write_time(path_) + std::chrono::seconds(2));
    EXPECT_EQ(file.Lookup("Information"), "Notizen");
    EXPECT_EQ(file.ReadCount(), 2);

    // Replaced through a rename, as editors save.
    const auto other = dir_.Path() / "new.ini";
    testfs::WriteFile(other, "[Language]\nInformation=Auskunft\n");
    std::filesystem::rename(other, path_);
    EXPECT_EQ(file.Lookup("Information"), "Auskunft");

    std::filesystem::remove(path_);
    EXPECT_EQ(file.Lookup("Information"), "Information");
    testfs::WriteFile(path_, "[Language]\nInformation=Wieder da\n");
    EXPECT_EQ(file.Lookup("Information"), "Wieder da");
}

TEST_F(LangLookupTest, FormatsUsedOnlyWithTheSameConversions) {
    EXPECT_EQ(LangFormat("Course %s not found!"), "Kurs %s nicht gefunden!");
    EXPECT_EQ(LangSprintf("Course %s not found!", "Physik"), "Kurs Physik nicht gefunden!");
    EXPECT_EQ(LangSprintf("%d of %d", 3, 7), "3 von 7");
    // Same kinds, different precision: fine.
    EXPECT_EQ(LangSprintf("Rate %.2fMbps", 1.5), "Rate 1.5Mbit/s");
    // Different, more, %n or positional conversions: the English format is used.
    EXPECT_EQ(LangSprintf("Swapped %d %s", 5, "x"), "Swapped 5 x");
    EXPECT_EQ(LangSprintf("Extra %s", "x"), "Extra x");
    EXPECT_EQ(LangFormat("Bad %s"), "Bad %s");
    EXPECT_EQ(LangFormat("Positional %s"), "Positional %s");
    EXPECT_EQ(LangSprintf("Missing %d\\nline", 4), "Missing 4\nline");
}

TEST(PrintfConversionsTest, ArgumentLists) {
    using PrintfConversions::Arguments;
    using V = std::vector<std::string>;
    EXPECT_EQ(Arguments("plain 100%% sure"), V{});
    EXPECT_EQ(Arguments("%-8.3s|%*d|%.*f"), (V{"str", "int", "int", "int", "double"}));
    EXPECT_EQ(Arguments("%ld %llu %hhx %Lg %p %c %i %X"),
              (V{"lint", "llunsigned", "hhunsigned", "Ldouble", "ptr", "char", "int", "unsigned"}));
    EXPECT_FALSE(Arguments("cut off %"));
    EXPECT_FALSE(Arguments("cut off %5"));
    EXPECT_FALSE(Arguments("%n"));
    EXPECT_FALSE(Arguments("%2$d"));
    EXPECT_FALSE(Arguments("%*1$d"));
    EXPECT_FALSE(Arguments("%y"));
    EXPECT_TRUE(PrintfConversions::SameArguments("%d%%", "%5i"));
    EXPECT_FALSE(PrintfConversions::SameArguments("%d", "%ld"));
}

// The reader keeps to the profile-file rules of IniFile: both find the same values.
TEST(LanguageFileParseTest, AgreesWithIniFile) {
    const std::string text =
        "\xEF\xBB\xBF"
        "[ Language ]\n"
        "  Spaced key  =  spaced value  \n"
        "; comment=not an entry\n"
        "[not a header=x\n"
        "No equals sign\n"
        "=no key\n"
        "Tab\tkey=tab\tvalue\r\r\n"
        "Umlaut Ä=Ä\n"
        "Mixed Case=first\n"
        "mixed case=second\n"
        "[LANGUAGE]\n"
        "Later=ignored\n";
    const LanguageFile::Table table = LanguageFile::Parse(text);
    IniFile ini;
    ini.Parse(text);
    for (const std::string& key : ini.KeyNames("Language")) {
        SCOPED_TRACE(key);
        const auto it = table.entries.find(LanguageFile::FoldKey(key));
        ASSERT_NE(it, table.entries.end());
        EXPECT_EQ(it->second, ini.GetString("Language", key));
    }
    EXPECT_EQ(table.entries.size(), ini.KeyNames("Language").size());
    EXPECT_EQ(table.entries.count("later"), 0u);
    EXPECT_EQ(table.entries.at("mixed case"), "first");
}

TEST(LanguageFileParseTest, LongTranslationsCutAtCharacterBoundary) {
    std::string value(LanguageFile::kMaxValueBytes - 1, 'x');
    value += "\xC3\xA4\xC3\xA4";  // "ää": the first one straddles the limit
    const auto table = LanguageFile::Parse("[Language]\nLong=" + value + "\n");
    const std::string& cut = table.entries.at("long");
    EXPECT_EQ(cut, std::string(LanguageFile::kMaxValueBytes - 1, 'x'));
    // An English text of any length passes whole.
    const std::string longKey(5000, 'k');
    EXPECT_EQ(LanguageFile::ExpandLineBreaks(longKey), longKey);
}

TEST_F(LangLookupTest, LookupsFromSeveralThreadsWhileTheFileChanges) {
    constexpr int kThreads = 4;
    constexpr int kLookupsPerThread = 2000;
    constexpr int kRewrites = 20;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&bad, t] {
            for (int i = 0; i < kLookupsPerThread; ++i) {
                const std::string info = LangString("Information");
                if (info != "Hinweis" && info != "Notizen") ++bad;
                if (LangString(t % 2 ? "Error" : "error") != "Fehler") ++bad;
                if (LangString("Not in the file") != "Not in the file") ++bad;
            }
        });
    }
    // Meanwhile the file is replaced (by rename, so a reader never sees half a file).
    for (int r = 0; r < kRewrites; ++r) {
        std::string text = kFileText;
        if (r % 2) text.replace(text.find("Hinweis"), 7, "Notizen");
        const auto tmp = dir_.Path() / "tmp.ini";
        testfs::WriteFile(tmp, text);
        std::filesystem::rename(tmp, path_);
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
