#include "media/EventSoundPlayer.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

std::optional<WaveSound> ParseWaveFile(std::span<const std::uint8_t> image) {
    if (image.size() < 12 || std::memcmp(image.data(), "RIFF", 4) != 0 ||
        std::memcmp(image.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::size_t at = 12;
    int format = 0, channels = 0, rate = 0, bits = 0;
    bool haveFormat = false;
    std::span<const std::uint8_t> data;
    bool haveData = false;
    while (at + 8 <= image.size()) {
        const std::uint8_t* chunk = image.data() + at;
        const std::size_t length = U32(chunk + 4);
        const std::size_t body = at + 8;
        if (length > image.size() - body) {
            // A data chunk cut short (a file still being written) keeps what is there.
            if (std::memcmp(chunk, "data", 4) != 0) return std::nullopt;
            data = image.subspan(body);
            haveData = true;
            break;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return std::nullopt;
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = static_cast<int>(U32(chunk + 12));
            bits = U16(chunk + 22);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = image.subspan(body, length);
            haveData = true;
        }
        at = body + length + (length & 1);  // chunks are padded to even lengths
    }
    if (!haveFormat || !haveData || format != 1 || channels < 1 || channels > 2 || rate < 1000 ||
        rate > 192000 || (bits != 8 && bits != 16))
        return std::nullopt;
    WaveSound sound;
    sound.sampleRate = rate;
    sound.channels = channels;
    if (bits == 16) {
        sound.samples.resize(data.size() / 2);
        for (std::size_t i = 0; i < sound.samples.size(); ++i)
            sound.samples[i] = static_cast<std::int16_t>(U16(data.data() + 2 * i));
    } else {
        sound.samples.resize(data.size());
        for (std::size_t i = 0; i < data.size(); ++i)
            sound.samples[i] = static_cast<std::int16_t>((static_cast<int>(data[i]) - 128) << 8);
    }
    // Whole frames only.
    sound.samples.resize(sound.samples.size() -
                         sound.samples.size() % static_cast<std::size_t>(channels));
    if (sound.samples.empty()) return std::nullopt;
    return sound;
}

EventSoundPlayer::EventSoundPlayer(OutputFactory makeOutput) : makeOutput_(std::move(makeOutput)) {
    worker_ = std::thread([this] { Worker(); });
}

EventSoundPlayer::~EventSoundPlayer() {
    {
        std::lock_guard g(lock_);
        quit_ = true;
        ++generation_;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool EventSoundPlayer::Play(const std::string& path, bool repeat) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<std::uint8_t> image;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0 || static_cast<std::size_t>(size) > kMaxFileBytes) return false;
    in.seekg(0);
    image.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(image.data()), size);
    if (in.gcount() != size) return false;
    std::optional<WaveSound> sound = ParseWaveFile(image);
    if (!sound) return false;
    {
        std::lock_guard g(lock_);
        next_ = std::make_shared<const WaveSound>(std::move(*sound));
        nextRepeat_ = repeat;
        ++generation_;
    }
    wake_.notify_all();
    return true;
}

void EventSoundPlayer::Stop() {
    {
        std::lock_guard g(lock_);
        next_.reset();
        ++generation_;
    }
    wake_.notify_all();
}

int EventSoundPlayer::Played() const {
    std::lock_guard g(lock_);
    return played_;
}

void EventSoundPlayer::Worker() {
    std::unique_lock g(lock_);
    for (;;) {
        wake_.wait(g, [this] { return quit_ || next_; });
        if (quit_) return;
        const std::shared_ptr<const WaveSound> sound = std::move(next_);
        const bool repeat = nextRepeat_;
        const std::uint64_t mine = generation_;
        g.unlock();
        std::unique_ptr<ISoundOutput> out = makeOutput_ ? makeOutput_() : nullptr;
        const bool open = out && out->Open(sound->sampleRate, sound->channels);
        const std::size_t frames =
            sound->samples.size() / static_cast<std::size_t>(sound->channels);
        const auto frameTime = std::chrono::microseconds(1000000 / sound->sampleRate);
        bool replaced = false;
        bool failed = false;
        do {
            std::size_t done = 0;
            while (done < frames) {
                {
                    std::lock_guard check(lock_);
                    if (generation_ != mine) {
                        replaced = true;
                        break;
                    }
                }
                const int count =
                    static_cast<int>(std::min<std::size_t>(kChunkFrames, frames - done));
                int written = 0;
                if (open)
                    written = out->Write(
                        sound->samples.data() + done * static_cast<std::size_t>(sound->channels),
                        count);
                if (written < 0) {
                    failed = true;
                    break;
                }
                if (written == 0) {
                    // No device, or a full one: keep time with the clock.
                    std::this_thread::sleep_for(frameTime * (open ? count / 4 : count));
                    if (!open) written = count;
                }
                done += static_cast<std::size_t>(written);
            }
        } while (repeat && !replaced && !failed);
        if (open) out->Close();
        out.reset();
        g.lock();
        ++played_;
    }
}
