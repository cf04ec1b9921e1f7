#include "transport/DownloadFile.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <system_error>
#include <thread>

#include "transport/internal/DownloadTimeouts.h"
#include "transport/internal/SocketUtil.h"

using namespace bmnet;

namespace {

constexpr long kMaxRedirects = 10;
constexpr const char* kAllowedProtocols = "http,https,ftp,ftps,file";
// A server must not send us to a local file.
constexpr const char* kRedirectProtocols = "http,https,ftp,ftps";
// Below this average over the stall time the server is taken for gone.
constexpr long kLowSpeedBytesPerSecond = 1;
constexpr int kTempNameAttempts = 64;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask like any new file
constexpr long kHttpOkFirst = 200;
constexpr long kHttpOkLast = 299;

std::atomic<int> gConnectMs{kDefaultDownloadConnectMs};
std::atomic<int> gStallSeconds{kDefaultDownloadStallSeconds};
// Set when the process ends: running transfers stop and send no more notices. Trivially
// destructible, so it stays readable during static destruction.
std::atomic<bool> gShuttingDown{false};

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void Notify(const DownloadNotify& notify, int notice, const DownloadJob& job) {
    if (!notify || gShuttingDown.load()) return;
    try {
        notify(notice, job);
    } catch (...) {
        // A listener's failure must not end the download or unwind through libcurl.
    }
}

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The file being downloaded, beside its target so that the final rename stays in one file
// system. Removed unless committed.
class TempFile {
  public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (path_.empty()) return;
        fd_.reset();
        ::unlink(path_.c_str());
    }

    bool Create(const std::string& target, std::string* error) {
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        std::random_device random;
        for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
            char name[48];
            std::snprintf(name, sizeof name, ".download-%08x%08x.tmp", random(), random());
            std::string path = folder + name;
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
            if (fd >= 0) {
                fd_.reset(fd);
                path_ = std::move(path);
                return true;
            }
            if (errno != EEXIST) {
                *error =
                    "cannot create a file in the folder of " + target + ": " + ErrnoText(errno);
                return false;
            }
        }
        *error = "cannot find a free temporary name beside " + target;
        return false;
    }

    int fd() const { return fd_.get(); }

    // Flushes, closes and moves the file over target.
    bool Commit(const std::string& target, std::string* error) {
        if (::fsync(fd_.get()) != 0) {
            *error = "cannot write " + target + ": " + ErrnoText(errno);
            return false;
        }
        if (::close(fd_.release()) != 0) {
            *error = "cannot write " + target + ": " + ErrnoText(errno);
            return false;
        }
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            *error = "cannot replace " + target + ": " + ErrnoText(errno);
            return false;
        }
        path_.clear();
        return true;
    }

  private:
    UniqueFd fd_;
    std::string path_;
};

struct Transfer {
    DownloadJob* job = nullptr;
    const DownloadNotify* notify = nullptr;
    int fd = -1;
    int writeError = 0;  // errno of a failed write
    CURL* curl = nullptr;
    bool lengthRead = false;  // the announced length was looked up (once, with the headers)
};

size_t OnBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    if (length == 0) return 0;
    if (!WriteAll(transfer->fd, data, length)) {
        transfer->writeError = errno;
        return 0;  // anything but length aborts the transfer
    }
    transfer->job->byteCount += length;
    if (!transfer->lengthRead) {
        // The headers are in once the body starts.
        transfer->lengthRead = true;
        curl_off_t announced = -1;
        if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0)
            transfer->job->contentLength = static_cast<std::uint64_t>(announced);
    }
    Notify(*transfer->notify, kDownloadProgress, *transfer->job);
    return length;
}

int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return gShuttingDown.load() ? 1 : 0;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// The status of an HTTP answer must say the body is the resource.
bool HttpStatusOk(CURL* curl, std::string* error) {
    const char* scheme = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme) return true;
    if (::strcasecmp(scheme, "http") != 0 && ::strcasecmp(scheme, "https") != 0) return true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= kHttpOkFirst && status <= kHttpOkLast) return true;
    *error = "the server answered with status " + std::to_string(status);
    return false;
}

