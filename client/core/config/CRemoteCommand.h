// One entry of the teacher's remote-command list: a program the teacher can start on student
// computers, with its parameters, work folder and show mode.
//
// In the per-user file each command is one line "name,file,parameters,folder,runMode". Commas
// inside the four texts are written as "%2C" (and a "%" that would otherwise read as such an
// escape as "%25"), so a command with commas in its parameters reads back as it was; lines
// written before, which never hold such escapes, read as they always did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CRemoteCommand {
  public:
    // Each text is cut to this many bytes (at a character boundary), the size of the dialog's
    // buffers less the terminator.
    static constexpr std::size_t kMaxTextLength = 259;
    static constexpr int kMaxRunMode = 0xFFFF;
    // The dialog's text buffers, terminator included.
    static constexpr std::size_t kTextBufferSize = kMaxTextLength + 1;

    std::string name;
    std::string file;        // program file; backslashes of a stored path read as "/"
    std::string parameters;  // passed as they are
    std::string folder;      // work folder; backslashes of a stored path read as "/"
    std::uint16_t runMode = 0;
    std::uint16_t executed = 0;  // set while the class runs, never stored

    // Splits one stored line: the text up to the first comma is the name, the texts between
    // the next commas the program file, parameters and work folder, and after the fourth comma
    // comes the run mode (later commas stay in that last part). Missing parts stay empty, a
    // missing or out-of-range run mode is 0.
    static CRemoteCommand Parse(std::string_view line);
    // The same into the dialog's buffers, each of kTextBufferSize bytes (always terminated).
    static void ParseInto(std::string_view line, char* nameOut, char* fileOut, char* parametersOut,
                          char* folderOut, int& runModeOut);
    // The stored line; line breaks in the texts become blanks, since a line cannot hold them.
    std::string Format() const;

    // The escape rules for one text, exposed for tests.
    static std::string EscapeText(std::string_view text);
    static std::string UnescapeText(std::string_view text);

    bool operator==(const CRemoteCommand&) const = default;
};
