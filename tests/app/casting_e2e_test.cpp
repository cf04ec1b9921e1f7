// Real Quorvel programs through the loopback server, driven by scripts as a teacher and his
// students would click: the audition both ways (text lines, a remote codec that lands in the
// student's configuration, the closing question whose Yes lets him speak, and the teacher
// then hears him), set as speaker, "Disable use whiteboard" for the class reaching a student
// who comes later, a network preset landing in the student's configuration, and the kick-out
// (score taken, the student told). Sound goes to ALSA's null device. The programs' pictures of
// both audition dialogs and of the remote-setting dialog are kept (QV_SCREENSHOT_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kCastWaitMs = 90000;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A member whose sound goes to ALSA's null device (no sound card is needed), on the platform
// QV_CLIENT_PLATFORM names (offscreen by default).
e2e::Start CastingMember(const std::string& login, const std::string& password, unsigned port,
                         const std::string& script, const std::string& seedConfig = "") {
    e2e::Start start = e2e::Member(login, password, port, script);
    start.seedConfig = seedConfig;
    start.homeFiles = {{".asoundrc",
                        "pcm.!default { type plug slave.pcm \"null\" }\n"
                        "ctl.!default { type hw card 0 }\n"}};
    const char* platform = std::getenv("QV_CLIENT_PLATFORM");
    start.env = {{"QT_QPA_PLATFORM", platform ? platform : "offscreen"}};
    return start;
}

// Waits for a printed text (after the first time `after` was printed, when given); a failed
// script ends the wait.
bool WaitForLine(e2e::Program& program, const std::string& text, const std::string& after = "") {
    return program.WaitUntil(
               [&] {
                   const std::string& out = program.Output();
                   const std::size_t from = after.empty() ? 0 : out.find(after);
                   return (from != std::string::npos &&
                           out.find(text, from) != std::string::npos) ||
                          out.find("script failed") != std::string::npos;
               },
               kCastWaitMs) &&
           program.Output().find("script failed") == std::string::npos;
}

// The configuration file holds the line, checked until it does (it is written at once).
bool WaitForConfig(e2e::Program& program, const std::string& line) {
    return program.WaitUntil(
        [&] { return ReadFile(program.ConfigDir() / "KvClt.dat").find(line) != std::string::npos; },
        kCastWaitMs);
}

std::string CastingConfig() {
    // Test data only: these passwords exist for the tests.
    return "[Server]\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=120\n"
           "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=30\n"
           "MulticastGroup=239.255.42.1\nMulticastPort=7800\nBandwidth=0\n"
           "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher T\nId=1\nRole=1\n"
           "[AccountS1]\nLogin=s1\nPassword=p1\nName=Student One\nId=11\nRole=2\n"
           "[AccountS2]\nLogin=s2\nPassword=p2\nName=Student Two\nId=12\nRole=2\n";
}

