// What a student's computer does with the teacher's peer command 25: start the named program
// or end the first process of that name. The dispatcher has already made sure the command
// came from the teacher side.
#pragma once

#include <string>

#include "base/BaseTypes.h"

class ProcessTable;
class ProgramRunner;

class RemoteCommandReceiver {
  public:
    enum class Outcome { kStarted, kNotStarted, kKilled, kNothingKilled, kDropped };

    RemoteCommandReceiver(ProgramRunner& runner, ProcessTable& processes, std::string programDir)
        : runner_(runner), processes_(processes), programDir_(std::move(programDir)) {}

    Outcome OnCommand(const BYTE* body, int length);

  private:
    ProgramRunner& runner_;
    ProcessTable& processes_;
    std::string programDir_;
};
