// Course addresses: local copies found under the received-files folder, own uploads turned into
// course addresses, and the acceptance of addresses from this member and from the class.
#include <gtest/gtest.h>

#include <filesystem>

#include "courseware/CourseUrl.h"
#include "temp_dir_fixture.h"

namespace fs = std::filesystem;

namespace {

class LocalCopies : public ::testing::Test {
  protected:
    LocalCopies() : recv(dir.Path() / "recv") { fs::create_directories(recv); }
    std::string Found(const fs::path& p) const { return p.generic_string(); }
    testfs::TempDir dir;
    fs::path recv;
};

TEST_F(LocalCopies, ComponentsAreStrippedFromTheFrontLongestFirst) {
    testfs::WriteFile(recv / "t1" / "1234" / "a.htm", "a");
    testfs::WriteFile(recv / "a.htm", "a");
    testfs::WriteFile(recv / "srv" / "course" / "b.htm", "b");
    testfs::WriteFile(recv / "my file.htm", "m");

    struct Case {
        const char* url;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"http://srv/course/t1/1234/a.htm", recv / "t1" / "1234" / "a.htm"},
        {"http://srv/course/b.htm", recv / "srv" / "course" / "b.htm"},
        {"http://other/x/a.htm?page=2#top", recv / "a.htm"},
        {"HTTP://srv\\course\\t1\\1234\\a.htm", recv / "t1" / "1234" / "a.htm"},
        {"http://srv/my%20file.htm", recv / "my file.htm"},
        {"http://srv/missing.htm", std::nullopt},
        // Without "//" the first component is never a candidate on its own.
        {"a.htm", std::nullopt},
        {"x/a.htm", recv / "a.htm"},
    };
    for (const auto& c : cases) {
        const auto found = FindLocalCourseFile(c.url, recv);
        if (!c.expected) {
            EXPECT_FALSE(found) << c.url;
        } else {
            ASSERT_TRUE(found) << c.url;
            EXPECT_EQ(*found, Found(*c.expected)) << c.url;
        }
    }
    // Nothing to look for counts as found.
    EXPECT_EQ(FindLocalCourseFile("", recv), std::optional<std::string>(""));
}

TEST_F(LocalCopies, NoRemainderLeadsOutOfTheFolder) {
    testfs::WriteFile(dir.Path() / "secret.htm", "s");
    fs::create_directories(recv / "sub");
    fs::create_symlink(dir.Path(), recv / "link");
    const char* hostile[] = {
        "http://h/../secret.htm",
        "http://h/sub/../../secret.htm",
        "http://h/%2e%2e/secret.htm",
        "http://h/sub%2f..%2f..%2fsecret.htm",
        "http://h/sub/%00/x",
        "http://h/link/secret.htm",
        "http://h/link",
    };
    for (const char* url : hostile)
        EXPECT_FALSE(FindLocalCourseFile(url, recv)) << url;
    EXPECT_FALSE(FindLocalCourseFile(std::string(2000, 'a'), recv));
    EXPECT_FALSE(FindLocalCourseFile("http://h/a.htm", ""));
}

TEST(LocalFileAddress, BytesOtherThanPlainOnesAreEscaped) {
    EXPECT_EQ(LocalFileUrl("/tmp/a b.htm"), "file:///tmp/a%20b.htm");
    EXPECT_EQ(LocalFileUrl("/tmp/100%.htm"), "file:///tmp/100%25.htm");
    EXPECT_EQ(LocalFileUrl("/tmp/a#b?c"), "file:///tmp/a%23b%3Fc");
    EXPECT_EQ(LocalFileUrl("/t/\xE4\xB8\xAD"), "file:///t/%E4%B8%AD");
}

