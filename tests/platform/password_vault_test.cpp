#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <string>

#include "platform/PasswordVault.h"

namespace {

// A key store that hands out whatever key it was given, to stand for a store whose key was
// replaced or damaged.
class FixedKeyStore : public KeyStore {
  public:
    explicit FixedKeyStore(std::vector<std::uint8_t> key) : key_(std::move(key)) {}
    std::optional<std::vector<std::uint8_t>> LoadKey() override { return key_; }
    bool SaveKey(const std::vector<std::uint8_t>& key) override {
        key_ = key;
        return true;
    }
    bool Reachable() override { return true; }

  private:
    std::vector<std::uint8_t> key_;
};

TEST(PasswordVaultTest, RoundTripKeepsThePasswordAndHidesIt) {
    PasswordVault vault(MakeMemoryKeyStore());
    const std::string password = "s3cr\xC3\xA9t, with = and ; signs";
    const std::optional<std::string> stored = vault.Protect(password);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(PasswordVault::IsProtected(*stored));
    EXPECT_EQ(stored->find("s3cr"), std::string::npos);
    EXPECT_EQ(stored->find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(vault.Reveal(*stored), password);
    // A fresh nonce every time: the same password never gives the same text twice.
    EXPECT_NE(vault.Protect(password), stored);
}

TEST(PasswordVaultTest, EmptyPasswordIsEmptyText) {
    PasswordVault vault(MakeMemoryKeyStore());
    EXPECT_EQ(vault.Protect(""), std::string());
    EXPECT_EQ(vault.Reveal(""), std::string());
}

TEST(PasswordVaultTest, KeyIsKeptInTheStoreAndReusedByAnotherVault) {
    std::vector<std::uint8_t> savedKey;
    {
        auto store = std::make_unique<FixedKeyStore>(std::vector<std::uint8_t>{});
        FixedKeyStore* raw = store.get();
        PasswordVault vault(std::move(store));
        ASSERT_TRUE(vault.Protect("x"));
        savedKey = *raw->LoadKey();
    }
    ASSERT_FALSE(savedKey.empty());
    PasswordVault first(std::make_unique<FixedKeyStore>(savedKey));
    PasswordVault second(std::make_unique<FixedKeyStore>(savedKey));
    EXPECT_EQ(second.Reveal(*first.Protect("proxy")), "proxy");
}

TEST(PasswordVaultTest, WrongKeyRevealsNothing) {
    PasswordVault owner(MakeMemoryKeyStore());
    PasswordVault stranger(MakeMemoryKeyStore());
    const std::optional<std::string> stored = owner.Protect("pass");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stranger.Available());
    EXPECT_FALSE(stranger.Reveal(*stored));
}

TEST(PasswordVaultTest, DamagedTextRevealsNothing) {
    PasswordVault vault(MakeMemoryKeyStore());
    const std::string stored = *vault.Protect("password");
    std::string flipped = stored;
    // Change one Base64 character of the sealed part (a different valid character).
    char& c = flipped[flipped.size() / 2 + 3];
    c = (c == 'A') ? 'B' : 'A';
    const std::string cases[] = {
        flipped,
        stored.substr(0, stored.size() - 4),  // cut short
        stored.substr(0, 8),                  // marker and a few bytes
        stored + "!!",                        // not Base64 any more
        stored.substr(0, 5) + "AAAA",         // too short to hold nonce and tag
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(vault.Reveal(text)) << text;
    }
}

TEST(PasswordVaultTest, PlainAndOldValuesAreNotTakenForProtected) {
    PasswordVault vault(MakeMemoryKeyStore());
    for (const std::string text : {"secret", "c2VjcmV0", "{QV1}", "{QV2}abcd", " {QV1}abc"}) {
        EXPECT_FALSE(PasswordVault::IsProtected(text)) << text;
        EXPECT_FALSE(vault.Reveal(text)) << text;
    }
}

TEST(PasswordVaultTest, UnreachableStoreProtectsNothing) {
    PasswordVault vault(MakeMemoryKeyStore(false));
    EXPECT_FALSE(vault.Available());
    EXPECT_FALSE(vault.Protect("password"));
    EXPECT_EQ(vault.Protect(""), std::string());
}

TEST(PasswordVaultTest, DefaultCanBeReplacedForTests) {
    PasswordVault::SetDefaultForTesting(MakeMemoryKeyStore(false));
    EXPECT_FALSE(PasswordVault::Default().Protect("x"));
    PasswordVault::SetDefaultForTesting(MakeMemoryKeyStore());
    const std::optional<std::string> stored = PasswordVault::Default().Protect("x");
    ASSERT_TRUE(stored);
    EXPECT_EQ(PasswordVault::Default().Reveal(*stored), "x");
}

// Without a session bus there is no secret service: the desktop store must say so within its
// time-out instead of hanging or falling back to a plain file. (With a session bus the test
// is skipped, so that no test touches a real keyring.)
TEST(PasswordVaultTest, DesktopStoreWithoutSecretServiceIsUnreachable) {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP();
    int argc = 1;
    char name[] = "password_vault_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    PasswordVault vault(MakeDesktopKeyStore());
    EXPECT_FALSE(vault.Protect("password"));
}

TEST(PasswordVaultTest, DesktopStoreWithoutApplicationIsUnreachable) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    std::unique_ptr<KeyStore> store = MakeDesktopKeyStore();
    EXPECT_FALSE(store->Reachable());
    EXPECT_FALSE(store->LoadKey());
}

}  // namespace
