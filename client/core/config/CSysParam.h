// The application data object: every setting of the client with its default, and the run-time
// state the subsystems share (own, teacher's and assistant's member records, the classroom,
// server addresses, class modes). The program makes one at start-up (SysParam(), read only
// there) and hands it to the hub, the handlers and the windows; tests put in their own.
//
// Settings come from the client configuration file (KvClt.dat in the per-user settings
// folder, see ClientConfig.h) and go back there on SaveConfig. Texts are UTF-8; a text kept in
// a fixed-size buffer by the file's readers is cut to that size at a character boundary.
//
// The user-interface thread owns the object. Socket threads never read it: what they need of
// the session (my id and role, the server's addresses, LAN relay) is the hub's locked copy
// (HubSession); the member list has its own lock and m_bRelayActive is atomic
// (g_bNetStopped belongs to the hub).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "config/LoginHistory.h"
#include "config/NetSpeedPreset.h"
#include "config/SkinLayout.h"
#include "config/UserProfile.h"
#include "protocol/CClassList.h"
#include "protocol/CUserList.h"
#include "protocol/ClassroomRecord.h"
#include "protocol/MediaSettings.h"
#include "protocol/UserRecord.h"

class CCoverDlg;

// A width and height in pixels.
struct SizeValue {
    int cx = 0;
    int cy = 0;
    bool operator==(const SizeValue&) const = default;
};

// One event sound: the full path of its wave file and whether it is played.
struct EVENT_SOUND {
    std::string path;
    BOOL play = 0;
};

// The event sounds, in the order of m_Sounds.
enum EventSound : UINT {
    kSoundHandUp = 0,
    kSoundStartVoiceCast = 1,
    kSoundAskForTalk = 2,
    kSoundRequest = 3,
    kSoundStartClass = 4,
    kSoundMessage = 5,
};
inline constexpr std::size_t kEventSoundCount = 6;

// Assistant powers (m_dwPowers).
inline constexpr DWORD kPowerVideo = 1;
inline constexpr DWORD kPowerVoice = 2;
inline constexpr DWORD kPowerScreenCast = 4;
inline constexpr DWORD kPowerCourseware = 8;
inline constexpr DWORD kPowerStudentControl = 16;

// Buffer sizes of the texts that the configuration keeps in fixed-size fields.
inline constexpr std::size_t kMaxPathSize = 260;
inline constexpr std::size_t kHostFieldSize = 32;
inline constexpr std::size_t kSkinNameSize = 128;
inline constexpr std::size_t kTitleSize = 256;
inline constexpr std::size_t kAddressTextSize = 128;
inline constexpr std::size_t kCourseUrlSize = 256;
inline constexpr std::size_t kVersionTextSize = 128;

// The per-user profile (class parameters, auto-authorisation, course list, remote commands)
// and the login history are parts of the object; their files are read and written by the
// bases' own functions.
class CSysParam : public UserProfile, public LoginHistory {
  public:
    // Plays a wave file once or, with repeat, again at each end; an empty path stops what
    // plays. Installed by the media subsystem once its player exists; until then event sounds
    // are only resolved.
    using SoundPlayer = std::function<void(const std::string& path, bool repeat)>;

    // Fills the defaults only; the program calls LoadConfig and InitSpeedPresets at start-up
    // (Initialise does both).
    CSysParam();
    ~CSysParam();
    CSysParam(const CSysParam&) = delete;
    CSysParam& operator=(const CSysParam&) = delete;

    // LoadConfig, then InitSpeedPresets.
    void Initialise();

    // Reads KvClt.dat (seeded from the program's default copy when the user has none), the
    // skin list and the event sounds. Never fails: what is missing keeps its default.
    void LoadConfig();
    // Writes the keys that are kept back to KvClt.dat. A file that cannot be written is left
    // as it was.
    void SaveConfig();
    // Fills the seven network-speed presets.
    void InitSpeedPresets();
    // Copies preset 0..6 into the media fields; other numbers are ignored (false).
    bool SetVideoParams(int preset);
    // Stores the remote media settings, brought into the settings pages' ranges first.
    void ReadMediaParams(const MEDIA_SETTINGS& record);
    // The same from a message body; false (nothing stored) when it is too short.
    bool ReadMediaParams(const BYTE* data, std::size_t len);
    // The current media fields as a record, e.g. to send them to a student.
    MEDIA_SETTINGS CurrentMediaSettings() const;

