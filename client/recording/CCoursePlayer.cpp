#include "recording/CCoursePlayer.h"

#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/ByteOrder.h"
#include "recording/CPlaybackProgressDlg.h"

using course::ReadStatus;
using course::Record;
using course::RecordHeader;

namespace {

// Records played on the playback thread itself: the camera and voice streams that must keep
// their timing.
bool PlaysOnPlaybackThread(DWORD type) {
    using namespace course;
    return type == kTagVOIC || type == kTagVIDO || type == VideoTag(1) || type == VideoTag(2) ||
           type == VoiceTag(1) || type == VoiceTag(2) || type == VoiceTag(3) || type == VoiceTag(4);
}

// Voice whose pacing follows the voice window's queue.
bool IsPacedVoice(DWORD type) {
    using namespace course;
    return type == kTagVOIC || type == VoiceTag(1) || type == VoiceTag(2) || type == VoiceTag(3) ||
           type == VoiceTag(4);
}

}  // namespace

CCoursePlayer::CCoursePlayer(MsClock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : RealClock()) {}

CCoursePlayer::~CCoursePlayer() {
    Stop();
    if (thread_.joinable()) thread_.join();  // stopped from its own thread, not finished yet
}

void CCoursePlayer::SetCastSender(CastSender sender) {
    castSender_ = std::move(sender);
}

BOOL CCoursePlayer::Open(CourseReplaySink* owner, const std::filesystem::path& path) {
    Stop();
    {
        std::lock_guard state(fileStateLock_);
        source_.reset();
        path_ = path;
        if (!file_.Open(path, CRawFile::kGenericRead)) return FALSE;
    }
    startOffset_ = 0;
    Start(owner);
    return TRUE;
}

BOOL CCoursePlayer::OpenSource(CourseReplaySink* owner, std::unique_ptr<CRawFile> source,
                               std::uint64_t firstRecord) {
    Stop();
    if (!source || !source->IsOpen()) return FALSE;
    {
        std::lock_guard state(fileStateLock_);
        path_.clear();
        source_ = std::move(source);
        source_->Seek(static_cast<std::int64_t>(firstRecord), CRawFile::kBegin);
    }
    startOffset_ = firstRecord;
    Start(owner);
    return TRUE;
}

void CCoursePlayer::Start(CourseReplaySink* owner) {
    owner_ = owner;
    fileLength_.store(Source().GetLength());
    CloseDialog();
    if (dialogParent_) {
        auto* dialog = new CPlaybackProgressDlg(dialogParent_);
        dialog->SetLength(Source().GetLength());
        dialog->SetPlayer(this);
        dialog->SetStopCommand(stopCommand_);
        dialog->show();
        dialog_ = dialog;
    }
    progressView_ = dialog_.data();
    totalDuration_.store(kUnknownDuration);
    {
        std::lock_guard state(stateLock_);
        running_ = true;
        playing_ = true;
        anchored_ = false;
        heardVoice_ = false;
        waitTarget_.reset();
    }
    const std::uint64_t generation = ++generation_;
    thread_ = std::thread([this, generation] { Run(generation); });
}

void CCoursePlayer::Stop() {
    {
        std::lock_guard state(stateLock_);
        running_ = false;
        playing_ = false;
    }
    wake_.notify_all();
    {
        // A read waiting on a slow source (an HTTP server that stalls) ends now.
        std::lock_guard state(fileStateLock_);
        if (source_) source_->CancelIo();
    }
    ++generation_;  // records still queued for the owner's thread are dropped
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        // Called from a record played on the playback thread: it ends on return; the rest
        // of the stop belongs to the owner's thread.
        const std::uint64_t stopped = generation_.load();
        QMetaObject::invokeMethod(
            this,
            [this, stopped] {
                if (stopped == generation_.load()) FinishStop();  // not after a new Open
            },
            Qt::QueuedConnection);
        return;
    }
    FinishStop();
}

void CCoursePlayer::FinishStop() {
    if (thread_.joinable()) thread_.join();
    if (!IsOpen()) return;
    if (owner_) owner_->ResetVoiceChannels();
    {
        std::lock_guard file(fileLock_);
        std::lock_guard state(fileStateLock_);
        file_.Close();
        source_.reset();
    }
    progressView_ = nullptr;
    CloseDialog();
}

