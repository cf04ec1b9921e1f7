// Test media made here with libavformat: an MPEG-1 program stream (a colour-bar picture with
// the frame number as a row of black and white blocks, and a 1 kHz MP2 tone), an MP3 tone
// and a Video CD track (the program stream in 2324-byte packs, each in a 2352-byte sector of
// a RIFF CDXA file).
#pragma once

#include <QColor>
#include <QImage>
#include <filesystem>
#include <string>

namespace mediatest {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 240;
inline constexpr int kFps = 25;
inline constexpr int kToneHz = 1000;
inline constexpr int kSampleRate = 44100;
inline constexpr int kFrameBits = 16;

// The picture of frame n: four colour bars under a band of kFrameBits blocks (white = 1).
QImage PatternFrame(int n);
// The bar colours, left to right.
QColor BarColour(int bar);
// Whether picture (any size) shows the bars, each within tolerance per channel.
bool ShowsBars(const QImage& picture, int tolerance = 48);
// The frame number read from the block band; -1 when it is not there.
int FrameNumberOf(const QImage& picture);

// seconds of MPEG-1 video at bitrate (bit/s) with a stereo tone. muxer "mpeg" or "vcd".
bool WriteMpeg(const std::filesystem::path& path, double seconds, int bitrate = 1'150'000,
               const char* muxer = "mpeg");
bool WriteMp3(const std::filesystem::path& path, double seconds);
// The program stream packed for Video CD, wrapped in sectors; dataStart receives the file
// offset of the first pack.
bool WriteVcdDat(const std::filesystem::path& path, double seconds, long* dataStart = nullptr);
// The strength of a toneHz tone in 16-bit samples (Goertzel, relative to the signal's power:
// near 1 for a pure tone).
double ToneShare(const short* samples, long count, int channels, int rate, int toneHz);

}  // namespace mediatest