    // name unchanged when it is empty or already absolute ("/…", or a "C:" style name from
    // another system); otherwise, backslashes read as "/" and a trailing separator removed,
    // the program folder followed by the name.
    std::string MakeFullPath(const std::string& name) const;
    // True when I am the teacher or the assistant.
    BOOL IsTeacherSide() const;
    // The in-charge bit of my flags: kUserFlagInCharge (0x1000) or 0.
    int IsInCharge() const;
    // True when a teacher or an assistant is known (non-zero member id).
    BOOL HasTeacherOrAssistant() const;
    // Plays event sound 0..5 when its play flag is set and its file exists. Returns whether
    // it was played, or, while no sound player is installed, whether it would have been.
    // Sounds never overlap: one lock serialises them.
    bool PlayEventSound(UINT sound, BOOL repeat);
    void SetSoundPlayer(SoundPlayer player);
    // Ends a repeating event sound (a talk request answered or withdrawn).
    void StopEventSound();

    // The stored proxy password could not be protected (no secret store), so it was not
    // written. Set by SaveConfig; the callback, when set, runs once per run the first time.
    bool ProxyPasswordNotRemembered() const { return m_bProxyPasswordNotRemembered; }
    void SetPasswordNotRememberedCallback(std::function<void()> callback);
    // A password (proxy or login history) could not be protected: the callback, once a run.
    void TellPasswordNotRemembered() const;
    // The configuration file held the proxy password in clear (an older file): it should be
    // written again at once, so that the clear copy does not stay on disk.
    bool PlainPasswordRead() const { return m_bPlainPasswordRead; }

    // Screen width used to choose the skin description file; taken from the primary screen
    // when not set (a test or a caller without screens sets it).
    void SetScreenWidthForSkin(int width) { m_nScreenWidthForSkin = width; }

    // Loads the current skin's layout and pictures (see SkinLayout::Load) unless they are
    // loaded already; teacherSide (IsTeacherSide) chooses [Teacher] or [Student]. TRUE when
    // the skin is loaded completely.
    BOOL LoadSkinLayout(BOOL teacherSide);
    // Makes name the current skin and loads it afresh.
    BOOL LoadSkin(BOOL teacherSide, const std::string& name);

