#include "platform/PasswordVault.h"

#include <sodium.h>

#include <qt6keychain/keychain.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <mutex>

namespace {

// Marks a stored text as ours; "{" and "}" never occur in Base64, so no old plain or
// scrambled value that happens to look like Base64 is taken for a protected one.
constexpr std::string_view kMarker = "{QV1}";

constexpr std::size_t kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMacBytes = crypto_secretbox_MACBYTES;
// A password of a settings value never comes near this; larger texts are refused unread.
constexpr std::size_t kMaxStoredChars = 64 * 1024;

// The secret store's entry that holds the key.
constexpr char kKeychainService[] = "Quorvel";
constexpr char kKeychainKeyName[] = "password-key";
// How long one secret-store request may take before the store counts as unreachable.
constexpr int kKeychainTimeoutMs = 5000;

bool InitSodiumOnce() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Wipes a buffer that held a secret when it goes out of scope.
class Wiper {
  public:
    Wiper(void* data, std::size_t size) : data_(data), size_(size) {}
    ~Wiper() {
        if (data_ != nullptr && size_ != 0) sodium_memzero(data_, size_);
    }
    Wiper(const Wiper&) = delete;
    Wiper& operator=(const Wiper&) = delete;

  private:
    void* data_;
    std::size_t size_;
};

class MemoryKeyStore : public KeyStore {
  public:
    explicit MemoryKeyStore(bool reachable) : reachable_(reachable) {}
    ~MemoryKeyStore() override {
        if (!key_.empty()) sodium_memzero(key_.data(), key_.size());
    }
    std::optional<std::vector<std::uint8_t>> LoadKey() override {
        if (!reachable_ || key_.empty()) return std::nullopt;
        return key_;
    }
    bool SaveKey(const std::vector<std::uint8_t>& key) override {
        if (!reachable_) return false;
        key_ = key;
        return true;
    }
    bool Reachable() override { return reachable_; }

  private:
    bool reachable_;
    std::vector<std::uint8_t> key_;
};

// QtKeychain's jobs report through a signal; each request runs in a local event loop with a
// time-out, so a store that never answers costs at most kKeychainTimeoutMs once (the answer
// "unreachable" is kept for the rest of the run).
class DesktopKeyStore : public KeyStore {
  public:
    std::optional<std::vector<std::uint8_t>> LoadKey() override {
        if (known_ && !reachable_) return std::nullopt;
        std::optional<std::vector<std::uint8_t>> key;
        RunRead(&key);
        return key;
    }

    bool SaveKey(const std::vector<std::uint8_t>& key) override {
        if (!Reachable()) return false;
        auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kKeychainService));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);  // never a plain-text settings file
        job->setKey(QString::fromLatin1(kKeychainKeyName));
        job->setBinaryData(
            QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<int>(key.size())));
        const std::optional<QKeychain::Error> error = Run(job);
        return error && *error == QKeychain::NoError;
    }

    bool Reachable() override {
        if (!known_) {
            std::optional<std::vector<std::uint8_t>> ignored;
            RunRead(&ignored);
        }
        return reachable_;
    }

  private:
    // Starts job and waits for it; nothing when there is no application object or the
    // time-out passed. The job deletes itself when it finishes, even after a time-out.
    // onDone runs when the job finishes in time, while the waiting is still going on.
    static std::optional<QKeychain::Error> Run(
        QKeychain::Job* job, const std::function<void(QKeychain::Job*)>& onDone = {}) {
        if (QCoreApplication::instance() == nullptr) {
            delete job;
            return std::nullopt;
        }
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        std::optional<QKeychain::Error> result;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
            result = done->error();
            if (onDone) onDone(done);
            loop.quit();
        });
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(kKeychainTimeoutMs);
        job->start();
        if (!result) loop.exec();
        return result;
    }

    void RunRead(std::optional<std::vector<std::uint8_t>>* key) {
        if (QCoreApplication::instance() == nullptr) {
            known_ = true;
            reachable_ = false;
            return;
        }
        auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kKeychainService));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QString::fromLatin1(kKeychainKeyName));
        QByteArray data;
        const std::optional<QKeychain::Error> error = Run(job, [&data](QKeychain::Job* done) {
            if (done->error() == QKeychain::NoError) {
                data = static_cast<QKeychain::ReadPasswordJob*>(done)->binaryData();
            }
        });
        const bool answered =
            error && (*error == QKeychain::NoError || *error == QKeychain::EntryNotFound);
        known_ = true;
        reachable_ = answered;
        if (error && *error == QKeychain::NoError && !data.isEmpty()) {
            key->emplace(data.begin(), data.end());
        }
        if (!data.isEmpty()) sodium_memzero(data.data(), static_cast<std::size_t>(data.size()));
    }

    bool known_ = false;
    bool reachable_ = false;
};

