#include "platform/FileNotice.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace FileNotice {

namespace {

struct State {
    std::mutex lock;
    std::set<std::pair<std::string, std::string>> said;
    std::vector<std::string> lines;
};

State& Shared() {
    static State* state = new State;  // never destroyed: a late save may still report
    return *state;
}

}  // namespace

bool Refused(const std::filesystem::path& file, std::string_view problem,
             std::string_view instead) {
    State& s = Shared();
    const std::string name = file.string();
    std::string line = "Quorvel: " + name + ": " + std::string(problem);
    if (!instead.empty()) line += "; " + std::string(instead);
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.said.emplace(name, std::string(problem)).second) return false;
        s.lines.push_back(line);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return true;
}

std::vector<std::string> Said() {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.lines;
}

void ForgetForTesting() {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.said.clear();
    s.lines.clear();
}

}  // namespace FileNotice
