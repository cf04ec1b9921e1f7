// The recording player: replays a course recording with the lesson's timing, each record both
// locally (to its CourseReplaySink, as the peer command of its track from member 0) and, when
// a cast sender is set, to the class as cast course data.
//
// A playback thread reads record by record and hands each on when the lesson's clock reaches
// its time stamp: the clock starts with the first record played and runs with the real one;
// a pause or a jump moves its start, so waits never add up their errors. Voice records go a
// little ahead of their time so that the voice window's queue never runs dry, and while voice
// plays the lesson's clock follows what is heard (the queue tells how far behind the last
// record handed on that is), so pictures and chat keep to the sound. Pause is a run gate; Stop
// clears the running flag and wakes every wait of the thread, so it ends at once (nothing
// sleeps a fixed time). The clock is injectable: a test drives the pacing with a fake clock
// and WakeUp.
//
// Thread use: Open, Stop, SetPlaying, Seek on the thread the player lives on (the
// user-interface thread); the sink's threads are described in CourseReplaySink.h.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "base/Clock.h"
#include "recording/CCourseFile.h"
#include "recording/CPlaybackProgressDlg.h"
#include "recording/CourseFileReader.h"
#include "recording/CourseReplaySink.h"

class CCoursePlayer : public QObject, public CCourseFile {
    Q_OBJECT

  public:
    // One whole cast course data message (relay header and record data) for the server's UDP
    // relay; the owner sends it (repeat 1, packetized, no bandwidth limit). Called on the
    // playback thread and on the user-interface thread.
    using CastSender = std::function<void(const std::vector<BYTE>& message)>;

    static constexpr DWORD kUnknownDuration = 0xFFFFFFFF;
    // A pass without the run gate open wakes this often to take a fresh loop start.
    static constexpr int kRunGateWaitMs = 1000;
    // The pause before a looped file plays again.
    static constexpr int kLoopPauseMs = 3000;
    // A record found more than this late restarts the lesson's clock at it rather than
    // rushing through what was missed.
    static constexpr int kMaxLagMs = 2000;
    // The voice window's sound: 8000 Hz, 16 bits, mono; blocks of 30 ms.
    static constexpr int kVoiceBlockBytes = 480;
    static constexpr int kVoiceBytesPerMs = 16;
    // Voice is handed on this much ahead of its time, what the voice window keeps queued.
    static constexpr int kVoiceLeadMs = 60;
    // Following the voice: a difference beyond this is taken at once, a smaller one (the
    // queue is measured in steps) a fraction at a time.
    static constexpr int kVoiceClockSnapMs = 20;
    static constexpr int kVoiceClockSmoothing = 4;
    // Voice after this much lesson time without voice starts anew.
    static constexpr int kVoiceGapMs = 200;
    static constexpr int kProgressEveryPasses = 10;

    explicit CCoursePlayer(MsClock clock = RealClock(), QObject* parent = nullptr);
    ~CCoursePlayer() override;

    // Seams, set before Open.
    void SetCastSender(CastSender sender);
    void SetOwnUserId(DWORD id) { ownUserId_.store(id); }
    // [Option] PlayLoop: at the end the file plays again after a pause, without an end notice.
    void SetPlayLoop(bool loop) { playLoop_.store(loop); }
    // How far ahead of its time voice is handed on (kVoiceLeadMs unless a source's delays ask
    // for more).
    void SetVoiceLeadMs(int ms) { voiceLeadMs_.store(ms); }
    // Every video and voice channel (VID1..VID8, VOI1..VOI8) on the playback thread, for an
    // owner whose windows of every channel take records from any thread.
    void SetAllMediaOnPlaybackThread(bool all) { allMediaOnPlaybackThread_.store(all); }
    // With a parent set, Open shows the playback progress dialog over it and Stop removes it.
    void SetProgressDialogParent(QWidget* parent) { dialogParent_ = parent; }
    // What the progress dialog's Stop button runs (the frame's stop-playback command).
    void SetStopCommand(std::function<void()> command) { stopCommand_ = std::move(command); }

    // Stops a playback still running, opens path and starts playing it to owner (not owned;
    // it must outlive the playback). FALSE when the file cannot be opened.
    BOOL Open(CourseReplaySink* owner, const std::filesystem::path& path);
    // The same with a source the caller opened (a buffered file, an HTTP reader): firstRecord
    // is where the first record starts, where playing begins and where the end rewinds to.
    BOOL OpenSource(CourseReplaySink* owner, std::unique_ptr<CRawFile> source,
                    std::uint64_t firstRecord = 0);
    // Ends the playback thread, closes the file and the progress dialog. Nothing when closed.
    void Stop();
    // Play after a jump made while paused goes on from the place found; at the end of the
    // file it ends the playback (the jump's rest there was the pause).
    void SetPlaying(BOOL playing);
    BOOL IsPlaying() const;
    // Jumps to the first record that starts at or after position (bytes); with play, the
    // jump resumes playing, and one to the end of the file then rests there (paused).
    void Seek(std::uint64_t position, bool play = false);
    // Jumps to the first record at or after start and plays, on the calling thread, the
    // records of type replayType from there up to target (the screen picture of the place is
    // rebuilt); playing goes on from the first record at or after target (or start, when
    // target is not beyond it). play as for Seek.
    void SeekReplaying(std::uint64_t start, std::uint64_t target, DWORD replayType,
                       bool play = false);

