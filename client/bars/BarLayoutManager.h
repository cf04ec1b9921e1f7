// Saving and loading the frame's window layout and bar state. Every operation goes through the
// bar-state profile: the bars and the frame write their state into it and the layout document
// copies it from there into a file, or the document's values are written into it and the bars
// and the frame read them back. The profile is an IniFile kept in the per-user settings folder
// ("BrelmontQuorvel_UI.ini"); its sections are those the layout files carry, under the prefix
// "Quorvin-UI".
//
// Bars whose sizes are saved: the eight video bars (500 to 507), the own-video bar (109) and
// the member-list bar (110); every bar handed in takes part in the docking state.
//
// User-interface thread only.
#pragma once

#include <QRect>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "bars/BarState.h"
#include "bars/CWLayoutDoc.h"
#include "platform/IniFile.h"

class CZControlBar;
class QMainWindow;

class BarLayoutManager {
  public:
    static constexpr std::string_view kProfileName = "BrelmontQuorvel_UI";
    static constexpr std::string_view kSectionPrefix = "Quorvin-UI";
    static constexpr std::string_view kProfileFileName = "BrelmontQuorvel_UI.ini";
    // A restored frame is at least this large and at most the screen.
    static constexpr int kMinFrameWidth = 320;
    static constexpr int kMinFrameHeight = 240;

    // bars: every bar of the frame; profileFile: where the bar state is kept between runs
    // (empty: AppPaths::ConfigDir()/kProfileFileName).
    BarLayoutManager(QMainWindow& frame, std::vector<CZControlBar*> bars,
                     std::filesystem::path profileFile = {});

    // The screen area that floating bars and the frame are held in (default: the frame's
    // screen's available area).
    void SetScreenArea(std::function<QRect()> area) { m_screenArea = std::move(area); }
    QRect ScreenArea() const;

    IniFile& Profile() { return m_profile; }
    const std::filesystem::path& ProfileFile() const { return m_profile.Path(); }

    // Empties the bar-state profile (not the file).
    void ClearProfileKey();
    void SaveAllBarStates(std::string_view section);
    void LoadAllBarStates(std::string_view section);

    // The layout file operations. Save: false when the file cannot be written. Load: false
    // when the file is missing or damaged, in which case nothing changes on screen.
    bool SaveLayout(const std::filesystem::path& path);
    bool LoadLayout(const std::filesystem::path& path);
    bool LoadLayoutRemapped(const std::filesystem::path& path,
                            const std::vector<std::int32_t>& barIds);

    // Told (besides the log) when a layout file is there but cannot be used; the frame says it
    // in its window.
    void SetDamagedLayoutHandler(std::function<void(const std::filesystem::path&)> handler) {
        m_damaged = std::move(handler);
    }

    // Only the bar state, kept in the profile file.
    bool SaveBarStateNow();
    void LoadBarStateNow();

    const CWLayoutDoc& Document() const { return m_LayoutDoc; }
    const std::vector<CZControlBar*>& Bars() const { return m_bars; }
    std::vector<UINT> BarIds() const;

    // The frame's placement as a layout stores it, and the placement applied with its numbers
    // held to the screen.
    LayoutPlacement CapturePlacement() const;
    void ApplyPlacement(const LayoutPlacement& placement);

  private:
    bool Load(const std::filesystem::path& path, const std::vector<std::int32_t>* barIds);
    std::function<void(const std::filesystem::path&)> m_damaged;
    bool SavesSizes(const CZControlBar* bar) const;

    QMainWindow& m_frame;
    std::vector<CZControlBar*> m_bars;
    IniFile m_profile;
    CWLayoutDoc m_LayoutDoc;
    std::function<QRect()> m_screenArea;
};
