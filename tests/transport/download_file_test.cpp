// DownloadFile against real HTTP servers on loopback: a Python file server for whole files and
// 404s, and small raw-socket servers that cut the body short or stall.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "transport/DownloadFile.h"
#include "transport/internal/DownloadTimeouts.h"
#include "transport/internal/SocketUtil.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr size_t kFileBytes = 300 * 1024 + 77;  // several curl blocks, not a multiple of any
constexpr auto kServerStartLimit = 20s;
constexpr auto kNoticeWait = 60s;
constexpr int kTestStallSeconds = 2;
constexpr int kTestConnectMs = 5000;
constexpr size_t kAnnouncedBytes = 100000;
constexpr size_t kSentBeforeCut = 1000;
constexpr int kRawAcceptWaitMs = 30000;
constexpr int kRawStallLimitMs = 60000;

std::vector<char> FileBytes(size_t size, unsigned seed) {
    std::vector<char> data(size);
    unsigned x = seed;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return data;
}

std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::vector<char>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "qv-download-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A loopback port nothing listens on right now.
int FreePort() {
    bmnet::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = bmnet::MakeAddress(htonl(INADDR_LOOPBACK), 0);
    socklen_t len = sizeof a;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

bool PortAnswers(int port) {
    bmnet::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = bmnet::MakeAddress(htonl(INADDR_LOOPBACK), htons(static_cast<uint16_t>(port)));
    return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// python3 -m http.server on 127.0.0.1 serving one folder.
class PythonHttpServer {
  public:
    explicit PythonHttpServer(const fs::path& folder) {
        for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt)
            Start(folder);
    }
    ~PythonHttpServer() { Stop(); }
    int port() const { return port_; }
    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }

  private:
    void Start(const fs::path& folder) {
        const int port = FreePort();
        if (port == 0) return;
        std::string portText = std::to_string(port), dir = folder.string();
        std::vector<std::string> args = {"python3",   "-m",          "http.server", "--bind",
                                         "127.0.0.1", "--directory", dir,           portText};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return;
        pid_ = pid;
        const auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (PortAnswers(port)) {
                port_ = port;
                return;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // died, e.g. the port was taken
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        Stop();
    }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

    pid_t pid_ = 0;
    int port_ = 0;
};

// Answers one request with a 200 that announces kAnnouncedBytes, sends kSentBeforeCut of
// them, then closes the connection (cut) or keeps it open without sending more (stall).
class RawHttpServer {
  public:
    enum class Mode { Cut, Stall };

    explicit RawHttpServer(Mode mode) : mode_(mode) {
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a = bmnet::MakeAddress(htonl(INADDR_LOOPBACK), 0);
        socklen_t len = sizeof a;
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_.get(), 4) != 0 ||
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawHttpServer() {
        wake_.Signal();
        if (thread_.joinable()) thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file.bin"; }
    int port() const { return port_; }

  private:
    bool WaitReadable(int fd, int timeoutMs) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        return ::poll(fds, 2, timeoutMs) > 0 && (fds[0].revents & POLLIN) && !fds[1].revents;
    }

    void Serve() {
        if (!WaitReadable(listener_.get(), kRawAcceptWaitMs)) return;
        bmnet::UniqueFd conn(::accept(listener_.get(), nullptr, nullptr));
        if (!conn.valid()) return;
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
            if (!WaitReadable(conn.get(), kRawAcceptWaitMs)) return;
            ssize_t n = ::recv(conn.get(), buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
            std::to_string(kAnnouncedBytes) + "\r\n\r\n";
        reply.append(kSentBeforeCut, 'x');
        if (!bmnet::SendAll(conn.get(), reply.data(), static_cast<int>(reply.size()), 5000)) return;
        if (mode_ == Mode::Stall) {
            pollfd wake = {wake_.fd(), POLLIN, 0};
            ::poll(&wake, 1, kRawStallLimitMs);
        }
    }

    Mode mode_;
    bmnet::UniqueFd listener_;
    bmnet::WakeEvent wake_;
    int port_ = 0;
    std::thread thread_;
};

struct Notice {
    int code;
    DownloadJob job;
    std::thread::id thread;
    bool targetComplete;  // at a done notice: the target holds the whole file already
};

// Collects notices from any thread and lets a test wait for the final one.
class NoticeLog {
  public:
    explicit NoticeLog(size_t expectedSize = 0) : expectedSize_(expectedSize) {}

    DownloadNotify Callback() {
        return [this](int code, const DownloadJob& job) {
            bool complete = false;
            if (code == kDownloadDone) {
                std::error_code ec;
                complete = fs::file_size(job.localFile, ec) == expectedSize_ && !ec;
            }
            std::lock_guard<std::mutex> hold(lock_);
            notices_.push_back({code, job, std::this_thread::get_id(), complete});
            if (code != kDownloadProgress) ended_.notify_all();
        };
    }

    bool WaitForEnd() {
        std::unique_lock<std::mutex> hold(lock_);
        return ended_.wait_for(hold, kNoticeWait, [this] {
            return !notices_.empty() && notices_.back().code != kDownloadProgress;
        });
    }

    std::vector<Notice> Notices() {
        std::lock_guard<std::mutex> hold(lock_);
        return notices_;
    }

  private:
    size_t expectedSize_;
    std::mutex lock_;
    std::condition_variable ended_;
    std::vector<Notice> notices_;
};

// Progress notices count from 0 up to the size in steps that add up to it, then one done.
void ExpectWholeDownload(const std::vector<Notice>& notices, size_t size, DWORD id, DWORD reserved,
                         const std::string& url, const std::string& target) {
    ASSERT_GE(notices.size(), 2u);
    std::uint64_t previous = 0, sum = 0;
    for (size_t i = 0; i + 1 < notices.size(); ++i) {
        const Notice& n = notices[i];
        ASSERT_EQ(n.code, kDownloadProgress) << "notice " << i;
        ASSERT_GT(n.job.byteCount, previous) << "notice " << i;
        // The announced length comes with every progress notice (the bar's range).
        EXPECT_EQ(n.job.contentLength, size) << "notice " << i;
        sum += n.job.byteCount - previous;
        previous = n.job.byteCount;
    }
    EXPECT_EQ(sum, size);
    const Notice& last = notices.back();
    EXPECT_EQ(last.code, kDownloadDone);
    EXPECT_TRUE(last.targetComplete);
    EXPECT_EQ(last.job.byteCount, size);
    EXPECT_EQ(last.job.id, id);
    EXPECT_EQ(last.job.reserved, reserved);
    EXPECT_EQ(last.job.url, url);
    EXPECT_EQ(last.job.localFile, target);
    EXPECT_TRUE(last.job.errorText.empty());
}

class DownloadFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(served_.path().empty());
        ASSERT_FALSE(target_.path().empty());
        content_ = FileBytes(kFileBytes, 7);
        WriteFile(served_.path() / "data.bin", content_);
        server_ = std::make_unique<PythonHttpServer>(served_.path());
        ASSERT_NE(server_->port(), 0) << "python3 -m http.server did not start";
    }
    void TearDown() override {
        bmnet::SetDownloadTimeouts(bmnet::kDefaultDownloadConnectMs,
                                   bmnet::kDefaultDownloadStallSeconds);
    }

    TempDir served_, target_;
    std::vector<char> content_;
    std::unique_ptr<PythonHttpServer> server_;
};

