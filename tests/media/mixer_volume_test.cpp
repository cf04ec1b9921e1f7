// Mixer line volumes on a fake mixer, and on this machine's (absent) ALSA mixer.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "media/CInputVolume.h"
#include "media/CWaveOutVolume.h"
#include "media/MixerBackend.h"

namespace {

using Side = MixerBackend::Side;

// A mixer with a microphone, a line input and a PCM playback line; every object made by the
// factory shares the same state, so a test can change a volume "elsewhere".
struct FakeMixerState {
    std::vector<MixerLineInfo> capture{{"Line", true, true, 0, 31, 2, false},
                                       {"Mic", true, true, 0, 31, 1, true},
                                       {"Mix", false, true, 0, 0, 2, false}};
    std::vector<MixerLineInfo> playback{{"Master", true, true, 0, 87, 2, false},
                                        {"PCM", true, true, 0, 255, 2, false}};
    std::map<std::pair<int, int>, long> volumes;
    int source = -1;
    std::map<int, bool> switches;
    std::vector<MixerBackend*> open;
};

class FakeMixer : public MixerBackend {
  public:
    explicit FakeMixer(std::shared_ptr<FakeMixerState> s) : s_(std::move(s)) {
        s_->open.push_back(this);
    }
    ~FakeMixer() override { std::erase(s_->open, this); }
    int LineCount(Side side) const override {
        return static_cast<int>((side == Side::Capture ? s_->capture : s_->playback).size());
    }
    MixerLineInfo Line(Side side, int i) const override {
        return (side == Side::Capture ? s_->capture : s_->playback).at(i);
    }
    bool GetVolume(Side side, int i, long* v) override {
        *v = s_->volumes[{int(side), i}];
        return true;
    }
    bool SetVolume(Side side, int i, long v) override {
        s_->volumes[{int(side), i}] = v;
        return true;
    }
    bool SelectCaptureSource(int i) override {
        s_->source = i;
        return true;
    }
    bool SetPlaybackSwitch(int i, bool on) override {
        s_->switches[i] = on;
        return true;
    }
    int WaveOutLine() const override { return 1; }
    std::vector<int> PollDescriptors() override { return {}; }
    void HandleEvents() override {}
    void Changed(Side side, int i) { ReportChange(side, i); }