    // From the LENR record; kUnknownDuration until one was played.
    DWORD TotalDuration() const { return totalDuration_.load(); }
    std::uint64_t FileLength() const { return fileLength_.load(); }
    CPlaybackProgressDlg* ProgressDialog() const { return dialog_.data(); }

    // Plays one record locally and casts it (WEBR is played locally only); types without a
    // track are dropped. Used by the playback thread; public for owners that replay records
    // of their own.
    void PlayRecord(DWORD type, std::span<const BYTE> data, DWORD time);

    // Lets a pacing wait re-read the clock now (for clocks that jump, such as a test's).
    void WakeUp();
    // The clock reading a pacing wait of the playback thread runs until, if it is in one.
    std::optional<DWORD> PacingWaitTarget() const;
    // How many records the playback thread has read (all playbacks).
    std::uint64_t RecordCount() const { return passes_.load(); }

  private:
    // Starts the playback thread on the source just opened.
    void Start(CourseReplaySink* owner);
    void Run(std::uint64_t generation);
    // Hands one record on by its type's thread rule; false when the playback stopped meanwhile.
    void DeliverRecord(course::Record&& record, std::uint64_t generation);
    // Runs fn on the player's thread unless the playback of generation ended by then.
    void PostToOwnerThread(std::uint64_t generation, std::function<void()> fn);
    // The same, waiting until it ran (or the playback stops).
    void SendToOwnerThread(std::uint64_t generation, std::function<void()> fn);
    // At the end of the file: rewinds (file lock held on entry, released here), hands on the
    // last record and either loops or posts the end notice.
    void EndOfFile(std::unique_lock<std::mutex>& fileLock, std::optional<course::Record> last,
                   std::uint64_t generation);
    // Waits until the lesson's clock reaches time less earlyMs; false when the playback stopped
    // or jumped meanwhile (the record is then not handed on).
    bool WaitUntilDue(DWORD time, int earlyMs, std::uint64_t seeksAtRead);
    // After a paced voice record of time handed on with queuedMs of voice before it: the
    // lesson's clock follows the voice.
    void FollowVoice(DWORD time, int queuedMs);
    // Waits ms on the clock; ends early at a stop or, with a seek count, at a seek since.
    void WaitOnClock(std::int32_t ms, std::optional<std::uint64_t> seeksAtRead);
    bool Running() const;
    // The part of Stop that runs on the owner's thread: join, close the file and the dialog.
    void FinishStop();
    void CloseDialog();

    MsClock clock_;
    CastSender castSender_;
    std::atomic<DWORD> ownUserId_{0};
    std::atomic<bool> playLoop_{false};
    std::atomic<int> voiceLeadMs_{kVoiceLeadMs};
    std::atomic<bool> allMediaOnPlaybackThread_{false};
    QPointer<QWidget> dialogParent_;
    std::function<void()> stopCommand_;
    QPointer<CPlaybackProgressDlg> dialog_;
    // Read by the playback thread: stable while it runs.
    CPlaybackProgressDlg* progressView_ = nullptr;
    CourseReplaySink* owner_ = nullptr;

    // Run state: running, playing (the run gate), waits of the thread.
    mutable std::mutex stateLock_;
    std::condition_variable wake_;
    bool running_ = false;
    bool playing_ = false;
    std::optional<DWORD> waitTarget_;
    std::uint64_t seeks_ = 0;
    // A jump was made and since then no record read and play not resumed: the end of the
    // file reached that way pauses (a jump to the end), it does not end the playback.
    bool jumped_ = false;
    // The lesson's clock: the record of time anchorTime_ is due when the clock reads
    // anchorClock_. Not anchored after opening, a jump and a rewind.
    bool anchored_ = false;
    DWORD anchorClock_ = 0;
    DWORD anchorTime_ = 0;
    DWORD pausedAt_ = 0;
    bool heardVoice_ = false;
    DWORD lastVoiceTime_ = 0;

    // The file position: the thread reads a record and the next header under it, Seek
    // searches under it.
    std::mutex fileLock_;

    std::thread thread_;
    // Where the source's first record starts (the end of the file rewinds there).
    std::uint64_t startOffset_ = 0;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<DWORD> totalDuration_{kUnknownDuration};
    std::atomic<std::uint64_t> fileLength_{0};

    // Kept across playbacks (touched by the playback thread alone, except the counter read).
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<bool> firstWebPage_{true};
};
