#include "player/CCourseEngine.h"

#include <algorithm>
#include <vector>

#include "player/CBufferedFile.h"
#include "player/CHttpFile.h"
#include "recording/CourseRecordFormat.h"
#include "shell/LangString.h"

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace

CCourseEngine::CCourseEngine(MsClock clock) : player_(std::move(clock)) {
    // The view takes video and voice of every channel from any thread: they keep their
    // timing while the interface is busy.
    player_.SetAllMediaOnPlaybackThread(true);
}

CCourseEngine::~CCourseEngine() {
    Stop();
}

std::optional<std::string> CCourseEngine::UrlOf(std::string_view text) {
    std::string name(text);
    std::string lower = Lower(name);
    const auto hasScheme = [&lower] {
        return lower.find("http:") != std::string::npos ||
               lower.find("https:") != std::string::npos;
    };
    if (!hasScheme()) {
        if (const auto www = lower.find("www."); www != std::string::npos) {
            name.insert(www, "http://");
        } else if (const auto slashes = lower.find("//"); slashes != std::string::npos) {
            name.insert(slashes, "http:");
        }
        lower = Lower(name);
    }
    const auto http = lower.find("http:");
    const auto https = lower.find("https:");
    const auto scheme = std::min(http, https);
    if (scheme == std::string::npos) return std::nullopt;
    name.erase(0, scheme);
    std::replace(name.begin(), name.end(), '\\', '/');
    // "http:/host/..." gets its second slash.
    if (name.find("//") == std::string::npos) {
        if (const auto slash = name.find('/'); slash != std::string::npos) name.insert(slash, "/");
    }
    return name;
}

int CCourseEngine::TrackOfTag(DWORD tag) {
    return course::TagToTrack(tag);
}

BOOL CCourseEngine::Open(CourseReplaySink* owner, const std::string& text) {
    Stop();
    elapsed_.store(0);
    name_ = text;
    std::unique_ptr<CRawFile> source;
    bool http = false;
    if (const auto url = UrlOf(text)) {
        name_ = *url;
        auto reader = std::make_unique<CHttpFile>();
        if (!reader->OpenUrl(*url)) return FALSE;
        source = std::move(reader);
        http = true;
    } else {
        return OpenFile(owner, text);
    }
    return OpenSource(owner, std::move(source), http);
}

BOOL CCourseEngine::OpenFile(CourseReplaySink* owner, const std::string& path) {
    Stop();
    elapsed_.store(0);
    name_ = path;
    auto file = std::make_unique<CBufferedFile>();
    if (!file->Open(std::filesystem::path(path))) return FALSE;
    return OpenSource(owner, std::move(file), false);
}

BOOL CCourseEngine::OpenSource(CourseReplaySink* owner, std::unique_ptr<CRawFile> source,
                               bool http) {
    if (!source || !source->IsOpen()) return FALSE;
    std::vector<BYTE> first(course::kStartProbeBytes);
    source->Seek(0, CRawFile::kBegin);
    first.resize(source->Read(first.data(), first.size()));
    const auto start = course::LocateFirstRecord(first);
    if (!start) return FALSE;
    http_ = http;
    size_ = source->GetLength();
    if (http_) {
        auto* reader = static_cast<CHttpFile*>(source.get());
        size_ = reader->ContentLength();
    }
    player_.SetVoiceLeadMs(http_ ? kHttpVoiceLeadMs : CCoursePlayer::kVoiceLeadMs);
    return player_.OpenSource(owner, std::move(source), *start);
}

void CCourseEngine::Stop() {
    player_.Stop();
    http_ = false;
}

void CCourseEngine::SetPlaying(BOOL play) {
    if (!IsOpen()) return;
    player_.SetPlaying(play);
}

BOOL CCourseEngine::IsOpen() const {
    return player_.IsOpen();
}

BOOL CCourseEngine::IsPlaying() const {
    return IsOpen() && player_.IsPlaying();
}

std::int64_t CCourseEngine::GetTotalLength() const {
    const DWORD total = player_.TotalDuration();
    if (total == CCoursePlayer::kUnknownDuration) return -1;
    return static_cast<std::int64_t>(total);
}

void CCourseEngine::SetSeekTemp(int megabytes) {
    seekTemp_ = std::clamp(megabytes, 0, 10);
}

void CCourseEngine::Seek(int percent) {
    if (!IsOpen() || GetTotalLength() < 0) return;
    percent = std::clamp(percent, 0, 100);
    const auto target = static_cast<std::uint64_t>(static_cast<double>(percent) / 100.0 *
                                                   static_cast<double>(size_));
    std::uint64_t window = static_cast<std::uint64_t>(seekTemp_) * kMegabyte;
    std::uint64_t start = 0;
    if (target < window) {
        window = target;
    } else {
        start = target - window;
    }
    // A short window is not worth replaying: playing goes on from the record found at start.
    const std::uint64_t replayTo = window > kMinReplayWindow ? target : start;
    player_.SeekReplaying(start, replayTo, course::kTagSCRN, /*play=*/true);
}
