#include "e2e_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "server_fixture.h"

namespace e2e {

std::string LoginLine(const std::string& login, const std::string& password, unsigned port) {
    return "127.0.0.1;" + login + ";" + password + ";1;" + std::to_string(port) + ";";
}

std::string Settings(const Env& settings) {
    std::string lines;
    for (const auto& [name, value] : settings)
        lines += "set " + name + (value.empty() ? "" : " " + value) + "\n";
    return lines;
}

Start Member(const std::string& login, const std::string& password, unsigned port,
             const std::string& script, const Env& env) {
    Start start;
    start.args = {LoginLine(login, password, port)};
    start.script = script;
    start.env = env;
    return start;
}

Start Built(const std::filesystem::path& binary, const std::vector<std::string>& args,
            const std::string& script) {
    Start start;
    start.program = binary;
    start.args = args;
    start.script = script;
    start.player = binary.filename() == "QvPlayer";
    start.mergeErrors = true;
    const char* platform = std::getenv("QV_CLIENT_PLATFORM");
    start.env = {{"QT_QPA_PLATFORM", platform ? platform : "offscreen"}};
    return start;
}

namespace {

// "{home}" and "{shots}" in a text stand for the program's home and its shot folder.
std::string WithFolders(std::string text, const std::filesystem::path& home) {
    for (const auto& [name, path] : {std::pair<std::string, std::filesystem::path>{"{home}", home},
                                     {"{shots}", home / "shots"}})
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), path.string());
    return text;
}

}  // namespace

Program::Program(const Start& start) {
    const std::filesystem::path home = home_.Path();
    if (!start.seedConfig.empty())
        testfs::WriteFile(home / "config" / "Quorvel" / "KvClt.dat", start.seedConfig);
    for (const auto& [path, content] : start.homeFiles)
        testfs::WriteFile(home / path, WithFolders(content, home));
    const auto runtime = home / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(home / "shots");
    ::chmod(runtime.c_str(), 0700);
    const auto script = home / "script.txt";
    std::ofstream(script) << WithFolders(start.script, home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
    env.insert("XDG_CACHE_HOME", QString::fromStdString((home / "cache").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    // The courseware browser cannot start its sandbox as root.
    if (::geteuid() == 0) env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert(start.player ? "QVPLAYER_TEST_SCRIPT" : "QUORVEL_TEST_SCRIPT",
               QString::fromStdString(script.string()));
    for (const auto& [name, value] : start.env)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    for (const std::string& name : start.unset)
        env.remove(QString::fromStdString(name));
    process_.setProcessEnvironment(env);
    if (start.mergeErrors) process_.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args;
    for (const std::string& a : start.args)
        args << QString::fromStdString(a);
    const std::filesystem::path program =
        start.program.empty() ? srvtest::ClientBinary() : start.program;
    process_.start(QString::fromStdString(program.string()), args);
}

Program::Program(const std::string& login, const std::string& password, unsigned port,
                 const std::string& script, const Env& env)
    : Program(Member(login, password, port, script, env)) {}

Program::~Program() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void Program::Read() {
    output_ += process_.readAllStandardOutput().toStdString();
}

const std::string& Program::Output() {
    Read();
    return output_;
}

bool Program::WaitUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        Read();
        if (done()) return true;
        if (process_.state() == QProcess::NotRunning) {
            Read();
            return done();
        }
        if (!process_.waitForReadyRead(100))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool Program::WaitFor(const std::string& text, int ms) {
    return WaitUntil([&] { return output_.find(text) != std::string::npos; }, ms);
}

bool Program::WaitForStep(const std::string& text, int ms) {
    WaitUntil(
        [&] {
            return output_.find(text) != std::string::npos ||
                   output_.find("script failed") != std::string::npos;
        },
        ms);
    return output_.find(text) != std::string::npos;
}

std::size_t Program::WaitForAfter(const std::string& text, std::size_t after, int ms) {
    std::size_t at = std::string::npos;
    WaitUntil(
        [&] {
            at = output_.find(text, std::min(after, output_.size()));
            return at != std::string::npos;
        },
        ms);
    return at;
}

bool Program::WaitForMatch(const std::string& expression, std::smatch* match, int ms) {
    const std::regex re(expression);
    return WaitUntil(
        [&] {
            // The last matching line counts.
            bool found = false;
            std::size_t at = 0;
            while (at < output_.size()) {
                const std::size_t eol = output_.find('\n', at);
                if (eol == std::string::npos) break;
                std::string line = output_.substr(at, eol - at);
                if (std::regex_search(line, re)) {
                    found = true;
                    lastLine_ = std::move(line);
                }
                at = eol + 1;
            }
            if (found && match) std::regex_search(lastLine_, *match, re);
            return found;
        },
        ms);
}

bool Program::WaitForNextMatch(const std::string& expression, int ms) {
    const std::regex re(expression);
    return WaitUntil(
        [&] {
            while (true) {
                const std::size_t eol = output_.find('\n', seen_);
                if (eol == std::string::npos) return false;
                const std::string line = output_.substr(seen_, eol - seen_);
                seen_ = eol + 1;
                if (std::regex_search(line, re)) return true;
            }
        },
        ms);
}

bool Program::Terminate(int ms) {
    process_.terminate();
    const bool ended = process_.waitForFinished(ms);
    Read();
    return ended && process_.exitStatus() == QProcess::NormalExit;
}

int Program::WaitForExit(int ms) {
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(ms)) return -1;
    Read();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void Program::Kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
}

}  // namespace e2e
