#include "platform/ScriptedDialogService.h"

#include <utility>

void ScriptedDialogService::QueueAnswer(int id) {
    std::lock_guard lock(mutex_);
    answers_.push_back(id);
}

void ScriptedDialogService::QueueFiles(QStringList paths) {
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(paths));
}

void ScriptedDialogService::QueueColour(std::optional<COLORREF> colour) {
    std::lock_guard lock(mutex_);
    colours_.push_back(colour);
}

void ScriptedDialogService::SetOnMessageBox(std::function<void(const AskedMessageBox&)> hook) {
    std::lock_guard lock(mutex_);
    onMessageBox_ = std::move(hook);
}

std::vector<ScriptedDialogService::AskedMessageBox> ScriptedDialogService::MessageBoxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<ScriptedDialogService::AskedFiles> ScriptedDialogService::FileDialogs() const {
    std::lock_guard lock(mutex_);
    return fileDialogs_;
}

std::vector<ScriptedDialogService::AskedColour> ScriptedDialogService::ColourDialogs() const {
    std::lock_guard lock(mutex_);
    return colourDialogs_;
}

int ScriptedDialogService::Unscripted() const {
    std::lock_guard lock(mutex_);
    return unscripted_;
}

void ScriptedDialogService::Clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
    files_.clear();
    colours_.clear();
    boxes_.clear();
    fileDialogs_.clear();
    colourDialogs_.clear();
    unscripted_ = 0;
}

int ScriptedDialogService::MessageBox(QWidget* owner, const QString& text, const QString& caption,
                                      UINT flags) {
    AskedMessageBox asked;
    asked.owner = owner;
    asked.hadOwner = owner != nullptr;
    asked.text = text;
    asked.caption = caption;
    asked.flags = flags;
    std::function<void(const AskedMessageBox&)> hook;
    {
        std::lock_guard lock(mutex_);
        if (answers_.empty()) {
            asked.answer = SafeAnswer(flags);
            ++unscripted_;
        } else {
            asked.answer = answers_.front();
            answers_.pop_front();
        }
        boxes_.push_back(asked);
        hook = onMessageBox_;
    }
    // Outside the lock, so that the hook may ask further boxes.
    if (hook) hook(asked);
    return asked.answer;
}

QStringList ScriptedDialogService::AskFiles(QWidget* owner, const FileDialogRequest& request) {
    std::lock_guard lock(mutex_);
    AskedFiles asked{owner, request, {}};
    if (files_.empty()) {
        ++unscripted_;
    } else {
        asked.answer = std::move(files_.front());
        files_.pop_front();
    }
    fileDialogs_.push_back(asked);
    return asked.answer;
}

bool ScriptedDialogService::ChooseColour(QWidget*, COLORREF initial, COLORREF* chosen) {
    std::lock_guard lock(mutex_);
    AskedColour asked{initial, std::nullopt};
    if (colours_.empty()) {
        ++unscripted_;
    } else {
        asked.answer = colours_.front();
        colours_.pop_front();
    }
    colourDialogs_.push_back(asked);
    if (!asked.answer) return false;
    if (chosen != nullptr) *chosen = *asked.answer;
    return true;
}
