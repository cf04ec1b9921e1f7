// Helpers of the pane tests: a data object reading the program's default skin (or a copy of
// it with pictures taken away), a recorder of commands, a fake mixer, mouse injection and
// screenshots into the build folder.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/CSysParam.h"
#include "panes/PaneCommands.h"
#include "panes/PaneMixer.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/UserRecord.h"
#include "temp_dir_fixture.h"

namespace panestest {

// The repository's resources folder.
std::filesystem::path SourceResources();

// A data object whose program folder holds the skin "Normal": the repository's own, or a
// private copy from which the named files (relative to the skin folder) were removed.
class SkinWorld {
  public:
    explicit SkinWorld(std::vector<std::string> removed = {});
    ~SkinWorld();

    CSysParam& Param() { return *param_; }
    ScriptedDialogService& Dialogs() { return dialogs_; }
    // Loads the skin for my role; true when complete.
    bool LoadSkin(DWORD ownRole);
    std::filesystem::path SkinIni() const { return param_->m_szSkinIni; }

  private:
    std::unique_ptr<testfs::TempDir> copy_;
    std::unique_ptr<CSysParam> param_;
    ScriptedDialogService dialogs_;
    ScopedDialogService installed_{&dialogs_};
};

// Records the commands a pane hands on.
struct CommandLog {
    std::vector<UINT> ids;
    CommandSink Sink() {
        return [this](UINT id) { ids.push_back(id); };
    }
};

// A mixer line that remembers what was done to it.
class FakeLine : public PaneVolumeLine {
  public:
    explicit FakeLine(int level) : level(level) {}
    bool IsLineReady() override { return true; }
    int GetLevel() override { return level; }
    bool SetLevel(int l) override {
        level = l;
        sets.push_back(l);
        return true;
    }
    void EnableLine() override { ++enabled; }
    void DisableLine() override { ++disabled; }
    void SetChangeCallback(std::function<void(int)> cb) override { callback = std::move(cb); }

    int level;
    std::vector<int> sets;
    int enabled = 0;
    int disabled = 0;
    std::function<void(int)> callback;
};

class FakeMixer : public PaneMixer {
  public:
    int FindMicrophoneLine() override { return micLine; }
    std::unique_ptr<PaneVolumeLine> OpenInputLine(int index) override {
        opened.push_back(index);
        auto line = std::make_unique<FakeLine>(inputLevel);
        lastInput = line.get();
        return line;
    }
    std::unique_ptr<PaneVolumeLine> OpenWaveOut() override {
        auto line = std::make_unique<FakeLine>(waveLevel);
        lastWave = line.get();
        return line;
    }
    int WaveOutLevel() override { return waveLevel; }

    int micLine = 2;
    int inputLevel = 30000;
    int waveLevel = 50000;
    std::vector<int> opened;
    FakeLine* lastInput = nullptr;
    FakeLine* lastWave = nullptr;
};

// Mouse input as the window system would deliver it.
void MouseMove(QWidget* w, QPoint at);
void MousePress(QWidget* w, QPoint at);
void MouseRelease(QWidget* w, QPoint at);
// Move, press and release at the same point.
void Click(QWidget* w, QPoint at);

// A member record.
USER_RECORD Member(DWORD id, const char* name, DWORD role, DWORD flags = 0);

// Renders the widget into <build folder>/panes-shots/<name>.png; the path written.
std::filesystem::path SaveShot(QWidget* w, const std::string& name);

}  // namespace panestest
