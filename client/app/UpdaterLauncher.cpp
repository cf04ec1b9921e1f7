#include "app/UpdaterLauncher.h"

#include <QProcess>
#include <QString>
#include <system_error>

#include "platform/DialogService.h"
#include "shell/LangString.h"

namespace updater {

bool StartUpdater(const std::filesystem::path& programDir, QWidget* owner) {
    const QString folder = QString::fromStdString(programDir.string());
    for (const char* name : kProgramNames) {
        const std::filesystem::path program = programDir / name;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(program, ec)) continue;
        if (QProcess::startDetached(QString::fromStdString(program.string()), {}, folder))
            return true;
    }
    LangMessageBox(owner, "The update program could not be started!", "Error", MB_OK | MB_ICONSTOP);
    return false;
}

}  // namespace updater
