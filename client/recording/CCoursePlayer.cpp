#include "recording/CCoursePlayer.h"

#include <QMetaObject>
#include <QWidget>

#include <memory>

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
        path_ = path;
        if (!file_.Open(path, CRawFile::kGenericRead)) return FALSE;
    }
    owner_ = owner;
    fileLength_.store(file_.GetLength());
    CloseDialog();
    if (dialogParent_) {
        auto* dialog = new CPlaybackProgressDlg(dialogParent_);
        dialog->SetLength(file_.GetLength());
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
        waitTarget_.reset();
    }
    const std::uint64_t generation = ++generation_;
    thread_ = std::thread([this, generation] { Run(generation); });
    return TRUE;
}

void CCoursePlayer::Stop() {
    {
        std::lock_guard state(stateLock_);
        running_ = false;
        playing_ = false;
    }
    wake_.notify_all();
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
        playing_ = playing != FALSE;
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

void CCoursePlayer::Seek(std::uint64_t position) {
    {
        std::lock_guard file(fileLock_);
        if (!file_.IsOpen()) return;
        course::CourseFileReader(file_).SeekToMarker(position);
    }
    {
        // A pacing wait for a record of the old place ends now.
        std::lock_guard state(stateLock_);
        ++seeks_;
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
    lag_ = 0;
    while (Running()) {
        const DWORD loopStart = clock_();
        std::uint64_t seeksAtRead = 0;
        {
            std::unique_lock state(stateLock_);
            if (!wake_.wait_for(state, std::chrono::milliseconds(kRunGateWaitMs),
                                [this] { return playing_ || !running_; }))
                continue;
            if (!running_) break;
            seeksAtRead = seeks_;
        }
        const std::uint64_t pass = ++passes_;
        if (pass % kProgressEveryPasses == 0) {
            std::uint64_t position = 0;
            {
                std::lock_guard file(fileLock_);
                position = file_.GetPosition();
            }
            if (progressView_) progressView_->SetPosition(position);
            if (owner_) owner_->OnPlaybackPosition(position, fileLength_.load());
        }

        std::unique_lock file(fileLock_);
        course::CourseFileReader reader(file_);
        Record record;
        const ReadStatus status = reader.Next(record);
        if (status == ReadStatus::kNoMarker || status == ReadStatus::kTooLarge) {
            // A damaged place: rest here until play or a jump.
            SetPlaying(FALSE);
            continue;
        }
        if (course::IsEndOfFile(status)) {
            EndOfFile(file, std::nullopt, generation);
            continue;
        }
        if (file_.GetPosition() >= fileLength_.load()) {
            EndOfFile(file, std::move(record), generation);
            continue;
        }
        RecordHeader next;
        const bool haveNext = reader.PeekHeader(next) == ReadStatus::kRecord;
        file.unlock();

        const DWORD type = record.header.type;
        const DWORD time = record.header.time;
        DeliverRecord(std::move(record), generation);
        if (type == course::kTagLENR) continue;
        if (!haveNext) {
            // The next read meets the damage or the end at once.
            lag_ = 0;
            continue;
        }
        Pace(time, next, loopStart, seeksAtRead);
    }
}

void CCoursePlayer::Pace(DWORD now, const RecordHeader& next, DWORD loopStart,
                         std::uint64_t seeksAtRead) {
    std::int32_t delay = static_cast<std::int32_t>(next.time - now) - lag_;
    int q = 0;
    if (IsPacedVoice(next.type)) {
        q = owner_ ? owner_->VoiceQueuedBytes() / kVoiceBlockBytes : 0;
        if (!(delay > 0 && q > 10 && delay < 300)) delay = 15;
        if (q > 10) delay += q * 10 + 30;
        voiceCountdown_ = 10;
    } else if (voiceCountdown_ > -1) {
        --voiceCountdown_;
    }
    if (voiceCountdown_ > 0 && q < 10) delay = delay > 30 ? 10 : 7;
    if (delay > 0) {
        if (delay > kWaitShortenMs && (q > 2 || voiceCountdown_ <= 0))
            WaitOnClock(delay - kWaitShortenMs, seeksAtRead);
        lag_ = static_cast<std::int32_t>(clock_() - loopStart) - (delay - kWaitShortenMs);
    } else {
        lag_ = 0;
    }
    if (lag_ < 0 || lag_ > kMaxLagMs) lag_ = 0;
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
    file_.Seek(0, CRawFile::kBegin);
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
    if (PlaysOnPlaybackThread(type)) {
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