void CCoursePlayer::CloseDialog() {
    if (dialog_) delete dialog_.data();
    dialog_ = nullptr;
}

void CCoursePlayer::SetPlaying(BOOL playing) {
    {
        std::lock_guard state(stateLock_);
        const bool play = playing != FALSE;
        if (playing_ && !play) pausedAt_ = clock_();
        // The lesson's clock stood still while paused: its start moves on by the pause.
        if (!playing_ && play && anchored_) anchorClock_ += clock_() - pausedAt_;
        // A jump made while paused rested where it led: this Play goes on from there, and
        // at the end of the file ends the playback.
        if (!playing_ && play) jumped_ = false;
        playing_ = play;
    }
    wake_.notify_all();
}

BOOL CCoursePlayer::IsPlaying() const {
    std::lock_guard state(stateLock_);
    return playing_ ? TRUE : FALSE;
}

bool CCoursePlayer::Running() const {
    std::lock_guard state(stateLock_);
    return running_;
}

void CCoursePlayer::Seek(std::uint64_t position, bool play) {
    {
        std::lock_guard file(fileLock_);
        if (!Source().IsOpen()) return;
        course::CourseFileReader(Source()).SeekToMarker(position);
        // A pacing wait for a record of the old place ends now; the lesson goes on from the
        // record found. Counted with the file lock held: a record read from the new place
        // is never taken for one of the old.
        std::lock_guard state(stateLock_);
        ++seeks_;
        jumped_ = true;
        anchored_ = false;
        waitTarget_.reset();
        // Not anchored: the pause's length does not count.
        if (play) playing_ = true;
    }
    wake_.notify_all();
}

void CCoursePlayer::SeekReplaying(std::uint64_t start, std::uint64_t target, DWORD replayType,
                                  bool play) {
    {
        std::lock_guard file(fileLock_);
        if (!Source().IsOpen()) return;
        course::CourseFileReader reader(Source());
        reader.SeekToMarker(std::max(start, startOffset_));
        if (target > start) {
            // The records of the window before the target: those of replayType are played
            // (the screen picture is rebuilt), the rest passed over.
            for (;;) {
                const std::uint64_t at = Source().GetPosition();
                if (at >= target) break;
                course::Record record;
                const ReadStatus status = reader.Next(record);
                if (status != ReadStatus::kRecord) {
                    Source().Seek(static_cast<std::int64_t>(at), CRawFile::kBegin);
                    break;
                }
                if (record.header.type == replayType)
                    PlayRecord(record.header.type, record.data, record.header.time);
            }
        }
        std::lock_guard state(stateLock_);
        ++seeks_;
        jumped_ = true;
        anchored_ = false;
        waitTarget_.reset();
        // Not anchored: the pause's length does not count.
        if (play) playing_ = true;
    }
    wake_.notify_all();
}

void CCoursePlayer::WakeUp() {
    { std::lock_guard state(stateLock_); }
    wake_.notify_all();
}

std::optional<DWORD> CCoursePlayer::PacingWaitTarget() const {
    std::lock_guard state(stateLock_);
    return waitTarget_;
}

