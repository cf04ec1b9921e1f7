// Notices to the program that started this one. It names an X window and a message number on
// the command line; the client tells it how far it got with a client message to that window:
// type atom kHostMessageAtom, 32-bit data (message number, wParam, lParam).
#pragma once

#include <cstdint>

#include "platform/WindowMessages.h"

namespace hostnotice {

inline constexpr char kHostMessageAtom[] = "QV_HOST_MESSAGE";
// wParam values: logged in (the classroom to enter is known), and the client closes.
inline constexpr WPARAM kLoggedIn = 1;
inline constexpr WPARAM kClosing = 2;

// Sends the notice on the display DISPLAY names. False when there is no display or no such
// window (a host that went away is no error of ours).
bool Post(std::uintptr_t window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace hostnotice