std::mutex& DefaultMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<PasswordVault>& DefaultSlot() {
    static std::unique_ptr<PasswordVault> vault;
    return vault;
}

std::string ToBase64(const std::vector<std::uint8_t>& bytes) {
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<int>(bytes.size()));
    return raw.toBase64().toStdString();
}

std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text) {
    const QByteArray encoded(text.data(), static_cast<int>(text.size()));
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::vector<std::uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

}  // namespace

std::unique_ptr<KeyStore> MakeDesktopKeyStore() {
    return std::make_unique<DesktopKeyStore>();
}

std::unique_ptr<KeyStore> MakeMemoryKeyStore(bool reachable) {
    return std::make_unique<MemoryKeyStore>(reachable);
}

struct PasswordVault::Impl {
    std::unique_ptr<KeyStore> store;
    std::mutex mutex;
    std::vector<std::uint8_t> key;  // empty until loaded or made

    ~Impl() {
        if (!key.empty()) sodium_memzero(key.data(), key.size());
    }

    // The key, loaded from the store or (with create) made and kept there. False when none
    // can be had. Called with mutex held.
    bool EnsureKey(bool create) {
        if (key.size() == kKeyBytes) return true;
        if (!InitSodiumOnce() || !store) return false;
        std::optional<std::vector<std::uint8_t>> loaded = store->LoadKey();
        if (loaded && loaded->size() == kKeyBytes) {
            key = std::move(*loaded);
            return true;
        }
        if (loaded) sodium_memzero(loaded->data(), loaded->size());
        if (!create || !store->Reachable()) return false;
        std::vector<std::uint8_t> fresh(kKeyBytes);
        crypto_secretbox_keygen(fresh.data());
        if (!store->SaveKey(fresh)) {
            sodium_memzero(fresh.data(), fresh.size());
            return false;
        }
        key = std::move(fresh);
        return true;
    }
};

PasswordVault::PasswordVault(std::unique_ptr<KeyStore> store) : impl_(std::make_unique<Impl>()) {
    impl_->store = std::move(store);
}

PasswordVault::~PasswordVault() = default;

bool PasswordVault::Available() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->EnsureKey(true);
}

std::optional<std::string> PasswordVault::Protect(const std::string& plain) {
    if (plain.empty()) return std::string();
    if (plain.size() > kMaxStoredChars) return std::nullopt;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->EnsureKey(true)) return std::nullopt;

    std::vector<std::uint8_t> sealed(kNonceBytes + kMacBytes + plain.size());
    randombytes_buf(sealed.data(), kNonceBytes);
    if (crypto_secretbox_easy(sealed.data() + kNonceBytes,
                              reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                              sealed.data(), impl_->key.data()) != 0) {
        return std::nullopt;
    }
    return std::string(kMarker) + ToBase64(sealed);
}

std::optional<std::string> PasswordVault::Reveal(const std::string& stored) {
    if (stored.empty()) return std::string();
    if (!IsProtected(stored) || stored.size() > kMaxStoredChars) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> sealed =
        FromBase64(std::string_view(stored).substr(kMarker.size()));
    if (!sealed || sealed->size() < kNonceBytes + kMacBytes) return std::nullopt;

    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->EnsureKey(false)) return std::nullopt;
    const std::size_t plainSize = sealed->size() - kNonceBytes - kMacBytes;
    std::string plain(plainSize, '\0');
    Wiper wipe(plain.data(), plain.size());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   sealed->data() + kNonceBytes, sealed->size() - kNonceBytes,
                                   sealed->data(), impl_->key.data()) != 0) {
        return std::nullopt;
    }
    return std::string(plain);
}

bool PasswordVault::IsProtected(const std::string& stored) {
    return stored.size() > kMarker.size() && stored.compare(0, kMarker.size(), kMarker) == 0;
}

PasswordVault& PasswordVault::Default() {
    std::lock_guard<std::mutex> lock(DefaultMutex());
    std::unique_ptr<PasswordVault>& slot = DefaultSlot();
    if (!slot) slot = std::make_unique<PasswordVault>(MakeDesktopKeyStore());
    return *slot;
}

void PasswordVault::SetDefaultForTesting(std::unique_ptr<KeyStore> store) {
    std::lock_guard<std::mutex> lock(DefaultMutex());
    DefaultSlot() = std::make_unique<PasswordVault>(std::move(store));
}