    // ---- fields, in the order the program has always kept them ----
    BOOL m_bFollowUI = 0;
    int m_nStartUI = 0;
    int m_nVideoLayout = -1;
    std::string m_strStartPage;
    COLORREF m_crSeatSelColor = 0;
    BOOL m_bQuorvin = 1;
    BOOL m_bVideoConfig = 0;
    int m_nPrintRate = 1;
    BOOL m_bVideoTooltip = 0;
    BOOL m_bHostStarted = 0;
    std::uintptr_t m_hHostWnd = 0;  // host program's window, from the command line
    UINT m_nHostMsg = 0;
    int m_nAutoRoundMonTime = 0;
    std::string m_szHostField;  // at most kHostFieldSize − 1 bytes
    BOOL m_bReconnecting = 0;
    // The teacher's kick-out is being told and the frame closes: the server's own kick
    // notice adds no second box.
    BOOL m_bKickedOut = 0;
    std::string m_szProgramDir;  // program data folder, always ending in "/"
    std::string m_szSkinIni;
    std::string m_szCurSkin;
    std::string m_szTitle;
    BOOL m_bMixByHardwave = 0;
    int m_nMaxVocChannel = 8;
    int m_nMaxVidChannel = 8;
    BOOL m_bPlayLoop = 0;
    BOOL m_bShowVolumn = 0;
    CClassList m_ClassList;
    CUserList m_UserList;
    USER_RECORD m_Me;
    USER_RECORD m_Teacher;
    USER_RECORD m_Assistant;
    CLASSROOM_RECORD m_Classroom;
    std::string m_strServer;
    DWORD m_dwServerIP = 0;  // network byte order
    DWORD m_dwMyIP = 0;      // network byte order
    std::string m_szMulticastBindIP = "0.0.0.0";
    int m_nAssisSearchPort = 0;
    std::string m_szAssistTarget;
    std::string m_szCourseURL;
    int m_nNetSendSpeed = 0;
    int m_nServerBandwidth = 0;
    int m_nScrBandWidth = 0;
    int m_nVideoBandWidth = 0;
    int m_nAudioBandWidth = 0;
    int m_nFileSendSpeed = 0;  // bytes per second
    int m_nUploadLimitMB = 20;
    int m_nServerListenPort = 0;
    int m_nServerUdpPort = 0;
    int m_nServerCastPort = 0;
    int m_nPollingLink = 0;  // ms
    DWORD m_dwLastHeartbeat = 0;
    int m_nListenPort = 0;
    BOOL m_bDistributeByMulti = 0;
    std::string m_strProxyServerIP;
    int m_nProxyServerPort = 0;
    std::string m_strProxyUser;
    std::string m_strProxyPassword;  // in clear in memory only; never logged
    int m_nReelcastPackSize = 0;
    int m_nReelcastSendSpeed = 0;
    DWORD m_dwMulticastIP = 0;
    int m_nMulticastPort = 0;
    BOOL m_bRelayMultiData = 0;
    std::atomic<BOOL> m_bRelayActive{0};
    int m_nVoiceCompressStyle = 0;
    int m_nWaveFormat = 0x10000000;
    BOOL m_bDSV = 0;
    int m_nVoiceTalkStyle = 0;
    int m_nWavePlayDevice = 0;
    int m_nWaveRecordDevice = 0;
    int m_nVocPlayTempPack = 0;
    int m_nVocPack = 0;
    int m_nScreenCastStyle = 0;
    int m_nImageCompressionStyle = 0;
    int m_nImageFormat = 0;
    int m_nImageQuality = 0;
    int m_nImageFPS = 0;
    BOOL m_bCastWhileShow = 0;
    BOOL m_bSendScrBlockByBlock = 1;
    BOOL m_bFastCapScr = 0;
    int m_nShareUser = -1;
    int m_nTutorUser = -1;
    SizeValue m_szVideo;
    int m_nVideoCompressionStyle = 0;
    int m_nVideoQuality = 0;
    int m_nVideoFPS = 0;
    int m_nVideoDriver = 0;
    int m_nFrameBeforeShow = 0;
    BOOL m_bSendMpg4Head = 0;
    int m_nKeyFrameNum = 0;
    std::string m_strHomePage;
    DWORD m_dwEnterTime = 0;
    BOOL m_bAdminMode = 0;
    BOOL m_bSpeakMode = 1;
    BOOL m_bEnableSeat = 0;
    BOOL m_bSkinLoaded = 0;
    SizeValue m_szMain;
    // The skin's pictures and styles (SkinLayout); a pane's rectangle is its hot picture's size.
    RectValue m_rcTop;
    RectValue m_rcBottom;
    RectValue m_rcList;
    QImage m_bmTopHot, m_bmTopCold, m_bmTopDisabled;
    QImage m_bmBottomHot, m_bmBottomCold, m_bmBottomDisabled;
    QImage m_bmListHot, m_bmListCold, m_bmListDisabled;
    COLORREF m_crSplit = 0;
    QImage m_bmVideoBarBack;
    int m_nVideoBarBack5 = 0;
    int m_nVideoBarBack6 = 0;
    RectValue m_rcVideoBarVolume;
    RectValue m_rcVideoBarBack;
    COLORREF m_crVideoBarFont = 0;
    int m_nVideoBarFontSize = 0;
    BOOL m_bDockSeatLeft = 0;
    QImage m_bmToolHot, m_bmToolCold, m_bmToolDisabled;
    int m_nToolStretchLeft = 0;
    int m_nToolStretchRight = 0;
    std::vector<std::string> m_SkinNames;
    COLORREF m_crMeterColor1 = 0xC864;
    COLORREF m_crMeterColor2 = 0xFF00;
    int m_nMonitorIndex = 0;
    CCoverDlg* m_pCoverDlg = nullptr;  // not owned; set by the main frame
    BOOL m_bAutoHideTools = 0;
    std::string m_szReceiveDir;  // no trailing separator
    int m_nDelayTime = 0;
    int m_nRcvBufSize = 0;
    int m_nDecompressBufSize = 0;
    int m_nCompressBufSize = 0;
    int m_nVocPlayBuf = 0;
    BOOL m_bFloatOtherVideo = 1;
    std::string m_strCmdLine;
    int m_nEnterClassroom = -1;
    BOOL m_bShowInfo = 1;
    std::string m_strNotice;
    BOOL m_bShowWebFirst = 0;
    int m_nVersionID = 0;
    std::string m_szVersionStr;
    BOOL m_bHaveRenewix = 0;
    DWORD m_dwPowers = 0;
    NetSpeedPresets m_Presets{};
    std::array<EVENT_SOUND, kEventSoundCount> m_Sounds{};
    BOOL m_bRunAsOnePC = 0;
    BOOL m_bCanRunAsOnePC = 0;
    // The language file chosen by [Option] CurLanguage, for the translation functions.
    std::string m_szLanguageFile;

  protected:
    void PasswordNotProtected() const override;

  private:
    friend class ClientConfig;
    friend class SkinLayout;

    int ScreenWidthForSkin() const;

    SoundPlayer m_soundPlayer;
    std::mutex m_soundLock;  // serialises event sounds
    int m_nScreenWidthForSkin = 0;
    bool m_bProxyPasswordNotRemembered = false;
    mutable bool m_bPasswordNoticeGiven = false;
    std::function<void()> m_onPasswordNotRemembered;
    // The proxy password as stored, when it could not be read back (the key is gone or the
    // store unreachable): written back unchanged unless the password was changed meanwhile.
    std::string m_strProxyPasswordUnread;
    bool m_bPlainPasswordRead = false;
};

// The program's application data object, made (with defaults only) on first use.
CSysParam& SysParam();
// Replaces the program's object (tests); nullptr makes a fresh one on next use.
void ResetSysParamForTesting(std::unique_ptr<CSysParam> replacement = nullptr);