TEST_F(DownloadFileTest, FileArrivesWholeWithProgressAndDone) {
    const std::string url = server_->Url("data.bin");
    const std::string target = target_.path() / "copy.bin";
    const DWORD id = 0x12345678, reserved = 77;
    NoticeLog log(kFileBytes);
    ASSERT_EQ(DownloadFile(url, target, id, reserved, log.Callback(), 0), 1);
    EXPECT_EQ(ReadAll(target), content_);
    EXPECT_EQ(Listing(target_.path()), std::vector<std::string>{"copy.bin"});
    const auto notices = log.Notices();
    ExpectWholeDownload(notices, kFileBytes, id, reserved, url, target);
    EXPECT_EQ(notices.back().thread, std::this_thread::get_id());
}

TEST_F(DownloadFileTest, ReplacesAnExistingTargetAndWorksWithoutListener) {
    const std::string target = target_.path() / "copy.bin";
    WriteFile(target, std::vector<char>(10, 'o'));
    EXPECT_EQ(DownloadFile(server_->Url("data.bin"), target, 1, 0, nullptr, 0), 1);
    EXPECT_EQ(ReadAll(target), content_);
    EXPECT_EQ(Listing(target_.path()), std::vector<std::string>{"copy.bin"});
}

TEST_F(DownloadFileTest, AsyncReturnsAtOnceAndCompletesOnItsOwnThread) {
    const std::string url = server_->Url("data.bin");
    const std::string target = target_.path() / "copy.bin";
    NoticeLog log(kFileBytes);
    ASSERT_EQ(DownloadFile(url, target, 9, 3, log.Callback(), 1), 1);
    ASSERT_TRUE(log.WaitForEnd());
    const auto notices = log.Notices();
    ExpectWholeDownload(notices, kFileBytes, 9, 3, url, target);
    EXPECT_NE(notices.back().thread, std::this_thread::get_id());
    EXPECT_EQ(ReadAll(target), content_);
}