void CCoursePlayer::Run(std::uint64_t generation) {
    while (Running()) {
        {
            std::unique_lock state(stateLock_);
            if (!wake_.wait_for(state, std::chrono::milliseconds(kRunGateWaitMs),
                                [this] { return playing_ || !running_; }))
                continue;
            if (!running_) break;
        }
        const std::uint64_t pass = ++passes_;
        if (pass % kProgressEveryPasses == 0) {
            std::uint64_t position = 0;
            {
                std::lock_guard file(fileLock_);
                position = Source().GetPosition();
            }
            if (progressView_) progressView_->SetPosition(position);
            if (owner_) owner_->OnPlaybackPosition(position, fileLength_.load());
        }

        std::unique_lock file(fileLock_);
        std::uint64_t seeksAtRead = 0;
        bool afterJump = false;
        {
            std::lock_guard state(stateLock_);
            seeksAtRead = seeks_;
            afterJump = std::exchange(jumped_, false);
        }
        course::CourseFileReader reader(Source());
        Record record;
        const ReadStatus status = reader.Next(record);
        if (status == ReadStatus::kNoMarker || status == ReadStatus::kTooLarge ||
            (afterJump && course::IsEndOfFile(status))) {
            // A damaged place, or a jump past the last record: rest here until play or a
            // jump (play at the end then ends the playback).
            SetPlaying(FALSE);
            continue;
        }
        if (course::IsEndOfFile(status)) {
            EndOfFile(file, std::nullopt, generation);
            continue;
        }
        const bool last = Source().GetPosition() >= fileLength_.load();
        file.unlock();

        const DWORD type = record.header.type;
        if (type != course::kTagLENR) {
            // LENR's time field holds the duration, not a moment of the lesson.
            const bool pacedVoice = IsPacedVoice(type);
            if (!WaitUntilDue(record.header.time, pacedVoice ? voiceLeadMs_.load() : 0,
                              seeksAtRead))
                continue;  // stopped, or a jump: the record belongs to the old place
            if (pacedVoice) {
                const int queuedMs = owner_ ? owner_->VoiceQueuedBytes() / kVoiceBytesPerMs : 0;
                const DWORD time = record.header.time;
                DeliverRecord(std::move(record), generation);
                FollowVoice(time, queuedMs);
                continue;
            }
        }
        if (last) {
            file.lock();
            EndOfFile(file, std::move(record), generation);
            continue;
        }
        DeliverRecord(std::move(record), generation);
    }
}

bool CCoursePlayer::WaitUntilDue(DWORD time, int earlyMs, std::uint64_t seeksAtRead) {
    std::unique_lock state(stateLock_);
    if (!anchored_) {
        // The first record after opening, a jump or a rewind starts the lesson's clock.
        anchorClock_ = clock_();
        anchorTime_ = time;
        anchored_ = true;
        return running_;
    }
    bool deliver = false;
    for (;;) {
        if (!running_ || seeks_ != seeksAtRead) break;
        if (!playing_) {
            waitTarget_.reset();
            wake_.wait(state);
            continue;
        }
        const std::int32_t sinceAnchor = static_cast<std::int32_t>(time - anchorTime_);
        const DWORD due = anchorClock_ + static_cast<DWORD>(sinceAnchor - earlyMs);
        const DWORD now = clock_();
        const std::int32_t left = static_cast<std::int32_t>(due - now);
        if (left <= 0) {
            // Far behind (a stalled machine, a page that took long to show): the lesson goes
            // on from here instead of rushing through what it missed.
            if (-left > kMaxLagMs && sinceAnchor >= 0) {
                anchorClock_ = now + static_cast<DWORD>(earlyMs);
                anchorTime_ = time;
            }
            deliver = true;
            break;
        }
        waitTarget_ = due;
        wake_.wait_for(state, std::chrono::milliseconds(left));
    }
    waitTarget_.reset();
    return deliver;
}

void CCoursePlayer::FollowVoice(DWORD time, int queuedMs) {
    std::lock_guard state(stateLock_);
    if (!anchored_) return;
    const DWORD now = clock_();
    const bool afterSilence =
        !heardVoice_ || static_cast<std::int32_t>(time - lastVoiceTime_) > kVoiceGapMs;
    heardVoice_ = true;
    lastVoiceTime_ = time;
    // The record just handed on is heard once what is queued before it has played: from
    // then on the lesson's clock reads its time.
    if (queuedMs <= 0 && !afterSilence) return;  // no sound running: nothing to follow
    const DWORD wanted = now + static_cast<DWORD>(queuedMs) - (time - anchorTime_);
    const std::int32_t correction = static_cast<std::int32_t>(wanted - anchorClock_);
    if (correction > kVoiceClockSnapMs || correction < -kVoiceClockSnapMs)
        anchorClock_ = wanted;
    else
        anchorClock_ += static_cast<DWORD>(correction / kVoiceClockSmoothing);
}

void CCoursePlayer::WaitOnClock(std::int32_t ms, std::optional<std::uint64_t> seeksAtRead) {
    const DWORD start = clock_();
    std::unique_lock state(stateLock_);
    waitTarget_ = start + static_cast<DWORD>(ms);
    for (;;) {
        if (!running_ || (seeksAtRead && seeks_ != *seeksAtRead)) break;
        const std::int32_t elapsed = static_cast<std::int32_t>(clock_() - start);
        if (elapsed >= ms) break;
        wake_.wait_for(state, std::chrono::milliseconds(ms - elapsed));
    }
    waitTarget_.reset();
}

