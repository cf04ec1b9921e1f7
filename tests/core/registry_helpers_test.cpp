#include <gtest/gtest.h>

#include <string>

#include "config/RegistryHelpers.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "temp_dir_fixture.h"

namespace {

using namespace testfs;

constexpr std::string_view kClientKey = "Software\\Brelmont Software\\Quorvel\\Client";

class RegistryHelpersTest : public ::testing::Test {
  protected:
    TempDir dir_;
    ScopedEnv config_{"XDG_CONFIG_HOME", dir_.Path().string()};
};

TEST_F(RegistryHelpersTest, ValuesAreWrittenAndReadBack) {
    EXPECT_TRUE(
        WriteRegValue(RegistryRoot::kCurrentUser, kClientKey, "Name", "Blue Skin", kRegTypeString));
    EXPECT_TRUE(
        WriteRegValue(RegistryRoot::kCurrentUser, kClientKey, "Count", "12", kRegTypeDword));
    EXPECT_TRUE(
        WriteRegValue(RegistryRoot::kCurrentUser, kClientKey, "Neg", " -1x", kRegTypeDword));
    EXPECT_TRUE(
        WriteRegValue(RegistryRoot::kCurrentUser, kClientKey, "", "default", kRegTypeString));

    std::string value;
    ASSERT_TRUE(ReadRegString(RegistryRoot::kCurrentUser, kClientKey, "Name", &value));
    EXPECT_EQ(value, "Blue Skin");
    ASSERT_TRUE(ReadRegString(RegistryRoot::kCurrentUser, kClientKey, "count", &value));
    EXPECT_EQ(value, "12");
    ASSERT_TRUE(ReadRegString(RegistryRoot::kCurrentUser, kClientKey, "Neg", &value));
    EXPECT_EQ(value, "4294967295");  // atol("-1") stored as a DWORD
    ASSERT_TRUE(ReadRegString(RegistryRoot::kCurrentUser, kClientKey, "", &value));
    EXPECT_EQ(value, "default");
    // Key paths ignore case and surrounding or doubled separators, as registry paths do.
    ASSERT_TRUE(ReadRegString(RegistryRoot::kCurrentUser,
                              "\\SOFTWARE\\\\brelmont software\\Quorvel\\client\\", "NAME",
                              &value));
    EXPECT_EQ(value, "Blue Skin");

    char small[5];
    ASSERT_TRUE(ReadRegString(RegistryRoot::kCurrentUser, kClientKey, "Name", small, sizeof small));
    EXPECT_STREQ(small, "Blue");

    // The values live in the stand-in file of the per-user settings folder.
    IniFile file(AppPaths::RegistryFile());
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(
        file.GetInt("HKEY_CURRENT_USER\\Software\\Brelmont Software\\Quorvel\\Client", "Count", 0),
        12);
}

TEST_F(RegistryHelpersTest, MissingKeysAndValuesAreReported) {
    std::string value = "untouched";
    EXPECT_FALSE(ReadRegString(RegistryRoot::kCurrentUser, kClientKey, "Name", &value));
    EXPECT_EQ(value, "untouched");
    WriteRegValue(RegistryRoot::kCurrentUser, kClientKey, "Name", "x", kRegTypeString);
    EXPECT_FALSE(ReadRegString(RegistryRoot::kCurrentUser, kClientKey, "Other", &value));
    EXPECT_FALSE(ReadRegString(RegistryRoot::kLocalMachine, kClientKey, "Name", &value));
    char out[8] = "junk";
    EXPECT_FALSE(ReadRegString(RegistryRoot::kCurrentUser, kClientKey, "Other", out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST_F(RegistryHelpersTest, KeyTreesAreDeletedWithTheirSubkeysOnly) {
    const std::string ui = std::string(kClientKey) + "\\BrelmontQuorvel_UI";
    WriteRegValue(RegistryRoot::kCurrentUser, ui + "\\Quorvin-UI-Bar0", "Visible", "1",
                  kRegTypeDword);
    WriteRegValue(RegistryRoot::kCurrentUser, ui, "Bars", "3", kRegTypeDword);
    WriteRegValue(RegistryRoot::kCurrentUser, ui + "X", "Sibling", "kept", kRegTypeString);
    WriteRegValue(RegistryRoot::kLocalMachine, ui, "Other root", "kept", kRegTypeString);

    EXPECT_EQ(RegDeleteKeyTree(RegistryRoot::kCurrentUser,
                               "software\\brelmont software\\quorvel"
                               "\\client\\brelmontquorvel_ui"),
              kRegSuccess);
    std::string value;
    EXPECT_FALSE(ReadRegString(RegistryRoot::kCurrentUser, ui, "Bars", &value));
    EXPECT_FALSE(
        ReadRegString(RegistryRoot::kCurrentUser, ui + "\\Quorvin-UI-Bar0", "Visible", &value));
    EXPECT_TRUE(ReadRegString(RegistryRoot::kCurrentUser, ui + "X", "Sibling", &value));
    EXPECT_TRUE(ReadRegString(RegistryRoot::kLocalMachine, ui, "Other root", &value));

    EXPECT_EQ(RegDeleteKeyTree(RegistryRoot::kCurrentUser, ui), kRegKeyNotFound);
    EXPECT_FALSE(DeleteRegKeyTree(RegistryRoot::kCurrentUser, ui));
    // A whole root is never deleted.
    EXPECT_EQ(RegDeleteKeyTree(RegistryRoot::kCurrentUser, ""), kRegInvalidParameter);
    EXPECT_EQ(RegDeleteKeyTree(RegistryRoot::kCurrentUser, "\\\\"), kRegInvalidParameter);
    EXPECT_TRUE(DeleteRegKeyTree(RegistryRoot::kCurrentUser, "Software"));
    EXPECT_FALSE(ReadRegString(RegistryRoot::kCurrentUser, ui + "X", "Sibling", &value));
}

TEST_F(RegistryHelpersTest, TextThatCannotBeStoredIsRefused) {
    EXPECT_FALSE(WriteRegValue(RegistryRoot::kCurrentUser, kClientKey, "Name", "two\nlines",
                               kRegTypeString));
    EXPECT_FALSE(WriteRegValue(RegistryRoot::kCurrentUser, kClientKey, "a=b", "x", kRegTypeString));
    EXPECT_FALSE(WriteRegValue(RegistryRoot::kCurrentUser, "Bad]Key", "n", "x", kRegTypeString));
    std::string value;
    EXPECT_FALSE(ReadRegString(RegistryRoot::kCurrentUser, kClientKey, "Name", &value));
}

TEST_F(RegistryHelpersTest, DirectDrawEmulationIsAMachineValue) {
    SetDirectDrawEmulation(false);
    std::string value;
    ASSERT_TRUE(ReadRegString(RegistryRoot::kLocalMachine, "SOFTWARE\\Microsoft\\DirectDraw",
                              "EmulationOnly", &value));
    EXPECT_EQ(value, "1");
    SetDirectDrawEmulation(true);
    ASSERT_TRUE(ReadRegString(RegistryRoot::kLocalMachine, "SOFTWARE\\Microsoft\\DirectDraw",
                              "EmulationOnly", &value));
    EXPECT_EQ(value, "0");
}

}  // namespace