TEST(CourseAddress, OwnUploadFolderBecomesTheServersCourseFolder) {
    const std::string base = "http://srv/course/";
    struct Case {
        const char* url;
        const char* login;
        const char* expected;
    };
    const Case cases[] = {
        {"file:///recv/teach/c1/a.htm", "teach", "http://srv/course/teach/c1/a.htm"},
        {"file:///recv/Teach/c1/a.htm", "TEACH", "http://srv/course/Teach/c1/a.htm"},
        {"C:\\recv\\teach\\c1\\a.htm", "teach", "http://srv/course/teach/c1/a.htm"},
        {"file:///recv/other/c1/a.htm", "teach", "file:///recv/other/c1/a.htm"},
        {"http://elsewhere/teach/a.htm", "teach", "http://elsewhere/teach/a.htm"},
        {"HTTPS://elsewhere/teach/a.htm", "teach", "HTTPS://elsewhere/teach/a.htm"},
        {"a/b", "teach", "a/b"},
        // Unsafe characters of a login name are replaced as in its folder's name.
        {"file:///recv/myhname/a.htm", "my name", "http://srv/course/myhname/a.htm"},
        // Without a login name there is no marker to look for.
        {"file:///recv/x/a.htm", "", "file:///recv/x/a.htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalToCourseURL(c.url, c.login, base), c.expected) << c.url;
}

TEST(AddressAcceptance, LocalAndReceivedAddresses) {
    testfs::TempDir dir;
    const fs::path recv = dir.Path() / "recv";
    testfs::WriteFile(recv / "c" / "a.htm", "a");
    testfs::WriteFile(dir.Path() / "outside.htm", "o");
    fs::create_symlink(dir.Path(), recv / "up");
    const std::string in = "file://" + recv.generic_string() + "/c/a.htm";

    struct Case {
        std::string url;
        bool local;
        bool received;
    };
    const Case cases[] = {
        {"http://h/a.htm", true, true},
        {"https://h:8443/a.htm?x=1#y", true, true},
        {"HTTP://H/", true, true},
        {in, true, true},
        {"file://localhost" + recv.generic_string() + "/c/a.htm", true, true},
        {"file://" + dir.Path().generic_string() + "/outside.htm", true, false},
        {"file://" + recv.generic_string() + "/../outside.htm", true, false},
        {"file://" + recv.generic_string() + "/%2E%2E/outside.htm", true, false},
        {"file://" + recv.generic_string() + "/up/outside.htm", true, false},
        {"file://" + recv.generic_string() + "/c%2fa.htm", true, false},
        {"file://" + recv.generic_string(), true, false},  // the folder itself
        {"file://evil/share/a.htm", true, false},
        {"file:///etc/passwd", true, false},
        {"about:blank", true, false},
        {"about:config", false, false},
        {"javascript:alert(1)", false, false},
        {"JavaScript:alert(1)", false, false},
        {" javascript:alert(1)", false, false},
        {"\x01javascript:alert(1)", false, false},
        {"java\nscript:alert(1)", false, false},
        {"http://h/a b.htm", false, false},
        {"data:text/html,x", false, false},
        {"vbscript:x", false, false},
        {"chrome://gpu", false, false},
        {"view-source:http://h/", false, false},
        {"res://ieframe.dll/x", false, false},
        {"http:", false, false},
        {"http:/h/a", true, false},
        {"http:///a", true, false},
        {"", false, false},
        {"http://h/" + std::string(2000, 'a'), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAllowedLocalUrl(c.url), c.local) << c.url;
        EXPECT_EQ(IsAllowedReceivedUrl(c.url, recv), c.received) << c.url;
    }
    EXPECT_FALSE(IsAllowedReceivedUrl(in, ""));
}

TEST(AddressAcceptance, FrameNames) {
    EXPECT_TRUE(IsAllowedFrameName(""));
    EXPECT_TRUE(IsAllowedFrameName("PPTSld"));
    EXPECT_TRUE(IsAllowedFrameName("main frame_2"));
    EXPECT_FALSE(IsAllowedFrameName("a'b"));
    EXPECT_FALSE(IsAllowedFrameName("a\"b"));
    EXPECT_FALSE(IsAllowedFrameName("a<b"));
    EXPECT_FALSE(IsAllowedFrameName("a\\b"));
    EXPECT_FALSE(IsAllowedFrameName("a\nb"));
    EXPECT_FALSE(IsAllowedFrameName(std::string(256, 'a')));
}

TEST(AddressAcceptance, PresentationSideFrames) {
    EXPECT_TRUE(IsPresentationSideFrame("PPTOtl"));
    EXPECT_TRUE(IsPresentationSideFrame("pptnts"));
    EXPECT_TRUE(IsPresentationSideFrame("PPTNAV"));
    EXPECT_FALSE(IsPresentationSideFrame("PPTSld"));
    EXPECT_FALSE(IsPresentationSideFrame(""));
}

}  // namespace
