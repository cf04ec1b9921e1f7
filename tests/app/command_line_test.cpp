#include <gtest/gtest.h>

#include <string>

#include "app/CommandLine.h"
#include "config/CSysParam.h"

namespace {

TEST(CommandLine, FieldsAreSplitAtSemicolons) {
    const struct {
        const char* line;
        const char* server;
        const char* login;
        const char* password;
        int classroom;
        int port;
        bool host;
        const char* hostField;
    } cases[] = {
        {"10.0.0.1;anna;pw;3;7070;", "10.0.0.1", "anna", "pw", 3, 7070, false, ""},
        // Without the closing ';' the port field is empty.
        {"srv;bob;x;1;7070", "srv", "bob", "x", 1, 0, false, ""},
        {"srv;bob;;;;", "srv", "bob", "", 0, 0, false, ""},
        {"srv;bob;pw;2;7070;room-12;", "srv", "bob", "pw", 2, 7070, true, "room-12"},
        {"a;b", "a", "", "", 0, 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CSysParam p;
        ParseCommandLine(c.line, p);
        EXPECT_EQ(p.m_strServer, c.server);
        EXPECT_STREQ(p.m_Me.loginName, c.login);
        EXPECT_STREQ(p.m_Me.password, c.password);
        EXPECT_EQ(p.m_nEnterClassroom, c.classroom);
        EXPECT_EQ(p.m_nServerListenPort, c.port);
        EXPECT_EQ(static_cast<bool>(p.m_bHostStarted), c.host);
        EXPECT_EQ(p.m_szHostField, c.hostField);
    }
}

TEST(CommandLine, EmptyLineChangesNothingAndTheKeptCopyHasNoPassword) {
    CSysParam p;
    p.m_strServer = "before";
    ParseCommandLine("", p);
    EXPECT_EQ(p.m_strServer, "before");
    ParseCommandLine("srv;bob;SeCrEt;1;7070;", p);
    EXPECT_EQ(p.m_strCmdLine.find("SeCrEt"), std::string::npos);
    EXPECT_FALSE(p.m_strCmdLine.empty());
}

TEST(CommandLine, LongNamesAreCutAtACharacter) {
    CSysParam p;
    const std::string name = std::string(30, 'n') + "\xC3\xA9";
    ParseCommandLine("srv;" + name + ";" + std::string(50, 'p') + ";1;1;", p);
    EXPECT_EQ(std::string(p.m_Me.loginName), std::string(30, 'n'));
    EXPECT_EQ(std::string(p.m_Me.password), std::string(31, 'p'));
}

}  // namespace
