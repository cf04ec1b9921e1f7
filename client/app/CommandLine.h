// The program's command line: fields separated by ';' — server, login name, password,
// classroom, port, and, from a host program, a host field, its window and its message.
#pragma once

#include <string>

class CSysParam;

// Takes the fields into the settings. An empty text changes nothing. Each of the five fields
// ends at its ';'; a field without one is empty (a number 0) and the rest is carried on. The
// host fields are read only while a ';' remains. Names and password are cut to 31 bytes,
// the host field to 31.
void ParseCommandLine(const std::string& text, CSysParam& param);
