// A page change from the class: the body is read within its fields, what is read encodes back
// to the same fields, and the address checks neither crash nor let a script address through.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "courseware/CourseUrl.h"
#include "courseware/WebPageSync.h"
#include "fuzz/fuzz_check.h"

namespace {

using fuzzcheck::Check;

// A folder that does not exist: the checks look at the file system but find nothing.
constexpr char kReceiveDir[] = "/nonexistent-qv-fuzz/recv";

void CheckAddress(const std::string& url) {
    const bool local = IsAllowedLocalUrl(url);
    const bool received = IsAllowedReceivedUrl(url, kReceiveDir);
    Check(!received || local);
    if (local) {
        const std::string scheme = UrlScheme(url);
        Check(scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about");
    }
    (void)FindLocalCourseFile(url, kReceiveDir);
    (void)LocalToCourseURL(url, "teach", "http://srv/course/");
    Check(LocalFileUrl(url).find(' ') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> body(data, size);
    const auto sync = DecodeWebPageSync(body);
    Check(sync.has_value() == (size >= kWebPageSyncSize && data[0] == 0));
    if (sync) {
        Check(sync->page.size() < kPageSyncFieldSize);
        Check(sync->framePage.size() < kPageSyncFieldSize);
        Check(sync->targetFrame.size() < kPageSyncFieldSize);
        const auto again = EncodeWebPageSync(*sync);
        Check(again.has_value());
        Check(DecodeWebPageSync(*again) == sync);
        CheckAddress(sync->page);
        CheckAddress(sync->framePage);
        (void)IsAllowedFrameName(sync->targetFrame);
    }
    // The raw bytes as one address too.
    CheckAddress(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
