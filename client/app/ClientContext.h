// What the windows and dialogs of the program work with: the application data object, the
// network hub and the server-message handler. Made once at start-up and handed to every window
// that needs it, so that no window reaches for a global and tests can build several.
#pragma once

class CSysParam;
class CNetHub;
class ServerMessageHandler;

struct ClientContext {
    CSysParam& param;
    CNetHub& hub;
    ServerMessageHandler& handler;
};
