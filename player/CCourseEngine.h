// The player's course engine: a course recording from a local file or an HTTP address played
// by the recording player (CCoursePlayer, the one pacing loop of the program) into the main
// view. What the engine adds is the source (buffered file or HTTP reader), the check of the
// first bytes, the seek by percent with its replay of screen records, and the elapsed seconds
// of the view's clock.
//
// Interface thread: Open, Stop, SetPlaying, Seek, the accessors.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/BaseTypes.h"
#include "base/Clock.h"
#include "recording/CCoursePlayer.h"
#include "recording/CRawFile.h"
#include "recording/CourseReplaySink.h"

class CCourseEngine {
  public:
    // A seek replays the screen records of this window before its target only when the window
    // is larger than this; a shorter one jumps to the target at once.
    static constexpr std::uint64_t kMinReplayWindow = 512000;
    static constexpr std::uint64_t kMegabyte = 1048576;
    // The voice of an HTTP source is handed on further ahead of its time than a file's: the
    // network's delays are longer than the disk's.
    static constexpr int kHttpVoiceLeadMs = 150;

    explicit CCourseEngine(MsClock clock = RealClock());
    ~CCourseEngine();
    CCourseEngine(const CCourseEngine&) = delete;
    CCourseEngine& operator=(const CCourseEngine&) = delete;

    // The address an opened text names when it is one (http or https), normalised; nullopt
    // for a local path. Detection looks at a lower-cased copy; the result keeps the case of
    // the text (paths on web servers are case-sensitive).
    static std::optional<std::string> UrlOf(std::string_view text);
    // Track code of a record type (-1 for none).
    static int TrackOfTag(DWORD tag);

    // Opens text (a path or an address) and starts playing it to owner. FALSE when the source
    // cannot be opened or does not start like a course recording.
    BOOL Open(CourseReplaySink* owner, const std::string& text);
    // Opens a local file, never taken for an address.
    BOOL OpenFile(CourseReplaySink* owner, const std::string& path);
    // Opens a source made by the caller (tests, benchmarks).
    BOOL OpenSource(CourseReplaySink* owner, std::unique_ptr<CRawFile> source, bool http);
    void Stop();
    void SetPlaying(BOOL play);
    BOOL IsOpen() const;
    BOOL IsPlaying() const;
    bool IsHttp() const { return http_; }
    // ms of the whole recording from its LENR record, -1 until it was played.
    std::int64_t GetTotalLength() const;
    std::uint64_t SourceSize() const { return size_; }
    // Repositions to percent (0..100) of the source; nothing before the length is known.
    void Seek(int percent);
    // The megabytes of screen records a seek replays before its target (0..10).
    void SetSeekTemp(int megabytes);

    DWORD ElapsedSeconds() const { return elapsed_.load(); }
    void SetElapsedSeconds(DWORD s) { elapsed_.store(s); }

    CCoursePlayer& Player() { return player_; }
    const std::string& SourceName() const { return name_; }

  private:
    CCoursePlayer player_;
    std::string name_;
    bool http_ = false;
    std::uint64_t size_ = 0;
    int seekTemp_ = 5;
    std::atomic<DWORD> elapsed_{0};
};