TEST_F(DownloadFileTest, AsyncFailureEndsInAnErrorNotice) {
    const std::string target = target_.path() / "copy.bin";
    NoticeLog log;
    ASSERT_EQ(DownloadFile(server_->Url("missing.bin"), target, 9, 0, log.Callback(), 1), 1);
    ASSERT_TRUE(log.WaitForEnd());
    EXPECT_EQ(log.Notices().back().code, kDownloadError);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(DownloadFileTest, SeveralAsyncDownloadsAtOnce) {
    constexpr int kDownloads = 4;
    std::vector<std::unique_ptr<NoticeLog>> logs;
    for (int i = 0; i < kDownloads; ++i) {
        logs.push_back(std::make_unique<NoticeLog>(kFileBytes));
        const std::string target = target_.path() / ("copy" + std::to_string(i));
        ASSERT_EQ(DownloadFile(server_->Url("data.bin"), target, i, 0, logs[i]->Callback(), 1), 1);
    }
    for (int i = 0; i < kDownloads; ++i) {
        ASSERT_TRUE(logs[i]->WaitForEnd());
        EXPECT_EQ(logs[i]->Notices().back().code, kDownloadDone);
        EXPECT_EQ(ReadAll(target_.path() / ("copy" + std::to_string(i))), content_);
    }
}

// The end of the process stops a running download and joins its thread: exit() returns
// promptly although the server never finishes, and the partial file is gone.
TEST(DownloadFileExitTest, ProcessExitStopsARunningDownload) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying child runs this function again from the top: it finds the parent's folder in
    // the environment, so that the parent can look at what the child left behind.
    constexpr const char* kFolderVariable = "QV_DOWNLOAD_EXIT_FOLDER";
    std::unique_ptr<TempDir> ownFolder;
    fs::path folder;
    if (const char* inherited = std::getenv(kFolderVariable)) {
        folder = inherited;
    } else {
        ownFolder = std::make_unique<TempDir>();
        ASSERT_FALSE(ownFolder->path().empty());
        folder = ownFolder->path();
        ::setenv(kFolderVariable, folder.c_str(), 1);
    }
    const fs::path target = folder / "copy.bin";
    EXPECT_EXIT(
        {
            RawHttpServer stalling(RawHttpServer::Mode::Stall);
            std::mutex lock;
            std::condition_variable started;
            bool progress = false;
            DownloadNotify notify = [&](int code, const DownloadJob&) {
                std::lock_guard<std::mutex> hold(lock);
                if (code == kDownloadProgress) progress = true;
                started.notify_all();
            };
            if (DownloadFile(stalling.Url(), target, 1, 0, notify, 1) != 1) std::_Exit(2);
            std::unique_lock<std::mutex> hold(lock);
            if (!started.wait_for(hold, kNoticeWait, [&] { return progress; })) std::_Exit(3);
            hold.unlock();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv(kFolderVariable);
    EXPECT_TRUE(Listing(folder).empty());
}

enum class Failure { NotFound, CutMidBody, Stalled, Refused, NoSuchFolder };

struct FailureCase {
    const char* name;
    Failure failure;
    bool targetExists;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadFailureTest : public DownloadFileTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// Every failure is an error notice and a 0, never done; the target is left exactly as it was
// and nothing else is left in its folder.
TEST_P(DownloadFailureTest, ErrorLeavesTargetAsItWas) {
    const FailureCase& c = GetParam();
    bmnet::SetDownloadTimeouts(kTestConnectMs, kTestStallSeconds);
    std::unique_ptr<RawHttpServer> raw;
    std::string url;
    fs::path target = target_.path() / "copy.bin";
    switch (c.failure) {
        case Failure::NotFound:
            url = server_->Url("missing.bin");
            break;
        case Failure::CutMidBody:
            raw = std::make_unique<RawHttpServer>(RawHttpServer::Mode::Cut);
            url = raw->Url();
            break;
        case Failure::Stalled:
            raw = std::make_unique<RawHttpServer>(RawHttpServer::Mode::Stall);
            url = raw->Url();
            break;
        case Failure::Refused:
            url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/data.bin";
            break;
        case Failure::NoSuchFolder:
            url = server_->Url("data.bin");
            target = target_.path() / "no-such-folder" / "copy.bin";
            break;
    }
    if (raw) {
        ASSERT_NE(raw->port(), 0);
    }
    const std::vector<char> previous = FileBytes(5000, 99);
    if (c.targetExists) WriteFile(target, previous);
    const auto before = Listing(target_.path());

    NoticeLog log;
    EXPECT_EQ(DownloadFile(url, target, 5, 0, log.Callback(), 0), 0);

    const auto notices = log.Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, kDownloadError);
    EXPECT_FALSE(notices.back().job.errorText.empty());
    for (const Notice& n : notices) {
        EXPECT_NE(n.code, kDownloadDone);
    }
    // The cut and the stall come after part of the body, which went to the temporary file.
    if (raw) {
        ASSERT_GE(notices.size(), 2u);
        EXPECT_EQ(notices[notices.size() - 2].job.byteCount, kSentBeforeCut);
        EXPECT_EQ(notices[notices.size() - 2].job.contentLength,
                  static_cast<std::uint64_t>(kAnnouncedBytes));
    }
    if (c.targetExists) {
        EXPECT_EQ(ReadAll(target), previous);
    } else {
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_EQ(Listing(target_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DownloadFailureTest,
    ::testing::Values(FailureCase{"NotFound", Failure::NotFound, false},
                      FailureCase{"NotFoundOverExisting", Failure::NotFound, true},
                      FailureCase{"CutMidBody", Failure::CutMidBody, false},
                      FailureCase{"CutMidBodyOverExisting", Failure::CutMidBody, true},
                      FailureCase{"Stalled", Failure::Stalled, false},
                      FailureCase{"StalledOverExisting", Failure::Stalled, true},
                      FailureCase{"Refused", Failure::Refused, false},
                      FailureCase{"NoSuchFolder", Failure::NoSuchFolder, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
