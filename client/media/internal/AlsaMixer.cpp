// ALSA's simple mixer as a MixerBackend. Lines with a capture volume or switch form the capture
// side, lines with a playback volume the playback side, each in the mixer's own order.
#include <alsa/asoundlib.h>

#include <cstring>

#include "media/MixerBackend.h"
#include "media/internal/AlsaErrors.h"

namespace {

struct MixerCloser {
    void operator()(snd_mixer_t* m) const { snd_mixer_close(m); }
};

bool NameHas(const char* name, const char* part) {
    return name && strcasestr(name, part) != nullptr;
}

class AlsaMixer final : public MixerBackend {
  public:
    bool Open(const std::string& card) {
        QuietAlsaErrors();
        snd_mixer_t* raw = nullptr;
        if (snd_mixer_open(&raw, 0) < 0) return false;
        mixer_.reset(raw);
        if (snd_mixer_attach(raw, card.c_str()) < 0) return false;
        if (snd_mixer_selem_register(raw, nullptr, nullptr) < 0) return false;
        if (snd_mixer_load(raw) < 0) return false;
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(raw); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e)) continue;
            if (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e))
                capture_.push_back(e);
            if (snd_mixer_selem_has_playback_volume(e)) playback_.push_back(e);
            snd_mixer_elem_set_callback(e, &AlsaMixer::ElemCallback);
            snd_mixer_elem_set_callback_private(e, this);
        }
        return !capture_.empty() || !playback_.empty();
    }

    int LineCount(Side side) const override { return static_cast<int>(Lines(side).size()); }

    MixerLineInfo Line(Side side, int index) const override {
        MixerLineInfo info;
        snd_mixer_elem_t* e = Elem(side, index);
        if (!e) return info;
        info.name = snd_mixer_selem_get_name(e);
        info.isMicrophone = NameHas(info.name.c_str(), "mic");
        if (side == Side::Capture) {
            info.hasVolume = snd_mixer_selem_has_capture_volume(e);
            if (info.hasVolume)
                snd_mixer_selem_get_capture_volume_range(e, &info.minimum, &info.maximum);
            info.channels = snd_mixer_selem_is_capture_mono(e) ? 1 : 2;
        } else {
            info.hasVolume = snd_mixer_selem_has_playback_volume(e);
            if (info.hasVolume)
                snd_mixer_selem_get_playback_volume_range(e, &info.minimum, &info.maximum);
            info.channels = snd_mixer_selem_is_playback_mono(e) ? 1 : 2;
        }
        return info;
    }

    bool GetVolume(Side side, int index, long* value) override {
        snd_mixer_elem_t* e = Elem(side, index);
        if (!e || !value) return false;
        const auto ch = SND_MIXER_SCHN_FRONT_LEFT;
        return (side == Side::Capture ? snd_mixer_selem_get_capture_volume(e, ch, value)
                                      : snd_mixer_selem_get_playback_volume(e, ch, value)) >= 0;
    }

    bool SetVolume(Side side, int index, long value) override {
        snd_mixer_elem_t* e = Elem(side, index);
        if (!e) return false;
        return (side == Side::Capture ? snd_mixer_selem_set_capture_volume_all(e, value)
                                      : snd_mixer_selem_set_playback_volume_all(e, value)) >= 0;
    }

    bool SelectCaptureSource(int index) override {
        if (!Elem(Side::Capture, index)) return false;
        for (std::size_t i = 0; i < capture_.size(); ++i) {
            // A line that fails is skipped; the others are still set.
            if (snd_mixer_selem_has_capture_switch(capture_[i]))
                snd_mixer_selem_set_capture_switch_all(capture_[i], static_cast<int>(i) == index);
        }
        return true;
    }

    bool SetPlaybackSwitch(int index, bool on) override {
        snd_mixer_elem_t* e = Elem(Side::Playback, index);
        if (!e || !snd_mixer_selem_has_playback_switch(e)) return false;
        return snd_mixer_selem_set_playback_switch_all(e, on ? 1 : 0) >= 0;
    }

    int WaveOutLine() const override {
        for (const char* want : {"PCM", "Master"})
            for (std::size_t i = 0; i < playback_.size(); ++i)
                if (std::strcmp(snd_mixer_selem_get_name(playback_[i]), want) == 0)
                    return static_cast<int>(i);
        return playback_.empty() ? -1 : 0;
    }

    std::vector<int> PollDescriptors() override {
        std::vector<int> fds;
        const int n = snd_mixer_poll_descriptors_count(mixer_.get());
        if (n <= 0) return fds;
        std::vector<pollfd> p(static_cast<std::size_t>(n));
        const int got = snd_mixer_poll_descriptors(mixer_.get(), p.data(), n);
        for (int i = 0; i < got; ++i)
            fds.push_back(p[i].fd);
        return fds;
    }

    void HandleEvents() override { snd_mixer_handle_events(mixer_.get()); }

  private:
    static int ElemCallback(snd_mixer_elem_t* e, unsigned int mask) {
        auto* self = static_cast<AlsaMixer*>(snd_mixer_elem_get_callback_private(e));
        if (!self || !(mask & SND_CTL_EVENT_MASK_VALUE)) return 0;
        for (std::size_t i = 0; i < self->capture_.size(); ++i)
            if (self->capture_[i] == e) self->ReportChange(Side::Capture, static_cast<int>(i));
        for (std::size_t i = 0; i < self->playback_.size(); ++i)
            if (self->playback_[i] == e) self->ReportChange(Side::Playback, static_cast<int>(i));
        return 0;
    }

    const std::vector<snd_mixer_elem_t*>& Lines(Side side) const {
        return side == Side::Capture ? capture_ : playback_;
    }
    snd_mixer_elem_t* Elem(Side side, int index) const {
        const auto& lines = Lines(side);
        if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) return nullptr;
        return lines[static_cast<std::size_t>(index)];
    }

    std::unique_ptr<snd_mixer_t, MixerCloser> mixer_;
    std::vector<snd_mixer_elem_t*> capture_;
    std::vector<snd_mixer_elem_t*> playback_;
};

}  // namespace

std::unique_ptr<MixerBackend> OpenAlsaMixer(const std::string& card) {
    auto m = std::make_unique<AlsaMixer>();
    if (!m->Open(card)) return nullptr;
    return m;
}

MixerFactory AlsaMixerFactory() {
    return [] { return OpenAlsaMixer(); };
}
