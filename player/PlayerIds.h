// Command ids, control bar ids and window messages of the course player.
#pragma once

#include "base/BaseTypes.h"
#include "platform/WindowMessages.h"

namespace player {

// Menu 128 and tool bar 128.
inline constexpr UINT ID_FILE_OPEN = 57601;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_VIEW_TOOLBAR = 59392;
inline constexpr UINT ID_VIEW_STATUS_BAR = 59393;
inline constexpr UINT ID_FILE_MRU_FIRST = 57616;  // the recent files, four of them
inline constexpr UINT ID_PLAY = 32771;
inline constexpr UINT ID_PAUSE = 32772;
inline constexpr UINT ID_STOP = 32773;
inline constexpr UINT ID_OPEN_URL = 32787;
inline constexpr UINT ID_SEARCH_SERVER = 32794;
inline constexpr UINT ID_SETTING = 32795;
inline constexpr UINT ID_SELECT_CLASSROOM = 32796;
inline constexpr UINT ID_SELECT_LANGUAGE = 32797;
inline constexpr UINT ID_FULL_VIEW = 32798;
inline constexpr UINT ID_SHOW_VIDEO_WINDOW = 32799;
inline constexpr UINT ID_SHOW_TEXT_WINDOW = 32800;
inline constexpr UINT ID_LOGIN_CLASS = 32802;

// Control bars of the frame.
inline constexpr int kVideoBarId = 147;
inline constexpr int kTextBarId = 148;
inline constexpr int kFirstChannelBarId = 300;  // 300..307: channels 1..8
inline constexpr int kChannelBars = 8;
inline constexpr int kBarSize = 300;

// Controls of the main view and the text bar.
inline constexpr int IDC_EXPLORER = 1001;
inline constexpr int IDC_POSITION_SLIDER = 1004;
inline constexpr int IDC_CLOCK = 1006;
inline constexpr int IDC_TEXT_EDIT = 1020;

// Messages: a record for the view (wParam = channel byte << 16 | track), a video channel's bar
// to be shown (wParam = channel), the live receiver's deferred packet.
inline constexpr UINT WM_PLAY_RECORD = WM_USER + 100;
inline constexpr UINT WM_LIVE_PACKET = WM_USER + 101;
inline constexpr UINT WM_SHOW_CHANNEL_BAR = WM_USER + 50;

// The end notice's wParam: the letters "ENDR" read as a little-endian u32.
inline constexpr DWORD kEndNotice = 0x52444E45;

// Video channels the view routes: 0 the main window, 1..8 the channel bars.
inline constexpr int kVideoChannels = 9;

}  // namespace player
