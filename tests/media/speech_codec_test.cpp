// The speech codecs through their adapter: every block gives its codec's size and decodes back
// to a block that sounds like the input.
#include <gtest/gtest.h>

#include <vector>

#include "media/CVoiceEncoderSet.h"
#include "media/SpeechCodec.h"
#include "media/VoiceFormat.h"
#include "voice_fixture.h"

namespace {

using voicetest::BlockBytes;

struct CodecCase {
    int codec;
    double minCorrelation;
};

class SpeechCodecRoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(SpeechCodecRoundTrip, EncodeThenDecodeKeepsSizesAndSignal) {
    const int codec = GetParam().codec;
    auto enc = MakeSpeechEncoder(codec);
    auto dec = MakeSpeechDecoder(codec);
    ASSERT_TRUE(enc && dec);
    constexpr int kBlocks = 40;
    // A vowel-like mix of two tones.
    auto a = voicetest::Sine(kBlocks * 240, 310, 6000);
    const auto b = voicetest::Sine(kBlocks * 240, 820, 3000);
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<std::int16_t>(a[i] + b[i]);
    std::vector<std::int16_t> out;
    for (int i = 0; i < kBlocks; ++i) {
        const auto pcm = BlockBytes(a, i);
        BYTE coded[480];
        ASSERT_EQ(enc->Encode(pcm.data(), coded), voice::CodecBlockSize(codec)) << "block " << i;
        BYTE back[480];
        ASSERT_EQ(dec->Decode(coded, voice::CodecBlockSize(codec), back), 480) << "block " << i;
        const auto s = voicetest::Samples(back);
        out.insert(out.end(), s.begin(), s.end());
    }
    // The coders settle in the first blocks; compare the rest, allowing for their delay.
    const std::vector<std::int16_t> in(a.begin() + 10 * 240, a.end() - 240);
    const std::vector<std::int16_t> got(out.begin() + 10 * 240, out.end());
    EXPECT_GT(voicetest::BestCorrelation(in, got, 240), GetParam().minCorrelation);
    const double ratio = voicetest::Rms(got) / voicetest::Rms(in);
    EXPECT_GT(ratio, 0.5);
    EXPECT_LT(ratio, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Codecs, SpeechCodecRoundTrip,
                         ::testing::Values(CodecCase{0, 0.6}, CodecCase{1, 0.85}, CodecCase{2, 0.9},
                                           CodecCase{3, 0.95}));

TEST(SpeechCodec, DecodersRefuseBlocksOfTheWrongSize) {
    for (int codec = 0; codec < 4; ++codec) {
        auto dec = MakeSpeechDecoder(codec);
        ASSERT_TRUE(dec);
        std::vector<BYTE> block(static_cast<std::size_t>(voice::CodecBlockSize(codec)) + 1, 0x5A);
        BYTE pcm[480];
        EXPECT_EQ(dec->Decode(block.data(), static_cast<int>(block.size()), pcm), 0) << codec;
        EXPECT_EQ(dec->Decode(block.data(), voice::CodecBlockSize(codec) - 1, pcm), 0) << codec;
    }
}

TEST(SpeechCodec, NoCoderForPcmOrUnknownNumbers) {
    for (int codec : {4, 5, -1, 255}) {
        EXPECT_EQ(MakeSpeechEncoder(codec), nullptr);
        EXPECT_EQ(MakeSpeechDecoder(codec), nullptr);
    }
}

TEST(VoiceEncoderSet, EncodesByCodecNumber) {
    CVoiceEncoderSet set;
    const auto pcm = BlockBytes(voicetest::Sine(240, 440, 5000), 0);
    BYTE out[480];
    for (int codec = 0; codec < 4; ++codec)
        EXPECT_EQ(set.Encode(codec, pcm.data(), 480, out), voice::CodecBlockSize(codec));
    EXPECT_EQ(set.Encode(4, pcm.data(), 480, out), 480);
    EXPECT_EQ(std::vector<BYTE>(out, out + 480), pcm);
    EXPECT_EQ(set.Encode(5, pcm.data(), 480, out), 0);
    EXPECT_EQ(set.Encode(0, pcm.data(), 479, out), 0);
    EXPECT_EQ(set.Encode(4, pcm.data(), 481, out), 0);
}

}  // namespace
