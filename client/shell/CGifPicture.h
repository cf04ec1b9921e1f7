// A GIF picture (GIF87a and GIF89a): its frames decoded once into packed bitmaps, drawn
// stretched into a rectangle (optionally without the frame's transparent colour), and played
// as an animation on a timer of the GUI thread.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "base/BaseTypes.h"
#include "shell/CDIB.h"

class CPalette;
class QObject;
class QPainter;
class QTimer;

struct GIF_FRAME {
    std::unique_ptr<CDIB> dib;  // the frame's picture; null when the frame has none
    WORD width = 0;
    WORD height = 0;
    WORD left = 0;
    WORD top = 0;
    WORD stride = 0;
    WORD used = 1;
};

class CGifPicture {
  public:
    static constexpr int kMaxFrames = 128;
    static constexpr int kMaxCodeBits = 12;
    static constexpr int kTableSize = 1 << kMaxCodeBits;
    static constexpr int kGraphicControlBytes = 6;
    // A frame delay counts in units of 8 ms; out-of-range results become the default.
    static constexpr int kDelayUnitMs = 8;
    static constexpr int kDefaultDelayMs = 100;
    static constexpr int kMinDelayMs = 10;  // a delay of this or less takes the default
    static constexpr int kMaxDelayMs = 2000;
    // Bounds on what a file can make us allocate.
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    static constexpr qint64 kDefaultMaxFramePixels = 4096LL * 4096;
    static constexpr qint64 kDefaultMaxTotalPixels = 64LL * 1024 * 1024;

    CGifPicture();
    ~CGifPicture();
    CGifPicture(const CGifPicture&) = delete;
    CGifPicture& operator=(const CGifPicture&) = delete;

    // Clears the picture and reads the file; with a palette given, the first frame's colours
    // become its entries. FALSE when the file cannot be read, is not a GIF87a or GIF89a file,
    // or is too large.
    BOOL Load(const QString& path, CPalette* palette = nullptr);
    BOOL LoadFromMemory(const BYTE* data, qint64 size, CPalette* palette = nullptr);
    void Clear();
    WORD GetWidth() const { return screenWidth_; }
    WORD GetHeight() const { return screenHeight_; }

    // Draws the first frame; transparently when asked and the frame has a transparent colour.
    void Draw(QPainter* dc, QRect destination, QRect source, BOOL transparent);
    // destination stands for the whole logical screen; the frame goes to its own offset,
    // scaled by destination size / screen size.
    void DrawFrame(QPainter* dc, int frame, QRect destination, QRect source, BOOL transparent);
    BOOL DrawFrameTransparent(QPainter* dc, int frame, QRect destination, QRect source);

    // One animation step: composes the current frame into destination's size, copies it to
    // destination on dc, moves on to the next frame and returns the current frame's delay.
    int DrawNextFrame(QPainter* dc, QRect destination, QRect source, BOOL transparent);

    // Plays the frames into destination: every step composes the next frame and asks target
    // (a widget, through its update slot) to repaint; the target's paint handler shows the
    // step with PaintAnimation. Nothing without frames or while an animation runs.
    void StartAnimation(QObject* target, QRect destination);
    void StopAnimation();
    bool IsAnimating() const { return running_; }
    // Draws the last composed animation step at the animation rectangle.
    void PaintAnimation(QPainter* dc) const;
    const QImage& AnimationImage() const { return animationImage_; }
    QRect AnimationRect() const { return animationRect_; }

    int GetFrameCount() const { return frameCount_; }
    const GIF_FRAME* GetFrame(int index) const;
    int GetCurrentFrame() const { return currentFrame_; }
    // The graphic control record stored for a frame (zero when there was none).
    const std::array<BYTE, kGraphicControlBytes>& GetGraphicControl(int index) const;
    bool HasTransparentColour(int index) const;
    int DisposalMethod(int index) const;
    // Delay after a frame in milliseconds, as the animation uses it.
    int FrameDelayMs(int index) const;

    // Lowers the allocation bounds (the fuzzer uses small ones).
    static void SetDecodeLimits(qint64 maxFramePixels, qint64 maxTotalPixels);

  private:
    class Reader;
    struct Decoder;

    void DecodeFrame(Reader& in, Decoder& d);
    void DecodeLzw(Reader& in, Decoder& d);
    void PutPixel(Decoder& d, BYTE index);
    std::unique_ptr<CDIB> BuildFrame(const Decoder& d, const BYTE* colours, int colourBits);
    QRect PlaceFrame(const GIF_FRAME& frame, const QRect& destination, QRect source) const;
    QRect NormalDestination(const GIF_FRAME& frame, QRect destination) const;
    COLORREF KeyColour(int index) const;
    void AnimationStep();

    bool running_ = false;
    std::unique_ptr<QTimer> timer_;
    QPointer<QObject> animationTarget_;
    QRect animationRect_;
    QImage animationImage_;
    // The animation's frames as composed for animationRect_'s size, made on the first loop and
    // shown again after (each step is then only a repaint of the rectangle).
    std::vector<QImage> composed_;
    QSize composedSize_;
    std::array<std::unique_ptr<GIF_FRAME>, kMaxFrames> frames_;
    int frameCount_ = 0;
    int currentFrame_ = 0;
    QImage background_;  // restore-to-background picture; nothing fills it
    BYTE header_[6] = {};
    WORD screenWidth_ = 0;
    WORD screenHeight_ = 0;
    BYTE screenFlags_ = 0;
    std::array<std::array<BYTE, kGraphicControlBytes>, kMaxFrames> graphicControls_{};
    qint64 decodedPixels_ = 0;
};