  private:
    std::shared_ptr<FakeMixerState> s_;
};

class MixerTest : public ::testing::Test {
  protected:
    MixerFactory Factory() {
        return [s = state_] { return std::make_unique<FakeMixer>(s); };
    }
    // Someone else moves a volume: every open mixer reports it.
    void ChangeElsewhere(Side side, int i, long v) {
        state_->volumes[{int(side), i}] = v;
        for (MixerBackend* m : state_->open)
            static_cast<FakeMixer*>(m)->Changed(side, i);
    }
    std::shared_ptr<FakeMixerState> state_ = std::make_shared<FakeMixerState>();
};

TEST_F(MixerTest, InputLineReportsBoundsAndSetsLevelsWithinThem) {
    CInputVolume mic(1, Factory());
    ASSERT_TRUE(mic.IsLineReady());
    EXPECT_EQ(mic.MicrophoneIndex(), 1u);
    EXPECT_EQ(mic.GetLowestLevel(), 0u);
    EXPECT_EQ(mic.GetHighestLevel(), 31u);
    EXPECT_EQ(mic.GetLevelStep(), 31u);
    mic.SetLevel(20);
    EXPECT_EQ(mic.GetLevel(), 20u);
    mic.SetLevel(32);
    mic.SetLevel(0xFFFFFFFF);
    EXPECT_EQ(mic.GetLevel(), 20u) << "outside the bounds nothing changes";
    mic.EnableLine();
    EXPECT_EQ(state_->source, 1);
    EXPECT_TRUE(mic.DisableLine());
    EXPECT_EQ(state_->source, 1);
}

TEST_F(MixerTest, LineWithoutVolumeIsNotReady) {
    CInputVolume mix(2, Factory());
    EXPECT_FALSE(mix.IsLineReady());
    EXPECT_EQ(mix.GetLevel(), CMixerLineControl::kNotPresent);
    EXPECT_EQ(mix.GetLevelStep(), CMixerLineControl::kNotPresent);
}

TEST_F(MixerTest, IndexPastTheListOrNoMicrophoneLeavesAnInertObject) {
    for (DWORD index : {3u, CInputVolume::kNoMicrophone}) {
        CInputVolume v(index, Factory());
        EXPECT_FALSE(v.IsOpen());
        EXPECT_FALSE(v.IsLineReady());
        EXPECT_EQ(v.GetLevel(), CMixerLineControl::kNotPresent);
        EXPECT_EQ(v.GetHighestLevel(), CMixerLineControl::kNotPresent);
        v.SetLevel(3);
        v.EnableLine();
        EXPECT_EQ(state_->source, -1);
    }
}

TEST_F(MixerTest, OnlyTheLastInputObjectHearsChanges) {
    std::vector<std::pair<int, DWORD>> heard;
    auto first = std::make_unique<CInputVolume>(0, Factory());
    first->SetChangeCallback(
        [&](DWORD level, std::uintptr_t v) { heard.emplace_back(int(v), level); }, 1);
    auto second = std::make_unique<CInputVolume>(0, Factory());
    second->SetChangeCallback(
        [&](DWORD level, std::uintptr_t v) { heard.emplace_back(int(v), level); }, 2);
    EXPECT_EQ(CInputVolume::LiveObjects(), 2);
    ChangeElsewhere(Side::Capture, 0, 17);
    EXPECT_EQ(heard, (std::vector<std::pair<int, DWORD>>{{2, 17}}));
    ChangeElsewhere(Side::Capture, 1, 5);  // another line: not ours
    EXPECT_EQ(heard.size(), 1u);
    second.reset();
    ChangeElsewhere(Side::Capture, 0, 9);
    EXPECT_EQ(heard.size(), 1u) << "destroying the later one leaves none";
    first.reset();
    EXPECT_EQ(CInputVolume::LiveObjects(), 0);
}

TEST_F(MixerTest, EnumerationListsTheRecordingLinesInOrder) {
    std::vector<std::string> names;
    EXPECT_TRUE(CInputVolume::EnumerateInputLines(
        [&](int i, const MixerLineInfo& line, std::uintptr_t v) {
            EXPECT_EQ(v, 7u);
            EXPECT_EQ(i, static_cast<int>(names.size()));
            names.push_back(line.name);
        },
        7, Factory()));
    EXPECT_EQ(names, (std::vector<std::string>{"Line", "Mic", "Mix"}));
    EXPECT_EQ(CInputVolume::Lines().size(), 3u);
    EXPECT_FALSE(CInputVolume::EnumerateInputLines({}, 0, Factory()));
    EXPECT_FALSE(CInputVolume::EnumerateInputLines([](int, const MixerLineInfo&, std::uintptr_t) {},
                                                   0,
                                                   [] { return std::unique_ptr<MixerBackend>(); }));
}

TEST_F(MixerTest, WaveOutLineMutesUnmutesAndReportsChanges) {
    CWaveOutVolume out(Factory());
    ASSERT_TRUE(out.IsLineReady());
    EXPECT_EQ(out.GetHighestLevel(), 255u);
    out.SetLevel(128);
    EXPECT_EQ((state_->volumes[{int(Side::Playback), 1}]), 128);
    EXPECT_TRUE(out.DisableLine());
    EXPECT_FALSE(state_->switches[1]);
    out.EnableLine();
    EXPECT_TRUE(state_->switches[1]);
    DWORD heard = 0;
    out.SetChangeCallback([&](DWORD level, std::uintptr_t) { heard = level; }, 0);
    ChangeElsewhere(Side::Playback, 1, 200);
    EXPECT_EQ(heard, 200u);
}

TEST(MixerAbsent, NoMixerLeavesInertObjects) {
    const MixerFactory none = [] { return std::unique_ptr<MixerBackend>(); };
    CInputVolume in(0, none);
    CWaveOutVolume out(none);
    EXPECT_FALSE(in.IsLineReady());
    EXPECT_FALSE(out.IsLineReady());
    EXPECT_EQ(in.GetLevel(), CMixerLineControl::kNotPresent);
    EXPECT_EQ(out.GetLevel(), CMixerLineControl::kNotPresent);
    EXPECT_FALSE(out.DisableLine());
    out.EnableLine();
    in.EnableLine();
}

TEST(MixerAbsent, ThisMachinesAlsaMixerIsReportedAbsentOrWorks) {
    // There is no sound card here: the real mixer must not be there, or must answer sanely.
    auto m = OpenAlsaMixer("qvtest_no_such_card");
    EXPECT_EQ(m, nullptr);
    CInputVolume in(0);
    CWaveOutVolume out;
    if (!in.IsLineReady()) {
        EXPECT_EQ(in.GetLevel(), CMixerLineControl::kNotPresent);
    }
    if (!out.IsLineReady()) {
        EXPECT_EQ(out.GetLevel(), CMixerLineControl::kNotPresent);
    }
}

}  // namespace
