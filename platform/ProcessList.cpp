#include "platform/ProcessList.h"

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr std::size_t kKernelNameLength = 15;

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text;
    constexpr std::size_t kLimit = 64 * 1024;
    text.resize(kLimit);
    in.read(text.data(), static_cast<std::streamsize>(kLimit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// Start time: the 22nd field of stat, counted after the name in parentheses (which may hold
// blanks and parentheses itself).
std::uint64_t StartTimeOf(const std::string& stat) {
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Fields 3 .. 22 follow the name; the start time is the 20th of them.
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field)) return 0;
    }
    try {
        return std::stoull(field);
    } catch (...) {
        return 0;
    }
}

}  // namespace

std::string_view ProgramFileName(std::string_view path) {
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::vector<ProcessEntry> ListProcesses(const std::string& procRoot) {
    std::vector<ProcessEntry> list;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(procRoot, ec)) {
        const std::string id = item.path().filename().string();
        if (id.empty() ||
            !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        ProcessEntry entry;
        try {
            entry.pid = static_cast<pid_t>(std::stol(id));
        } catch (...) {
            continue;
        }
        std::error_code linkError;
        const auto exe = std::filesystem::read_symlink(item.path() / "exe", linkError);
        if (!linkError) {
            std::string target = exe.string();
            // A program file replaced while it runs reads "<path> (deleted)".
            constexpr std::string_view kDeleted = " (deleted)";
            if (target.size() > kDeleted.size() && target.ends_with(kDeleted))
                target.resize(target.size() - kDeleted.size());
            entry.name = std::string(ProgramFileName(target));
        }
        if (entry.name.empty()) {
            const std::string cmdline = ReadSmallFile(item.path() / "cmdline");
            entry.name = std::string(ProgramFileName(std::string_view(cmdline.c_str())));
        }
        if (entry.name.empty()) {
            std::string comm = ReadSmallFile(item.path() / "comm");
            while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0'))
                comm.pop_back();
            entry.name = comm;
            entry.nameFromKernel = true;
        }
        entry.startTime = StartTimeOf(ReadSmallFile(item.path() / "stat"));
        if (!entry.name.empty()) list.push_back(std::move(entry));
    }
    std::sort(list.begin(), list.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return list;
}

bool SystemProcessTable::MaySignal(const ProcessEntry& entry) {
    return entry.pid > 1 && ::kill(entry.pid, 0) == 0;
}

void SystemProcessTable::Kill(const ProcessEntry& entry) {
    if (entry.pid <= 1 || entry.pid == ::getpid()) return;
    if (::kill(entry.pid, SIGTERM) != 0) return;
    const pid_t pid = entry.pid;
    const std::uint64_t start = entry.startTime;
    QObject* context = QCoreApplication::instance();
    if (!context) return;
    QTimer::singleShot(kForceDelayMs, context, [pid, start] {
        const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
        if (!stat.empty() && StartTimeOf(stat) == start) ::kill(pid, SIGKILL);
    });
}

bool KillProcessByName(ProcessTable& table, std::string_view path) {
    const std::string_view name = ProgramFileName(path);
    if (name.empty() || EqualNoCase(name, "Explorer.exe")) return false;
    const pid_t self = ::getpid();
    for (const ProcessEntry& entry : table.List()) {
        const bool same = EqualNoCase(entry.name, name) ||
                          (entry.nameFromKernel && entry.name.size() == kKernelNameLength &&
                           name.size() > kKernelNameLength &&
                           EqualNoCase(entry.name, name.substr(0, kKernelNameLength)));
        if (!same) continue;
        if (entry.pid <= 1 || entry.pid == self || !table.MaySignal(entry)) continue;
        table.Kill(entry);
        return true;
    }
    return false;
}
