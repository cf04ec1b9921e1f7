// One streaming sound output: a looping buffer into which the caller writes PCM at its own
// write position while the mixing output (CSoundMixOutput) plays it from the play cursor. The
// voice window owns one per heard speaker; the output mixes all playing ones into the device.
//
// Unlike a hardware ring, what has been played is cleared behind the cursor, and the amount
// queued is counted, not derived from two positions: a full buffer and an empty one are never
// confused, a block is never written over sound not yet played, and when the output runs dry
// the write position moves on with the cursor, so a late block plays next instead of a whole
// loop later. Likewise silence topped up while a speaker's block was late is given back
// when the block comes (down to the lead), so late blocks never add up to a growing delay.
//
// All operations lock the stream; the output pulls under the same lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/BaseTypes.h"

class CSoundMixOutput;

// The 18-byte PCM format description of the Windows wave functions, as the voice path uses it.
struct WaveFormatEx {
    WORD formatTag = 1;  // PCM
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    DWORD avgBytesPerSec = 0;
    WORD blockAlign = 0;
    WORD bitsPerSample = 0;
    WORD extraSize = 0;
    bool operator==(const WaveFormatEx&) const = default;
};

class CSoundStreamWnd {
  public:
    static constexpr int kBlockBytes = 480;
    static constexpr int kDefaultBufferBlocks = 40;  // [Format] VocPlayBuf
    static constexpr int kQueueLimitInitial = 1440;
    static constexpr int kQueueLimit = 61440;
    static constexpr int kLeadBytes = 1040;  // 65 ms at 16000 bytes a second
    static constexpr int kStateStopped = 0;
    static constexpr int kStatePlaying = 2;

    explicit CSoundStreamWnd(int bufferBlocks = kDefaultBufferBlocks);
    virtual ~CSoundStreamWnd();
    CSoundStreamWnd(const CSoundStreamWnd&) = delete;
    CSoundStreamWnd& operator=(const CSoundStreamWnd&) = delete;

    // [Format] VocPlayBuf for the next Create (1 .. 512 blocks).
    void SetBufferBlocks(int blocks);
    // Silence queued ahead of the cursor by Rewind (kLeadBytes unless set; even, >= 0).
    void SetLeadBytes(int bytes);

    // Makes the buffer on the output device in the format of the capability value; stopped,
    // silent, write position at the lead. FALSE without a device or for an unknown value.
    virtual BOOL Create(DWORD formatValue, CSoundMixOutput* device);
    virtual BOOL Play();
    // Only while playing and len > 0: bytes written, 0 when refused (over the queue limit, or
    // the block would overwrite sound not yet played). Silence written since the last block
    // (WriteSilence, a feeder's top-up while the block was late) is dropped from the end of the
    // queue down to the lead, so the block follows no more than the lead of queued sound.
    virtual int PutBlock(const BYTE* data, int len);
    virtual BOOL Stop();
    virtual void Reset();
    virtual void Close();
    // The device format is fixed by the output; these keep the format asked for.
    virtual BOOL SetPrimaryFormat(const WaveFormatEx* format);
    virtual BOOL GetPrimaryFormat(WaveFormatEx* format);
    virtual BOOL SetFormat(const WaveFormatEx* format);
    virtual BOOL GetFormat(WaveFormatEx* format);
    virtual int GetBufferSize();
    virtual int GetFreeSpace();
    virtual int GetQueuedBytes();
    virtual BOOL IsSilent();
    virtual BOOL FillSilence();
    // Silence at the write position, without the playing test and the queue limit (never more
    // than the room left).
    virtual BOOL WriteSilence(int len);
    // value 0 is full volume, value = range is -100 dB.
    virtual void SetVolume(int value, int range);
    virtual void SetPan(int pan);
    // Centre half of the range: centred; beyond it: hard left or right.
    virtual void SetBalance(int position, int range);

    BOOL Rewind();
    static BOOL WaveFormatFromFlag(DWORD value, WaveFormatEx* format);

    int State() const;
    bool IsPlaying() const;
    // Playing with sound queued (a playing stream that ran dry plays only silence).
    bool HasSound() const;
    int Pan() const;
    // Attenuation in hundredths of a decibel (0 .. -10000).
    int Volume() const;
    int WritePosition() const;
    int PlayPosition() const;
    const WaveFormatEx& Format() const { return format_; }

    // The output plays len bytes from the play cursor into out (silence when not playing);
    // returns TRUE when the stream was playing. The played bytes are cleared.
    BOOL Pull(BYTE* out, int len);

  private:
    void CloseLocked();
    void FillSilenceLocked();
    void RewindLocked();
    void WriteLocked(const BYTE* data, int len);
    BYTE SilenceByte() const;

    mutable std::mutex lock_;
    CSoundMixOutput* device_ = nullptr;
    std::vector<BYTE> buffer_;
    WaveFormatEx format_;
    DWORD formatValue_ = 0;
    int bufferBlocks_;
    int size_ = 0;
    int write_ = 0;
    int play_ = 0;
    int queued_ = 0;
    // Silence written by WriteSilence at the end of the queue since the last block.
    int filler_ = 0;
    int leadBytes_ = kLeadBytes;
    int state_ = kStateStopped;
    int queueLimit_ = kQueueLimitInitial;
    int volume_ = 0;
    int pan_ = 0;
};
