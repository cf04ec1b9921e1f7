#include "shell/CommandStates.h"

void CommandStates::SetEnabled(int command, bool enabled) {
    State& s = states_[command];
    if (s.enabled == enabled) return;
    s.enabled = enabled;
    emit Changed(command);
}

void CommandStates::SetPressed(int command, bool pressed) {
    State& s = states_[command];
    if (s.pressed == pressed) return;
    s.pressed = pressed;
    emit Changed(command);
}

bool CommandStates::IsEnabled(int command) const {
    const auto it = states_.find(command);
    return it == states_.end() || it->second.enabled;
}

bool CommandStates::IsPressed(int command) const {
    const auto it = states_.find(command);
    return it != states_.end() && it->second.pressed;
}
