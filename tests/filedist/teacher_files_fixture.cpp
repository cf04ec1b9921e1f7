#include "teacher_files_fixture.h"

namespace filedisttest {

TeacherFiles::TeacherFiles(DWORD myId, int sendSpeedBps) {
    settings.myId = myId;
    settings.loginName = "teacher";
    settings.inCharge = true;
    settings.fileSendSpeedBps = sendSpeedBps;
    services.settings = [this] { return settings; };
}

}  // namespace filedisttest
