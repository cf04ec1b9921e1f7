// The frame's share of the courseware and of lesson recording: the courseware browser in the
// main view and the course tree in the seat pane, the browser's commands and page changes
// (peer command 6), the record-course command with its recording dialog, and the playback of
// a course recording to the class with its play, pause and stop commands.
//
// Everything here runs on the interface thread except OnReplayedCommand for video and voice
// records, which the player calls on its playback thread (the dispatcher's handlers of those
// commands expect a non-interface thread anyway).
#pragma once

#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "app/FramePart.h"
#include "base/BaseTypes.h"
#include "courseware/BrowserControl.h"
#include "courseware/CCourseDlg.h"
#include "courseware/LazyBrowser.h"
#include "recording/CCoursePlayer.h"
#include "recording/CCourseRecorder.h"
#include "recording/CRecordingDlg.h"
#include "recording/CourseReplaySink.h"

class CMainFrame;
class CKvExplorer;
class CCourseTreeCtrl;
class QTimer;
struct ExplorerState;
struct PeerCommand;

class FrameCoursePart : public FramePart, public CourseReplaySink {
  public:
    // Commands taken here.
    static constexpr int kCmdWhiteboardPage = 32776;
    static constexpr int kCmdCoursewarePage = 32777;
    static constexpr int kCmdBrowserForward = 32780;
    static constexpr int kCmdBrowserBack = 32783;
    static constexpr int kCmdBrowserRefresh = 32784;
    static constexpr int kCmdBrowserHome = 32785;
    static constexpr int kCmdBrowserStop = 32786;
    static constexpr int kCmdBrowserGo = 32787;
    static constexpr int kCmdRecordCourse = 32790;
    static constexpr int kCmdScreenPage = 32792;
    static constexpr int kCmdPlaybackPlay = 32811;
    static constexpr int kCmdPlaybackStop = 32812;
    static constexpr int kCmdPlaybackPause = 32815;
    // The page codes of ShowMainPage that follow a command (not a plain 10).
    static constexpr DWORD kShowWhiteboard = 0x10011;
    static constexpr DWORD kShowCourseware = 0x10010;
    // Recording allowed (member flag).
    static constexpr DWORD kFlagRecordAllowed = 0x400;

    // browser: the courseware pane's browser; null makes the WebEngine one (tests give a
    // scripted one).
    explicit FrameCoursePart(CMainFrame& frame, std::unique_ptr<BrowserControl> browser = nullptr);
    ~FrameCoursePart() override;

    void OnCreate() override;
    bool OnCommand(int id) override;
    void OnServerEvent(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // ---- the frame's operations ----
    // Starts or stops a recording (command 32790).
    void OnRecordCourse();
    // The recording stopped because its file could not be written: releases the record
    // button, removes the recording dialog and tells the user.
    void OnRecordingFailed();
    // Plays a course recording to the class; a file that cannot be opened changes nothing.
    void PlayCourseFile(const std::string& path);
    // 0 when no file was playing, non-zero after stopping it (command 32812).
    int OnStopPlayback();
    void OnPlaybackPlay();
    void OnPlaybackPause();
    // Peer command 6 on the interface thread.
    void OnPageSync(const PeerCommand& command);

    // ---- CourseReplaySink ----
    void OnReplayedCommand(const ReplayedCommand& command) override;
    void OnWebPage(const ReplayedCommand& command) override;
    void OnPlaybackEnd() override;
    // The voice window's pacing through the frame (the playback thread asks).
    int VoiceQueuedBytes() override;
    void ResetVoiceChannels() override;

    // ---- what tests look at ----
    CKvExplorer* Explorer() const { return explorer_; }
    CCourseTreeCtrl* CourseTree() const { return tree_; }
    CCourseRecorder& Recorder() { return m_Recorder; }
    CCoursePlayer& Player() { return m_Player; }
    CRecordingDlg* RecordingDialog() const { return recordingDlg_.data(); }
    // The per-user folder of course lists and the folder a new recording is proposed in.
    std::string CoursewareDir() const;
    std::string RecordingDir() const;

    // What the course dialog (command 32794) works with.
    CourseDlgServices CourseDialogServices();

  private:
    ExplorerState ReadExplorerState() const;
    // What the course dialog needs of the program, as it is now.
    bool CoursewareShown() const;
    void OnPageCommand(int id);
    void OnBrowserGo();
    void CloseRecordingDialog();
    int SendOnMainLink(const std::vector<BYTE>& message);

    CMainFrame& frame_;
    std::unique_ptr<BrowserControl> browser_;  // handed to the pane in OnCreate
    LazyBrowser* lazyBrowser_ = nullptr;       // the program's browser, owned by the pane
    CKvExplorer* explorer_ = nullptr;
    CCourseTreeCtrl* tree_ = nullptr;
    CCourseRecorder m_Recorder;
    CCoursePlayer m_Player;
    QPointer<CRecordingDlg> recordingDlg_;
};
