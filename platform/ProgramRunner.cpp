#include "platform/ProgramRunner.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/ProgramWindows.h"

bool OpenWithDesktop(const std::string& path) {
    if (path.empty()) return false;
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) return false;
    const QString absolute = info.absoluteFilePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(absolute))) return true;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !opener.isEmpty() && QProcess::startDetached(opener, {absolute});
}

bool DesktopProgramRunner::Run(const std::string& file, const std::string& parameters,
                               const std::string& folder, int runMode) {
    if (file.empty()) return false;
    const QString path = QString::fromStdString(file);
    const QString workDir = QString::fromStdString(folder);
    QFileInfo info(workDir.isEmpty() || QDir::isAbsolutePath(path) ? path
                                                                   : QDir(workDir).filePath(path));
    QString program;
    if (info.isFile() && info.isExecutable())
        program = info.absoluteFilePath();
    else if (!path.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(path);
    if (!program.isEmpty()) {
        const QStringList arguments = QProcess::splitCommand(QString::fromStdString(parameters));
        qint64 pid = 0;
        if (!QProcess::startDetached(program, arguments, workDir, &pid)) return false;
        // The program's windows take the asked mode once it shows them.
        program_windows::ApplyShowModeWhenShown(pid, runMode);
        return true;
    }
    // Documents, folders and addresses go to whatever the desktop opens them with.
    const QUrl url =
        info.exists() ? QUrl::fromLocalFile(info.absoluteFilePath()) : QUrl(path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}
