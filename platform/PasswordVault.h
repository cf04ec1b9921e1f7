// Passwords the program keeps on disk (remembered login passwords, the proxy password) are
// stored encrypted with a per-user random key that lives in the desktop's secret store. With
// no secret store a password is simply not remembered; it is never written in clear.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where the per-user key lives.
class KeyStore {
  public:
    virtual ~KeyStore() = default;
    // The stored key, or nothing when none was stored yet or the store cannot be reached.
    virtual std::optional<std::vector<std::uint8_t>> LoadKey() = 0;
    virtual bool SaveKey(const std::vector<std::uint8_t>& key) = 0;
    // False when there is no secret store at all (then nothing can be protected).
    virtual bool Reachable() = 0;
};

// The desktop's secret store (through QtKeychain).
std::unique_ptr<KeyStore> MakeDesktopKeyStore();
// A key store in memory, for tests.
std::unique_ptr<KeyStore> MakeMemoryKeyStore(bool reachable = true);

class PasswordVault {
  public:
    explicit PasswordVault(std::unique_ptr<KeyStore> store);
    ~PasswordVault();
    PasswordVault(const PasswordVault&) = delete;
    PasswordVault& operator=(const PasswordVault&) = delete;

    // True when passwords can be protected (the key exists or could be made and kept).
    bool Available();
    // The text to store for a password: Base64 of the sealed password behind a marker that
    // IsProtected recognises. Nothing when no key can be had (do not store the password).
    // An empty password gives an empty text.
    std::optional<std::string> Protect(const std::string& plain);
    // The password of a text written by Protect; nothing when the text is not ours, is
    // damaged, or the key is gone.
    std::optional<std::string> Reveal(const std::string& stored);
    static bool IsProtected(const std::string& stored);

    // The program's vault (desktop key store), made on first use.
    static PasswordVault& Default();
    // Replaces the program's vault, for tests.
    static void SetDefaultForTesting(std::unique_ptr<KeyStore> store);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
