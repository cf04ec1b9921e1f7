#include "player/parts/CLiveClassController.h"

#include <QTimer>
#include <QWidget>

#include "platform/DialogService.h"
#include "player/parts/CClassListDlg.h"
#include "player/parts/CLiveClassReceiver.h"
#include "player/parts/CLoginClassDlg.h"
#include "player/parts/CSearchServerDlg.h"
#include "shell/LangString.h"

CLiveClassController::CLiveClassController(CLiveClassReceiver& receiver, QWidget* owner,
                                           LiveClassHooks hooks, QObject* parent)
    : QObject(parent),
      receiver_(receiver),
      owner_(owner),
      hooks_(std::move(hooks)),
      searchTimeoutMs_(CSearchServerDlg::kSearchTimeoutMs) {
    connect(&receiver_, &CLiveClassReceiver::classAdded, this, &CLiveClassController::OnClassAdded);
    connect(&receiver_, &CLiveClassReceiver::classListChanged, this, [this] {
        if (classList_) classList_->Fill(receiver_.Classes());
    });
    connect(&receiver_, &CLiveClassReceiver::classLeft, this, [this] {
        if (hooks_.resetVideos) hooks_.resetVideos();
        if (hooks_.clearWhiteboard) hooks_.clearWhiteboard();
    });
}

CLiveClassController::~CLiveClassController() {
    delete search_.data();
}

void CLiveClassController::ListSeams(PlayerSeams& out) const {
    const std::string part = "LiveClassHooks";
    AddSeam(out, part, "isPlayingFile", hooks_.isPlayingFile);
    AddSeam(out, part, "stopPlaying", hooks_.stopPlaying);
    AddSeam(out, part, "resetVideos", hooks_.resetVideos);
    AddSeam(out, part, "clearWhiteboard", hooks_.clearWhiteboard);
    AddSeam(out, part, "loginDefaults", hooks_.loginDefaults);
    AddSeam(out, part, "storeLogin", hooks_.storeLogin);
}

bool CLiveClassController::AskToStopPlaying() {
    if (!hooks_.isPlayingFile || !hooks_.isPlayingFile()) return true;
    if (LangMessageBox(owner_,
                       "Playing local file,you must stop play and then can receive the casting!",
                       "Information", MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return false;
    if (hooks_.stopPlaying) hooks_.stopPlaying();
    return true;
}

void CLiveClassController::OnSearchServer() {
    if (!AskToStopPlaying()) return;
    if (search_ && search_->isVisible()) return;
    if (!receiver_.StartSearch()) {
        LangMessageBox(owner_, "Failed to create multicast socket!", "Error", MB_OK | MB_ICONERROR);
        return;
    }
    delete search_.data();
    search_ = new CSearchServerDlg(owner_, searchTimeoutMs_);
    search_->setAttribute(Qt::WA_DeleteOnClose, false);
    search_->Open();
}

void CLiveClassController::OnClassAdded() {
    if (!search_ || !search_->isVisible()) return;
    search_->hide();
    search_->deleteLater();
    search_ = nullptr;
    // Not from inside the receiver's signal: the selection runs its own event loop.
    if (selectionPending_) return;
    selectionPending_ = true;
    QTimer::singleShot(0, this, [this] {
        selectionPending_ = false;
        OnSelectClass();
    });
}

void CLiveClassController::OnSelectClass() {
    if (selecting_) return;
    selecting_ = true;
    CClassListDlg dialog(owner_);
    classList_ = &dialog;
    dialog.Fill(receiver_.Classes());
    const int result = dialog.exec();
    classList_ = nullptr;
    selecting_ = false;
    if (result != QDialog::Accepted || !dialog.Chosen()) return;
    const live::PLAYER_CLASS_ENTRY chosen = *dialog.Chosen();
    // One source at a time: a recording still playing stops before the class is joined.
    if (hooks_.isPlayingFile && hooks_.isPlayingFile() && hooks_.stopPlaying) hooks_.stopPlaying();
    receiver_.JoinClass(chosen.groupAddress, chosen.groupPort, true);
}

void CLiveClassController::OnLoginClass() {
    if (!AskToStopPlaying()) return;
    std::pair<std::string, int> defaults{"238.221.204.8", 13116};
    if (hooks_.loginDefaults) defaults = hooks_.loginDefaults();
    CLoginClassDlg dialog(defaults.first, defaults.second, owner_);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string group = dialog.Group();
    const UINT port = dialog.Port();
    receiver_.JoinClass(group, port);
    if (hooks_.storeLogin) hooks_.storeLogin(group, static_cast<int>(port));
}

void CLiveClassController::LeaveClass() {
    receiver_.LeaveClass();
    if (hooks_.resetVideos) hooks_.resetVideos();
    if (hooks_.clearWhiteboard) hooks_.clearWhiteboard();
}

bool CLiveClassController::JoinFromCommandLine(const std::string& group, UINT hostPort) {
    return receiver_.JoinClass(group, hostPort);
}
