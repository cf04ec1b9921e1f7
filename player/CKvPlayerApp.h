// The player's start-up: the command line rule, the settings, the language, the main frame.
//
// Command line: an argument that holds "xxxxx;" (any letter case) followed by a group address,
// ";" and a port joins that class broadcast at once and opens nothing; any other first
// argument is opened: an existing file as a file, else what the engine's address rule
// recognises as an address, else as a file (which then reports that it cannot be opened).
#pragma once

#include <QString>
#include <QStringList>

#include "player/CMainFrame.h"

struct PlayerCommandLine {
    bool live = false;
    QString group;  // live: the group address
    int port = 0;   // live: the port (1..65535)
    QString open;   // otherwise: the file or address to open, as given (case kept)
};

class CKvPlayerApp {
  public:
    static constexpr char kLiveMarker[] = "xxxxx;";

    // args without the program name.
    static PlayerCommandLine ParseCommandLine(const QStringList& args);
    // The frame's options as the program has them: pages beside the player's data, the dock
    // state in the settings folder, the WebEngine browser, sound.
    static PlayerFrameOptions ProgramFrameOptions();
    // The program: returns the exit code.
    static int Run(int argc, char** argv);
};
