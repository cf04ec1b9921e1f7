#include "platform/QtDialogService.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <utility>

namespace {

// Runs work on the user-interface thread, waiting for it when called from another thread.
// False when there is no application to run it.
template <typename Work>
bool RunOnGuiThread(Work&& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || qobject_cast<QApplication*>(app) == nullptr) return false;
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    return QMetaObject::invokeMethod(app, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

QMessageBox::StandardButton QtButton(int id) {
    switch (id) {
        case IDOK:
            return QMessageBox::Ok;
        case IDCANCEL:
            return QMessageBox::Cancel;
        case IDABORT:
            return QMessageBox::Abort;
        case IDRETRY:
            return QMessageBox::Retry;
        case IDIGNORE:
            return QMessageBox::Ignore;
        case IDYES:
            return QMessageBox::Yes;
        case IDNO:
            return QMessageBox::No;
        default:
            return QMessageBox::NoButton;
    }
}

QMessageBox::Icon QtIcon(UINT flags) {
    switch (flags & MB_ICONMASK) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

QColor ColourOf(COLORREF c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

COLORREF RefOf(const QColor& c) {
    return static_cast<COLORREF>(c.red()) | (static_cast<COLORREF>(c.green()) << 8) |
           (static_cast<COLORREF>(c.blue()) << 16);
}

}  // namespace

int QtDialogService::MessageBox(QWidget* owner, const QString& text, const QString& caption,
                                UINT flags) {
    int result = SafeAnswer(flags);
    RunOnGuiThread([&] { result = ShowMessageBox(owner, text, caption, flags); });
    return result;
}

QStringList QtDialogService::AskFiles(QWidget* owner, const FileDialogRequest& request) {
    QStringList result;
    RunOnGuiThread([&] { result = ShowFileDialog(owner, request); });
    return result;
}

bool QtDialogService::ChooseColour(QWidget* owner, COLORREF initial, COLORREF* chosen) {
    bool ok = false;
    RunOnGuiThread([&] { ok = ShowColourDialog(owner, initial, chosen); });
    return ok;
}

int QtDialogService::ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                    UINT flags) {
    QMessageBox box(QtIcon(flags), caption, text, QMessageBox::NoButton, owner);
    const QList<int> ids = Buttons(flags);
    for (int id : ids)
        box.addButton(QtButton(id));
    box.setDefaultButton(QtButton(DefaultButton(flags)));
    // Escape (and closing the window) gives the answer that changes nothing; a box with a
    // Cancel button takes Cancel, a Yes/No box No.
    box.setEscapeButton(box.button(QtButton(SafeAnswer(flags))));
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (int id : ids) {
        if (clicked != nullptr && clicked == box.button(QtButton(id))) return id;
    }
    return SafeAnswer(flags);
}

QStringList QtDialogService::ShowFileDialog(QWidget* owner, const FileDialogRequest& request) {
    QFileDialog dialog(owner, request.title, request.initialPath, QtFilter(request.filter));
    switch (request.kind) {
        case FileDialogRequest::Kind::kOpen:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogRequest::Kind::kOpenMultiple:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            break;
        case FileDialogRequest::Kind::kSave:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
            break;
        case FileDialogRequest::Kind::kDirectory:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            break;
    }
    if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted) return {};
    QStringList files = dialog.selectedFiles();
    if (request.kind != FileDialogRequest::Kind::kOpenMultiple && files.size() > 1)
        files = files.mid(0, 1);
    return files;
}

bool QtDialogService::ShowColourDialog(QWidget* owner, COLORREF initial, COLORREF* chosen) {
    const QColor colour = QColorDialog::getColor(ColourOf(initial), owner);
    if (!colour.isValid()) return false;
    if (chosen != nullptr) *chosen = RefOf(colour);
    return true;
}
