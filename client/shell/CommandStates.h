// The state of the frame's commands as the skinned views show them: whether a command's
// button is enabled and whether it is pressed (ticked). The main frame changes the states;
// every view that carries a button for a command watches them and redraws the button. A
// command never set is enabled and released.
#pragma once

#include <QObject>

#include <map>

class CommandStates : public QObject {
    Q_OBJECT

  public:
    explicit CommandStates(QObject* parent = nullptr) : QObject(parent) {}

    void SetEnabled(int command, bool enabled);
    void SetPressed(int command, bool pressed);
    bool IsEnabled(int command) const;
    bool IsPressed(int command) const;

  signals:
    // A command's enabled or pressed state changed.
    void Changed(int command);

  private:
    struct State {
        bool enabled = true;
        bool pressed = false;
    };
    std::map<int, State> states_;
};
