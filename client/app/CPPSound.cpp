#include "app/CPPSound.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/SystemSettings.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"

namespace {

struct SoundRow {
    const char* text;
    bool shown;
};
constexpr SoundRow kRows[kEventSoundCount] = {
    {"Student handup:", true},           {"Get the voice cast:", true}, {"Ask for talk:", false},
    {"Receive request of talk:", false}, {"Start class:", true},        {"Receive message:", false},
};

QString TooLong() {
    return LangQString("The path of the sound file is too long!");
}

}  // namespace

CPPSound::CPPSound(QWidget* parent) : SettingsPage(parent) {
    auto* page = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    for (std::size_t i = 0; i < kEventSoundCount; ++i) {
        play_[i] = new QCheckBox(kRows[i].text, this);
        path_[i] = new QLineEdit(this);
        path_[i]->setObjectName(QString("soundPath%1").arg(i));
        path_[i]->setAccessibleName(kRows[i].text);
        browse_[i] = new QPushButton("...", this);
        browse_[i]->setMaximumWidth(32);
        connect(browse_[i], &QPushButton::clicked, this, [this, i] { Browse(i); });
        if (!kRows[i].shown) {
            play_[i]->hide();
            path_[i]->hide();
            browse_[i]->hide();
            continue;
        }
        grid->addWidget(play_[i], row, 0);
        grid->addWidget(path_[i], row, 1);
        grid->addWidget(browse_[i], row, 2);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    page->addLayout(grid);
    page->addStretch(1);
}

void CPPSound::Load(const SystemSettings& v) {
    for (std::size_t i = 0; i < kEventSoundCount; ++i) {
        play_[i]->setChecked(v.sounds[i].play != 0);
        path_[i]->setText(QString::fromStdString(v.sounds[i].path));
    }
}

bool CPPSound::Exchange(SystemSettings& v, QWidget** bad, QString* message) {
    for (std::size_t i = 0; i < kEventSoundCount; ++i) {
        if (path_[i]->text().toUtf8().size() > static_cast<qsizetype>(kMaxPathBytes)) {
            // A hidden row cannot take the focus: its path came from the file and stays.
            if (!path_[i]->isVisibleTo(this)) continue;
            *bad = path_[i];
            *message = TooLong();
            return false;
        }
    }
    for (std::size_t i = 0; i < kEventSoundCount; ++i) {
        v.sounds[i].play = play_[i]->isChecked() ? 1 : 0;
        const QByteArray path = path_[i]->text().toUtf8();
        if (path.size() <= static_cast<qsizetype>(kMaxPathBytes))
            v.sounds[i].path = path.toStdString();
    }
    return true;
}

void CPPSound::Browse(std::size_t i) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::kOpen;
    request.initialPath = path_[i]->text();
    request.filter = "Wave files(*.wav)|*.wav||";
    request.defaultSuffix = "wav";
    const QStringList chosen = DialogService::Current().AskFiles(this, request);
    if (chosen.isEmpty()) return;
    if (chosen.front().toUtf8().size() > static_cast<qsizetype>(kMaxPathBytes)) {
        DialogService::Current().MessageBox(this, TooLong(), LangQString("Information"),
                                            MB_OK | MB_ICONINFORMATION);
        return;
    }
    path_[i]->setText(chosen.front());
}
