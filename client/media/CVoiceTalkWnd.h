// A small level meter that also owns a talk: starting one opens the microphone, starts the
// voice sender towards the chosen listeners and tells them (peer command 9); stopping undoes
// all of that. The camera view has two (the speaking meter, which owns the member's talk, and
// the listening meter); the audition dialog two more.
//
// Talk notices, peer command 9 (class 3, kind 4), on the main link:
//   0x01340901  talk start, body u8 the speaker's codec; relay kind 3 to the talk's target
//               when it starts, relay kind 2 to a member who joins later
//   0x01340900  talk stop, no body, relay kind 3 to the target
//
// Threads: start and stop on the interface thread; SetLevel from any thread (the capture and
// socket threads), which only stores the level and queues a repaint.
#pragma once

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <span>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ProtocolHeaders.h"

// What a talk needs of the rest of the program; the frame gives the hub-backed one
// (HubVoiceTalkHost), tests a fake.
class VoiceTalkHost {
  public:
    virtual ~VoiceTalkHost() = default;
    // [Format] VoiceCompressStyle.
    virtual int VoiceCodec() const = 0;
    // A peer command relayed by the server: kind 3 to a group, kind 2 to one member.
    virtual void SendToGroup(DWORD target, COMMAND_WORD word, std::span<const BYTE> body) = 0;
    virtual void SendToMember(DWORD member, COMMAND_WORD word, std::span<const BYTE> body) = 0;
    virtual void OpenGroup(DWORD group, const std::vector<DWORD>& members) = 0;
    virtual void AddGroupMembers(DWORD group, const std::vector<DWORD>& members) = 0;
    virtual void CloseGroup(DWORD group) = 0;
    // Registers the member with the UDP socket and probes him; his public address and port
    // (network order), false when he is not known.
    virtual bool AddPeer(DWORD member, DWORD* ip, UINT* port) = 0;
    virtual void RemovePeer(DWORD member) = 0;
    // The microphone with the program's wave-in callback.
    virtual void OpenMicrophone() = 0;
    virtual void CloseMicrophone() = 0;
    // The voice sender: through the server's UDP endpoint to a relay target, or straight.
    virtual void StartVoiceViaServer(DWORD target, int codec) = 0;
    virtual void StartVoiceDirect(DWORD ip, UINT port, int codec) = 0;
    virtual void StopVoice() = 0;
};

class CVoiceTalkWnd : public QWidget {
  public:
    static constexpr COMMAND_WORD kTalkStartWord = 0x01340901;
    static constexpr COMMAND_WORD kTalkStopWord = 0x01340900;
    static constexpr DWORD kTargetWholeClass = 0xFFFFFFFD;
    static constexpr DWORD kTalkGroup = 1;
    static constexpr int kModeGroup = 2;
    static constexpr int kModePeer = 0;
    static constexpr int kDecayMs = 3000;
    static constexpr COLORREF kDefaultColour = 0x0000FF00;

    explicit CVoiceTalkWnd(VoiceTalkHost* host = nullptr, QWidget* parent = nullptr);
    ~CVoiceTalkWnd() override;

    void SetHost(VoiceTalkHost* host) { host_ = host; }
    void SetMeterColour(COLORREF colour);
    COLORREF MeterColour() const { return colour_; }
    void SetHorizontal(bool horizontal);

    // Whole class, or talk group 1 opened with the members.
    void StartGroupTalk(const std::vector<DWORD>& members, BOOL wholeClass);
    void StartPeerTalk(DWORD member);
    // A member who (re)joins during a talk: served when the talk is to the whole class, or when
    // he is in the group's list.
    void AddTalkMember(DWORD member);
    void StopTalk();
    // The listening meter: marked talking without starting anything, and cleared.
    void SetActive();
    void ResetLevel();
    // Any thread: stores the level and queues a repaint.
    void SetLevel(short level);

    bool IsTalking() const { return talking_; }
    bool OwnsTalk() const { return ownTalk_; }
    int Mode() const { return mode_; }
    DWORD Target() const { return target_; }
    short Level() const { return level_.load(); }
    // Height (vertical) or width (horizontal) of the bar for a level in an extent.
    static int BarExtent(short level, int extent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void OnDecayTick();
    void RequestRepaint();

    VoiceTalkHost* host_;
    COLORREF colour_ = kDefaultColour;
    bool horizontal_ = false;
    std::atomic<short> level_{0};
    std::atomic<bool> levelArrived_{false};
    std::atomic<bool> repaintQueued_{false};
    QTimer decay_;
    bool talking_ = false;
    bool ownTalk_ = false;
    int mode_ = kModeGroup;
    DWORD target_ = kTargetWholeClass;
    std::vector<DWORD> members_;
    DWORD peer_ = 0;
};
