// Start-up of the client program: command line, settings, language, the hub, the login
// dialog, and what runs after a successful login.
#pragma once

#include <functional>

class CSysParam;

// Writes what is kept between runs: the configuration file, the login history and, once a
// member id is known, the member's own profile. Every end of the program runs it.
void SaveSettingsAtExit(CSysParam& p);

// The whole program; the process exit code.
int RunClient(int argc, char** argv);