TEST(CastingE2e, AuditionSpeakerRightsPresetAndKickOutBetweenRealClients) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(CastingConfig()));
    testfs::TempDir scripts;
    const std::filesystem::path shots = testfs::ScreenshotDir(scripts);
    const std::string both = "wait Members: Teacher T, Student One\n";
    const std::string teacherScript = both +
                                      "select Student One\n"
                                      "command 32877\n"
                                      "wait Audition: Student One\n"
                                      "type CAuditionDlg Hello student\n"
                                      "enter CAuditionDlg\n"
                                      "choose CAuditionDlg 2\n"
                                      "click CAuditionDlg Remote set\n"
                                      "sleep 2500\n"
                                      "shot " +
                                      (shots / "casting_teacher_audition.png").string() +
                                      "\n"
                                      "click CAuditionDlg OK\n"
                                      "box Audition completed\n"
                                      "click QMessageBox Yes\n"
                                      "wait Speaking: Student One\n"
                                      "select Student One\n"
                                      "command 32888\n"
                                      "wait In charge: Teacher T, Student One\n"
                                      "select *\n"
                                      "command 32853\n"
                                      "wait No whiteboard: Student One, Student Two\n"
                                      "select Student One\n"
                                      "command 32885\n"
                                      "sleep 1500\n"
                                      "shot " +
                                      (shots / "casting_remote_setting.png").string() +
                                      "\n"
                                      "click CRemoteSettingDlg Cancel\n"
                                      "select Student One\n"
                                      "command 32881\n"
                                      "box The setting has sended to the student!\n"
                                      "click QMessageBox OK\n"
                                      "select Student One\n"
                                      "command 32827\n"
                                      "click CScoreDlg OK\n"
                                      "wait Scores: Student One=5\n"
                                      "select Student One\n"
                                      "command 32827\n"
                                      "click CScoreDlg OK\n"
                                      "wait Scores: Student One=10\n"
                                      "select Student One\n"
                                      "command 32834\n"
                                      "wait Members: Teacher T, Student Two\n";
    const std::string studentScript = both +
                                      "wait Audition: Teacher T\n"
                                      "type CAuditionDlg Hello teacher\n"
                                      "enter CAuditionDlg\n"
                                      "sleep 1500\n"
                                      "shot " +
                                      (shots / "casting_student_audition.png").string() +
                                      "\n"
                                      "wait Speaking: Student One\n"
                                      "wait In charge: Teacher T, Student One\n"
                                      "wait No whiteboard: Student One, Student Two\n"
                                      "wait Scores: Student One=5\n"
                                      "box kickouted\n"
                                      "shot " +
                                      (shots / "casting_student_kicked.png").string() +
                                      "\n"
                                      "click QMessageBox OK\n";
    // The student starts with the first codec and keeps the silence in his voice sent.
    const std::string seed = "[Format]\nVoiceCompressStyle=0\nDSV=0\n";
    e2e::Program teacher(CastingMember("teacher", "tpw", server.TcpPort(), teacherScript));
    ASSERT_TRUE(WaitForLine(teacher, "Members: Teacher T")) << teacher.Output();
    e2e::Program student(CastingMember("s1", "p1", server.TcpPort(), studentScript, seed));

    // The audition: both lines on both sides, the codec set from afar kept in the file.
    ASSERT_TRUE(WaitForLine(teacher, "audition: Student One: Hello teacher")) << teacher.Output();
    ASSERT_TRUE(WaitForLine(student, "audition: Teacher T: Hello student")) << student.Output();
    ASSERT_TRUE(WaitForLine(student, "audition: The voice compressor set:G721 32kbps"))
        << student.Output();
    EXPECT_TRUE(WaitForConfig(student, "VoiceCompressStyle=2"));
    // Yes to the closing question: he speaks to the class and the teacher hears him.
    ASSERT_TRUE(WaitForLine(teacher, "voice: heard 11")) << teacher.Output();
    // The whole class may no longer draw: a student who comes later neither.
    ASSERT_TRUE(WaitForLine(teacher, "No whiteboard: Student One")) << teacher.Output();
    e2e::Program later(CastingMember("s2", "p2", server.TcpPort(), ""));
    ASSERT_TRUE(WaitForLine(later, "No whiteboard: Student One, Student Two")) << later.Output();
    // Preset 3 lands in the student's file.
    EXPECT_TRUE(WaitForConfig(student, "VideoFPS=15"));
    EXPECT_TRUE(WaitForConfig(student, "VideoBandWidth=256"));
    // The kick-out: the score goes down by 5 first, then the student is told.
    ASSERT_TRUE(WaitForLine(student, "Scores: Student One=5", "Scores: Student One=10"))
        << student.Output();
    ASSERT_TRUE(WaitForLine(student, "box You have been kickouted")) << student.Output();
    ASSERT_TRUE(WaitForLine(teacher, "state: script done")) << teacher.Output();
    // The kicked program ends; started again, it is refused entry to the classroom.
    EXPECT_TRUE(student.WaitUntil([&] { return !student.Running(); }, kCastWaitMs))
        << student.Output();
    e2e::Program again(
        CastingMember("s1", "p1", server.TcpPort(), "box kickouted\nclick QMessageBox OK\n"));
    EXPECT_TRUE(WaitForLine(again, "state: box You have been kickouted")) << again.Output();
    EXPECT_EQ(again.Output().find("Members: Teacher T, Student One"), std::string::npos);
    for (const char* shot : {"casting_teacher_audition.png", "casting_student_audition.png",
                             "casting_remote_setting.png", "casting_student_kicked.png"})
        EXPECT_GT(std::filesystem::file_size(shots / shot), 1000u) << shot;
}

}  // namespace
