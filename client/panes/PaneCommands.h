// Command ids the skinned panes show as buttons or menu items, and the seam through which a
// pane hands a chosen command to the main window.
#pragma once

#include <functional>

#include "base/BaseTypes.h"

class QObject;

// Takes a command chosen on a pane (a button click, a menu item). The main frame wires it to
// its own command handling; PostCommandTo makes one that posts WM_COMMAND to a window.
using CommandSink = std::function<void(UINT commandId)>;

// A sink that posts WM_COMMAND (command id, source) to mainWindow, a MessageTarget; nothing is
// posted once the target is gone.
CommandSink PostCommandTo(QObject* mainWindow, const QObject* source);

namespace panecmd {

// Page buttons: one radio group on every pane.
inline constexpr UINT kWhiteboardPage = 32776;
inline constexpr UINT kCoursewarePage = 32777;
inline constexpr UINT kScreenPage = 32792;
// Stretch the screen view to the window (screen page only).
inline constexpr UINT kScreenFit = 32797;
// Courseware navigation group (courseware page only).
inline constexpr UINT kBrowserForward = 32780;
inline constexpr UINT kBrowserBack = 32783;
inline constexpr UINT kBrowserRefresh = 32784;
inline constexpr UINT kBrowserHome = 32785;
inline constexpr UINT kBrowserStop = 32786;
inline constexpr UINT kBrowserGo = 32787;
// Control id of the address box.
inline constexpr UINT kAddressBox = 32788;
// The recording-volume button; a layout that has it makes the pane take the volume controls.
inline constexpr UINT kRecordVolume = 32822;
// Seat pane pages.
inline constexpr UINT kSeatMemberList = 32770;
inline constexpr UINT kSeatCourseTree = 32771;

// Frame commands that panes show as buttons.
inline constexpr UINT kCastVideo = 32772;
inline constexpr UINT kSpeak = 32773;
inline constexpr UINT kPreviewVideo = 32789;
inline constexpr UINT kRecordCourse = 32790;
inline constexpr UINT kHandUp = 32793;
inline constexpr UINT kPlaybackPlay = 32811;
inline constexpr UINT kPlaybackStop = 32812;
inline constexpr UINT kPlaybackPause = 32815;
inline constexpr UINT kSpeakMode = 32816;
inline constexpr UINT kAdminMode = 32818;
inline constexpr UINT kSendFile = 32823;
inline constexpr UINT kCastProgram = 32825;
inline constexpr UINT kStartClass = 32844;
inline constexpr UINT kCastScreen = 32854;
inline constexpr UINT kDiscussion = 32791;
inline constexpr UINT kFullScreen = 32798;
inline constexpr UINT kStopScreenView = 32864;
// Microphone line choices of the bottom pane: kMicLineFirst + line index.
inline constexpr UINT kMicLineFirst = 33320;
inline constexpr UINT kMicLineLast = 33349;
inline constexpr UINT kRecordingVolumeProgram = 33350;

// Top pane menu.
inline constexpr UINT kClassWindow = 32858;
inline constexpr UINT kFourVideo = 32890;
inline constexpr UINT kArrangeVideo = 32893;
inline constexpr UINT kAutoArrange = 32900;
inline constexpr UINT kFourWindows = 32905;
inline constexpr UINT kSixWindows = 32906;
inline constexpr UINT kNineWindows = 32907;

// The skin menu: one item per skin folder, in the order of the skin list.
inline constexpr UINT kFirstSkin = 3200;
inline constexpr UINT kLastSkin = 3250;

// Member list.
inline constexpr UINT kMonitorVideo = 32804;
inline constexpr UINT kFind = 32861;
inline constexpr UINT kSort = 32892;
inline constexpr UINT kBigIcon = 32831;
inline constexpr UINT kReportList = 32832;
inline constexpr UINT kSetBackgroundColour = 32833;

// Main view: whiteboard commands.
inline constexpr UINT kWhiteboardRefresh = 3103;
inline constexpr UINT kWhiteboardRefreshAll = 32908;
inline constexpr UINT kWhiteboardPaste = 32835;

// Auto-hiding strip: the full-screen button of its tool bar.
inline constexpr UINT kStripFullScreen = 180;

// The teacher side's media-file broadcast window.
inline constexpr UINT kMediaBroadcast = 32909;

}  // namespace panecmd
