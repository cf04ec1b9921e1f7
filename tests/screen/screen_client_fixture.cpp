#include "screen_client_fixture.h"

#include <unistd.h>

#include <filesystem>

namespace {

e2e::Start ScreenStart(const std::string& login, const std::string& password, unsigned port,
                       e2e::Env settings, const e2e::Env& env, const std::string& seed,
                       const std::string& steps) {
    settings.emplace_back("screen-shot", "{shots}");
    e2e::Start start = e2e::Member(login, password, port, e2e::Settings(settings) + steps, env);
    start.seedConfig = seed;
    start.mergeErrors = true;
    return start;
}

}  // namespace

ScreenClient::ScreenClient(const std::string& login, const std::string& password, unsigned port,
                           const e2e::Env& settings, const e2e::Env& env, const std::string& seed,
                           const std::string& steps)
    : e2e::Program(ScreenStart(login, password, port, settings, env, seed, steps)) {}

bool ScreenClient::WaitForPicture(const std::function<bool(const QImage&)>& check, int ms) {
    return WaitUntil(
        [&] {
            const QImage picture((ShotDir() / "picture.png").c_str());
            return !picture.isNull() && check(picture);
        },
        ms);
}

bool ScreenClient::WaitForBoard(const std::function<bool(const QImage&)>& check, int ms) {
    return WaitUntil(
        [&] {
            const QImage board((ShotDir() / "board.png").c_str());
            return !board.isNull() && check(board);
        },
        ms);
}

std::string ScreenClient::Keep() {
    static int n = 0;
    const std::string to =
        "/tmp/screen_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
    std::filesystem::copy(ShotDir(), to, std::filesystem::copy_options::recursive);
    return " (pictures kept in " + to + ")";
}
