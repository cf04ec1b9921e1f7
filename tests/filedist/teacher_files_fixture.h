// A teacher's side of file distribution for a test: a private folder, the dialogs answered by a
// script, and the settings of the teacher in charge (login "teacher", the id and send speed
// given) that the services hand out. The test fills the services' other seams.
#pragma once

#include <mutex>

#include "base/BaseTypes.h"
#include "filedist/FileDistServices.h"
#include "platform/ScriptedDialogService.h"
#include "temp_dir_fixture.h"

namespace filedisttest {

struct TeacherFiles {
    TeacherFiles(DWORD myId, int sendSpeedBps);

    testfs::TempDir dir;
    ScriptedDialogService script;
    ScopedDialogService dialogs_{&script};
    filedist::FileDistSettings settings;
    filedist::FileDistServices services;
    std::mutex lock;  // for what the test's seams note from other threads
};

}  // namespace filedisttest
