// Copies a URL's content into a local file, on the caller's thread or on a thread of its own,
// and tells the caller how it goes through a notification callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "transport/BmNetExport.h"
#include "transport/BmTypes.h"

// Message number for callers that forward download notices as a window message
// (WM_USER + 8080): wParam = the notice, lParam = the job.
constexpr UINT kDownloadNotifyMessage = 0x2390;

// Notices, in the order a download sends them: progress after each block written, then done
// or error (never both).
constexpr int kDownloadError = 1;
constexpr int kDownloadDone = 2;
constexpr int kDownloadProgress = 3;

// One download. The worker owns it; the callback sees it only during the call.
struct DownloadJob {
    DWORD id = 0;                 // the caller's id, carried unchanged
    std::uint64_t byteCount = 0;  // bytes received so far, from 0
    // The length the server announced (Content-Length), 0 when it gave none; known from the
    // first progress notice on.
    std::uint64_t contentLength = 0;
    DWORD reserved = 0;  // the caller's fourth argument, carried unchanged
    std::string localFile;
    std::string url;
    std::string errorText;  // why the download failed, set before an error notice
};

// Called on the downloading thread with kDownloadError, kDownloadDone or kDownloadProgress.
// An empty callback means nobody listens; exceptions it throws are dropped.
using DownloadNotify = std::function<void(int notice, const DownloadJob& job)>;

// Fetches url into localFile: http, https, ftp, ftps or file, with redirects only to the
// network ones, through the proxies the usual environment variables name.
// The content goes to a temporary file in the same folder, which replaces localFile only when
// the whole content arrived; a failed download leaves localFile as it was. A 4xx/5xx answer,
// a body shorter than announced, a stalled server and a write error are failures.
// Synchronous: 1 when the file arrived whole, 0 otherwise.
// async != 0: 1 when the worker thread started, 0 when it could not be started; the result
// comes as a done or error notice. Workers still running when the process ends are stopped
// at their next progress check and joined, without further notices.
BMNET_API int DownloadFile(const std::string& url, const std::string& localFile, DWORD id,
                           DWORD reserved, DownloadNotify notify, BOOL async);
