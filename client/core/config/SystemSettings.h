// The values the system setting sheet edits, as one copy taken from the application data
// object when the sheet opens and put back only when the user confirms it: a cancelled sheet
// changes nothing, whatever its pages showed.
#pragma once

#include <array>
#include <string>

#include "base/BaseTypes.h"
#include "config/CSysParam.h"

struct SystemSettings {
    // Compress
    int videoCompressionStyle = 0;
    SizeValue videoSize;
    int videoBandWidth = 0;  // kbit/s
    int videoQuality = 0;
    int videoFPS = 0;
    int keyFrameNum = 0;
    int imageCompressionStyle = 0;
    int scrBandWidth = 0;  // kbit/s
    int imageQuality = 0;
    int imageFPS = 0;
    BOOL sendScrBlockByBlock = 0;
    BOOL fastCapScr = 0;
    int voiceCompressStyle = 0;
    int vocPlayTempPack = 0;
    int compressBufSize = 0;
    int decompressBufSize = 0;
    int rcvBufSize = 0;
    int printRate = 0;
    int voiceTalkStyle = 0;
    BOOL videoConfig = 0;  // read only: a bandwidth choice fills in its video values
    // Multimedia device
    int videoDriver = 0;
    int wavePlayDevice = 0;
    int waveRecordDevice = 0;
    // Classroom setting
    BOOL pasteBmpLimit = 0;
    PasteSize pasteBmp;
    BOOL pasteBmpScale = 0;
    BOOL screenNoVideo = 0;
    int tVoiceStopS = 0;
    DWORD wbColor = 0;
    BOOL autoHideTools = 0;
    int kickoutScore = 0;
    int kickoutTime = 0;
    int fileSendSpeed = 0;  // bytes per second
    BOOL distributeByMulti = 0;
    BOOL showInfo = 0;
    BOOL playLoop = 0;
    BOOL showVolumn = 0;
    BOOL floatOtherVideo = 0;
    int monitorIndex = 0;
    int autoRoundMonTime = 0;
    int serverBandwidth = 0;  // shown only
    // Sound
    std::array<EVENT_SOUND, kEventSoundCount> sounds{};
    // Assistant manager
    BOOL autoAuthorizeCastVideo = 0;
    BOOL autoAuthorizeCastVoice = 0;
    BOOL autoAuthorizeCastScr = 0;
    BOOL autoAuthorizeRunCourse = 0;
    BOOL autoAuthorizeControlStu = 0;

    static SystemSettings From(const CSysParam& p);
    void ApplyTo(CSysParam& p) const;
};
