// One subsystem's share of the main frame: what it builds into the frame when the frame is
// made, the commands and messages it takes, the server events it follows and what it does
// when the frame closes. The frame owns its parts and calls each in the order they were
// added; a part reaches the frame's panes, dispatcher and class control through the frame.
#pragma once

#include "base/BaseTypes.h"
#include "platform/WindowMessages.h"

class CMainFrame;

class FramePart {
  public:
    virtual ~FramePart() = default;
    // The frame's panes, docks, dispatcher and class control exist: build and register.
    virtual void OnCreate() {}
    // A button or menu command; true when this part took it.
    virtual bool OnCommand(int /*id*/) { return false; }
    // A window message sent or posted to the frame that the frame does not take itself;
    // true when this part took it.
    virtual bool OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return false; }
    // A server event (WM_USER+200 as the server handler sends it), after the frame's own
    // handling.
    virtual void OnServerEvent(WPARAM /*wParam*/, LPARAM /*lParam*/) {}
    // The connection watch found the server link gone before the server handler reported
    // it: what lists the members empties, what waits on the link closes.
    virtual void OnLinkLostByWatch() {}
    // The frame closes (after the exit question, before the logout): stop what runs.
    virtual void OnClose() {}
};