void CCoursePlayer::EndOfFile(std::unique_lock<std::mutex>& fileLock, std::optional<Record> last,
                              std::uint64_t generation) {
    SetPlaying(FALSE);
    Source().Seek(static_cast<std::int64_t>(startOffset_), CRawFile::kBegin);
    {
        std::lock_guard state(stateLock_);
        anchored_ = false;
        heardVoice_ = false;
    }
    fileLock.unlock();
    if (last) DeliverRecord(std::move(*last), generation);
    if (playLoop_.load()) {
        WaitOnClock(kLoopPauseMs, std::nullopt);
        if (Running()) SetPlaying(TRUE);
        return;
    }
    PostToOwnerThread(generation, [this] { PlayRecord(course::kTagENDR, {}, 0); });
}

void CCoursePlayer::DeliverRecord(Record&& record, std::uint64_t generation) {
    const DWORD type = record.header.type;
    if (type == course::kTagLENR) {
        if (record.data.size() >= 4) totalDuration_.store(GetU32(record.data.data()));
        return;
    }
    if (!owner_) return;
    const int track = course::TagToTrack(type);
    const bool media = track == course::kTrackVideo || track == course::kTrackVoice;
    if (PlaysOnPlaybackThread(type) || (media && allMediaOnPlaybackThread_.load())) {
        PlayRecord(type, record.data, record.header.time);
        return;
    }
    auto held = std::make_shared<Record>(std::move(record));
    auto play = [this, held] { PlayRecord(held->header.type, held->data, held->header.time); };
    if (type == course::kTagWEBR && firstWebPage_.exchange(false)) {
        // The first page is in place before the records that follow it are played.
        SendToOwnerThread(generation, std::move(play));
    } else {
        PostToOwnerThread(generation, std::move(play));
    }
}

void CCoursePlayer::PostToOwnerThread(std::uint64_t generation, std::function<void()> fn) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn = std::move(fn)] {
            if (generation == generation_.load()) fn();
        },
        Qt::QueuedConnection);
}

void CCoursePlayer::SendToOwnerThread(std::uint64_t generation, std::function<void()> fn) {
    auto done = std::make_shared<bool>(false);
    PostToOwnerThread(generation, [this, done, fn = std::move(fn)] {
        fn();
        {
            std::lock_guard state(stateLock_);
            *done = true;
        }
        wake_.notify_all();
    });
    // Not a blocking call into the owner's thread: Stop on that thread must be able to end
    // this wait.
    std::unique_lock state(stateLock_);
    wake_.wait(state, [&] { return *done || !running_; });
}

void CCoursePlayer::PlayRecord(DWORD type, std::span<const BYTE> data, DWORD time) {
    if (!owner_) return;
    if (type == course::kTagENDR) {
        owner_->OnPlaybackEnd();
        return;
    }
    const int track = course::TagToTrack(type);
    if (track < 0) return;  // SCLK and anything unknown
    ReplayedCommand command;
    command.type = type;
    command.track = track;
    command.channel = course::ChannelCode(type);
    command.senderId = 0;
    command.time = time;
    command.data = data;
    switch (track) {
        case course::kTrackText:
            owner_->OnChatLine(command);
            break;
        case course::kTrackWhiteboard:
            owner_->OnWhiteboardRecord(command);
            break;
        case course::kTrackVideo:
            owner_->OnVideoFrame(command);
            break;
        case course::kTrackVoice:
            owner_->OnVoicePacket(command);
            break;
        case course::kTrackScreen:
            owner_->OnScreenFrame(command);
            break;
        case course::kTrackWebPage:
            owner_->OnWebPage(command);
            break;
        case course::kTrackCursor:
            owner_->OnCursor(command);
            break;
        case course::kTrackAnnotation:
            owner_->OnAnnotation(command);
            break;
        default:
            owner_->OnReplayedCommand(command);
            break;
    }
    if (type != course::kTagWEBR && castSender_)
        castSender_(course::BuildCastCourseData(track, command.channel, ownUserId_.load(), data));
}
