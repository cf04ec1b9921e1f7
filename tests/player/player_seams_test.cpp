// The player's frame as the program composes it leaves no seam of its parts empty: every
// std::function through which a part reaches the rest of the player is filled, and every such
// member declared in the player's headers is one the frame reports (a new one left out of the
// composition fails here).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "player/CKvPlayerApp.h"
#include "player/CMainFrame.h"
#include "player/CPlayerConfig.h"
#include "player_fixture.h"
#include "temp_dir_fixture.h"

using namespace pltest;

namespace {

std::filesystem::path PlayerSourceDir() {
    const char* dir = std::getenv("QV_SOURCE_DIR");
    return (dir ? std::filesystem::path(dir) : std::filesystem::path(".")) / "player";
}

// The std::function members declared in the player's headers (as the repository's seam check
// finds them).
std::set<std::string> DeclaredSeams() {
    const std::regex member(R"(std::function<[^;{}]*?>\s+(\w+)\s*(?:;|\{\s*\}|=\s*nullptr))");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PlayerSourceDir())) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        for (auto it = std::sregex_iterator(s.begin(), s.end(), member);
             it != std::sregex_iterator(); ++it)
            names.insert((*it)[1].str());
    }
    return names;
}

class SeamsTest : public ::testing::Test {
  protected:
    testfs::TempDir dir_;
    testfs::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.Path() / "cfg").string()};
    testfs::ScopedEnv data_{"XDG_DATA_HOME", (dir_.Path() / "data").string()};
};

TEST_F(SeamsTest, TheProgramsFrameFillsEverySeamOfItsParts) {
    CPlayerConfig config(dir_.Path());
    // The program's own options; only the browser and the sound are stand-ins here.
    PlayerFrameOptions options = CKvPlayerApp::ProgramFrameOptions();
    options.view.browser = std::make_unique<FakeBrowser>();
    options.view.voice = false;
    options.dockStateFile = dir_.Path() / "PlayerDefault.knc";
    CMainFrame frame(config, std::move(options));

    const PlayerSeams seams = frame.Seams();
    std::set<std::string> reported;
    int videoWindowSeams = 0;
    for (const PlayerSeam& seam : seams) {
        EXPECT_TRUE(seam.filled) << seam.name << " is left empty by the player's frame";
        reported.insert(seam.name.substr(seam.name.find('.') + 1));
        if (seam.name.rfind("CPlayerVideoWnd", 0) == 0) ++videoWindowSeams;
    }
    EXPECT_EQ(videoWindowSeams, 3 * 9) << "the nine video windows";

    const std::set<std::string> declared = DeclaredSeams();
    ASSERT_FALSE(declared.empty()) << "no player headers under " << PlayerSourceDir();
    for (const std::string& name : declared)
        EXPECT_TRUE(reported.count(name)) << name << " is declared but not composed by the frame";
}

}  // namespace
