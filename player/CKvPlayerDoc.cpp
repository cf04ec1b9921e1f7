#include "player/CKvPlayerDoc.h"

#include <QFileInfo>

#include "platform/DialogService.h"
#include "player/CKvPlayerView.h"
#include "player/CPlayerConfig.h"
#include "player/PlayerVideoOutput.h"
#include "shell/LangString.h"

CKvPlayerDoc::CKvPlayerDoc(MsClock clock, QObject* parent)
    : QObject(parent), engine_(std::move(clock)) {}

CKvPlayerDoc::~CKvPlayerDoc() {
    engine_.Stop();
}

void CKvPlayerDoc::ShowOpenFailed() {
    LangMessageBox(window_, kOpenFailed, "Error", MB_OK | MB_ICONSTOP);
}

void CKvPlayerDoc::ListSeams(PlayerSeams& out) const {
    AddSeam(out, "CKvPlayerDoc", "leaveClass_", leaveClass_);
    AddSeam(out, "CKvPlayerDoc", "askUrl_", askUrl_);
}

void CKvPlayerDoc::StopSource() {
    const bool wasOpen = engine_.IsOpen() != FALSE;
    engine_.Stop();
    if (!wasOpen) return;
    title_ = QString::fromLatin1(kUntitled);
    if (view_) {
        view_->ClearSoundLevel();
        view_->ShowEnded();
    }
}

BOOL CKvPlayerDoc::OpenSource(const std::string& text, bool isUrl) {
    StopSource();
    engine_.SetSeekTemp(PlayerConfig().seekTemp);
    if (view_) {
        view_->ResetVideo();
        view_->ResetForNewSource();
    }
    const BOOL ok = isUrl ? engine_.Open(view_, text) : engine_.OpenFile(view_, text);
    if (!ok) {
        engine_.Stop();
        ShowOpenFailed();
        emit StateChanged();
        return FALSE;
    }
    title_ = QFileInfo(QString::fromStdString(engine_.SourceName())).fileName();
    if (title_.isEmpty()) title_ = QString::fromStdString(engine_.SourceName());
    emit StateChanged();
    return TRUE;
}

BOOL CKvPlayerDoc::OnOpenDocument(const QString& path) {
    if (ignoreFirstOpen_) {
        ignoreFirstOpen_ = false;
        return TRUE;
    }
    if (receiving_.load()) {
        if (LangMessageBox(window_, kStopReceiveQuestion, "Information", MB_YESNO) != IDYES)
            return FALSE;
        if (leaveClass_) leaveClass_();
        receiving_.store(false);
    }
    // A path chosen as a file is opened as a file, whatever letters it holds.
    return OpenSource(path.toStdString(), false);
}

void CKvPlayerDoc::OnOpenUrl() {
    if (!askUrl_) return;
    const QString url = askUrl_();
    if (url.isEmpty()) return;
    OpenUrl(url);
}

BOOL CKvPlayerDoc::OpenUrl(const QString& text) {
    if (receiving_.load()) {
        if (leaveClass_) leaveClass_();
        receiving_.store(false);
    }
    StopSource();
    const std::string name = text.trimmed().toStdString();
    if (!CCourseEngine::UrlOf(name)) {
        ShowOpenFailed();
        emit StateChanged();
        return FALSE;
    }
    return OpenSource(name, true);
}

void CKvPlayerDoc::OnCloseDocument() {
    engine_.Stop();
    title_ = QString::fromLatin1(kUntitled);
    emit StateChanged();
}

void CKvPlayerDoc::OnPlay() {
    engine_.SetPlaying(TRUE);
    emit StateChanged();
}

void CKvPlayerDoc::OnPause() {
    engine_.SetPlaying(FALSE);
    if (view_) view_->ClearSoundLevel();
    emit StateChanged();
}

void CKvPlayerDoc::OnStop() {
    if (receiving_.load()) {
        if (leaveClass_) leaveClass_();
        receiving_.store(false);
    }
    StopSource();
    emit StateChanged();
}

bool CKvPlayerDoc::CanPlay() const {
    return engine_.IsOpen() && !engine_.IsPlaying();
}

bool CKvPlayerDoc::CanPause() const {
    return engine_.IsOpen() && engine_.IsPlaying();
}

bool CKvPlayerDoc::CanStop() const {
    return engine_.IsOpen() || receiving_.load();
}
