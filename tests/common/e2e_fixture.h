// The end-to-end tests' real programs: Quorvel (or QvPlayer) started as a member of a class on
// the loopback server, with a home of its own and a script for its test driver, its output
// read as it comes. Every end-to-end test starts its programs here.
#pragma once

#include <QProcess>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir_fixture.h"

namespace e2e {

constexpr int kWaitMs = 30000;

using Env = std::vector<std::pair<std::string, std::string>>;

// The login command line of a class member: server 127.0.0.1, classroom 1, the server's port.
std::string LoginLine(const std::string& login, const std::string& password, unsigned port);
// The driver's settings ("set <name> <value>" lines) for a script.
std::string Settings(const Env& settings);

struct Start {
    std::filesystem::path program;  // empty: the client beside the test server
    std::vector<std::string> args;
    // The test driver's script: settings and steps. Always given, so the driver prints what
    // the program reports. "{shots}" in it stands for ShotDir(), "{home}" for Home().
    std::string script;
    // Variables beside the home's (the platform, a display, the camera), and those taken away.
    Env env;
    std::vector<std::string> unset;
    // The configuration file the program finds in its home (empty: none).
    std::string seedConfig;
    // Other files of the home (a path below it, the content; "{home}" stands for the home).
    Env homeFiles;
    // Standard error read with the output.
    bool mergeErrors = false;
    // The player's driver reads another variable.
    bool player = false;
};

// A client logged in as login to the server's classroom 1, for a test to complete.
Start Member(const std::string& login, const std::string& password, unsigned port,
             const std::string& script = "", const Env& env = {});

// A program of the build (Quorvel, or QvPlayer by its name) with its arguments and script,
// headless unless QV_CLIENT_PLATFORM says otherwise; its errors read with its output.
Start Built(const std::filesystem::path& binary, const std::vector<std::string>& args,
            const std::string& script);

class Program {
  public:
    explicit Program(const Start& start);
    // A client logged in as login to the server's classroom 1.
    Program(const std::string& login, const std::string& password, unsigned port,
            const std::string& script = "", const Env& env = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Waits (bounded) until the output holds the text.
    bool WaitFor(const std::string& text, int ms = kWaitMs);
    // Waits until the output holds the text; a failed script ends the wait.
    bool WaitForStep(const std::string& text, int ms = kWaitMs);
    // Waits until the output holds the text after the first `after` characters; where.
    std::size_t WaitForAfter(const std::string& text, std::size_t after, int ms = kWaitMs);
    // Waits until a line of the output matches the expression; the last matching line's match.
    bool WaitForMatch(const std::string& expression, std::smatch* match = nullptr,
                      int ms = kWaitMs);
    // Waits until a line printed after the last one this looked at matches the expression.
    bool WaitForNextMatch(const std::string& expression, int ms = kWaitMs);
    // Waits until done() holds, reading the output meanwhile.
    bool WaitUntil(const std::function<bool()>& done, int ms = kWaitMs);
    // Ends the program as the system does (SIGTERM); whether it ended by itself within ms
    // with a normal exit.
    bool Terminate(int ms = kWaitMs);
    // Waits for the program's own end; its exit code (-1 when it did not end or crashed).
    int WaitForExit(int ms = kWaitMs);
    void Kill();
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    int ExitCode() const { return process_.exitCode(); }
    qint64 Pid() const { return process_.processId(); }

    const std::string& Output();
    const std::filesystem::path& Home() const { return home_.Path(); }
    // Where the program's settings are kept ($XDG_CONFIG_HOME/Quorvel).
    std::filesystem::path ConfigDir() const { return Home() / "config" / "Quorvel"; }
    // A folder for the pictures the script asks for.
    std::filesystem::path ShotDir() const { return Home() / "shots"; }

  private:
    void Read();
    testfs::TempDir home_;
    QProcess process_;
    std::string output_;
    std::string lastLine_;
    std::size_t seen_ = 0;
};

}  // namespace e2e