int RunDownload(DownloadJob& job, const DownloadNotify& notify) {
    auto fail = [&](std::string why) {
        job.errorText = std::move(why);
        Notify(notify, kDownloadError, job);
        return 0;
    };
    if (job.localFile.empty()) return fail("no local file name");

    TempFile temp;
    std::string error;
    if (!temp.Create(job.localFile, &error)) return fail(error);

    InitCurlOnce();
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return fail("cannot start a transfer");

    CURL* c = curl.get();
    Transfer transfer{&job, &notify, temp.fd(), 0, c, false};
    char curlError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // signals do not mix with threads
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(gConnectMs.load()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(gStallSeconds.load()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);

    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        if (transfer.writeError != 0)
            return fail("cannot write " + job.localFile + ": " + ErrnoText(transfer.writeError));
        if (gShuttingDown.load()) return fail("stopped at the end of the process");
        return fail(curlError[0] ? curlError : curl_easy_strerror(result));
    }
    if (!HttpStatusOk(c, &error)) return fail(error);
    curl_off_t announced = -1;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced >= 0 && static_cast<std::uint64_t>(announced) != job.byteCount) {
        return fail("received " + std::to_string(job.byteCount) + " of " +
                    std::to_string(announced) + " bytes");
    }
    if (!temp.Commit(job.localFile, &error)) return fail(error);
    Notify(notify, kDownloadDone, job);
    return 1;
}

// The threads of asynchronous downloads. Finished ones are joined when the next one starts;
// the rest when the process ends, after telling them to stop.
class DownloadWorkers {
  public:
    DownloadWorkers() = default;
    DownloadWorkers(const DownloadWorkers&) = delete;
    DownloadWorkers& operator=(const DownloadWorkers&) = delete;

    ~DownloadWorkers() {
        std::list<Worker> all;
        {
            std::lock_guard<std::mutex> hold(lock_);
            gShuttingDown = true;
            all.swap(workers_);
        }
        for (Worker& w : all) {
            if (!w.thread.joinable()) continue;
            // exit() called from a notice: that thread is ending the process itself.
            if (w.thread.get_id() == std::this_thread::get_id())
                w.thread.detach();
            else
                w.thread.join();
        }
    }

    bool Start(std::unique_ptr<DownloadJob> job, DownloadNotify notify) {
        std::lock_guard<std::mutex> hold(lock_);
        if (gShuttingDown.load()) return false;
        ReapFinished();
        try {
            Worker& w = workers_.emplace_back();
            std::atomic<bool>* finished = &w.finished;
            try {
                w.thread =
                    std::thread([finished, job = std::move(job), notify = std::move(notify)]() {
                        RunDownload(*job, notify);
                        finished->store(true);
                    });
            } catch (const std::system_error&) {
                workers_.pop_back();
                return false;
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

  private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void ReapFinished() {
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->finished.load()) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex lock_;
    std::list<Worker> workers_;
};

DownloadWorkers& Workers() {
    static DownloadWorkers workers;
    return workers;
}

}  // namespace

int DownloadFile(const std::string& url, const std::string& localFile, DWORD id, DWORD reserved,
                 DownloadNotify notify, BOOL async) {
    std::unique_ptr<DownloadJob> job;
    try {
        job = std::make_unique<DownloadJob>();
        job->id = id;
        job->reserved = reserved;
        job->localFile = localFile;
        job->url = url;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!async) return RunDownload(*job, notify);
    if (gShuttingDown.load()) return 0;
    return Workers().Start(std::move(job), std::move(notify)) ? 1 : 0;
}

namespace bmnet {

void SetDownloadTimeouts(int connectMs, int stallSeconds) {
    gConnectMs = connectMs < 1 ? 1 : connectMs;
    gStallSeconds = stallSeconds < 1 ? 1 : stallSeconds;
}

}  // namespace bmnet
