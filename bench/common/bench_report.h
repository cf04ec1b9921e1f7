// What every benchmark shares for running and printing: the platform when there is no
// display, and the one line of each figure (the figure, the reference measured in the same
// run, the target).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchrep {

// Without a display (no DISPLAY or WAYLAND_DISPLAY) and no platform chosen, Qt draws
// offscreen; call before the application object is made.
inline void OffscreenWithoutDisplay() {
    if (std::getenv("QT_QPA_PLATFORM")) return;
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// "<what>: <figure> (reference, <reference>) (target <target>)" on one line (the figure may
// stand in what, figure left empty).
inline void Figure(const std::string& what, const std::string& figure, const std::string& reference,
                   const std::string& target) {
    if (figure.empty())
        std::printf("%s (reference, %s) (target %s)\n", what.c_str(), reference.c_str(),
                    target.c_str());
    else
        std::printf("%s: %s (reference, %s) (target %s)\n", what.c_str(), figure.c_str(),
                    reference.c_str(), target.c_str());
    std::fflush(stdout);
}

// printf-style text for Figure's parts.
template <typename... A>
std::string Text(const char* format, A... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

}  // namespace benchrep
