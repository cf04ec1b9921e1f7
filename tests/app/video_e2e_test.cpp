// Real Quorvel programs with the synthetic camera log into the loopback server: the teacher
// casts his camera to the class and both students see the colour bars in a video bar, through
// the server by UDP and over the video links (SendProtocol 0).
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "server_fixture.h"

namespace {

// A member with the synthetic camera; pictures of his video bars in his shot folder.
e2e::Start VideoMember(const std::string& login, const std::string& password, unsigned port,
                       e2e::Env settings = {}) {
    settings.emplace_back("video-shot", "{shots}");
    return e2e::Member(login, password, port, e2e::Settings(settings), {{"QV_CAMERA", "pattern"}});
}

// The bars' colours, left to right, in the picture area of a bar's picture (the caption strip
// is left out: the picture is found as the widest run of non-grey rows).
void ExpectColourBars(const std::filesystem::path& png) {
    QImage img(QString::fromStdString(png.string()));
    ASSERT_FALSE(img.isNull()) << png;
    img = img.convertToFormat(QImage::Format_RGB32);
    // Find the picture: the row a third down the lower part where white starts on the left.
    const int y = img.height() / 2;
    int left = -1, right = -1;
    for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200 && left < 0) left = x;
        if (left >= 0 && qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60) right = x;  // blue
    }
    ASSERT_GE(left, 0) << "no white bar in " << png;
    ASSERT_GT(right, left) << "no blue bar in " << png;
    // Seven bars from the start of white to the end of blue.
    const double bar = (right - left + 1) / 7.0;
    const unsigned want[7] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF};
    for (int i = 0; i < 7; ++i) {
        const QRgb p = img.pixel(left + static_cast<int>((i + 0.5) * bar), y);
        const int dr = std::abs(qRed(p) - static_cast<int>((want[i] >> 16) & 0xFF));
        const int dg = std::abs(qGreen(p) - static_cast<int>((want[i] >> 8) & 0xFF));
        const int db = std::abs(qBlue(p) - static_cast<int>(want[i] & 0xFF));
        EXPECT_LE(dr + dg + db, 120) << png << " bar " << i << " " << std::hex << p;
    }
}

std::string VideoConfig(int teacherSendProtocol) {
    // Test data only: these passwords exist for the tests.
    return "[Server]\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=120\n"
           "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=30\n"
           "MulticastGroup=239.255.42.1\nMulticastPort=7800\nBandwidth=0\n"
           "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher T\nId=1\nRole=1\nSendProtocol=" +
           std::to_string(teacherSendProtocol) +
           "\n"
           "[AccountS1]\nLogin=s1\nPassword=p1\nName=Student One\nId=11\nRole=2\n"
           "[AccountS2]\nLogin=s2\nPassword=p2\nName=Student Two\nId=12\nRole=2\n";
}

class TeacherCast : public testing::TestWithParam<int> {};

TEST_P(TeacherCast, BothStudentsSeeTheColourBars) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(VideoConfig(GetParam())));
    e2e::Program teacher(VideoMember("teacher", "tpw", server.TcpPort(), {{"cast-video", "2"}}));
    e2e::Program s1(VideoMember("s1", "p1", server.TcpPort()));
    e2e::Program s2(VideoMember("s2", "p2", server.TcpPort()));
    ASSERT_TRUE(
        teacher.WaitFor(GetParam() == 0 ? "video: casting 1 by links" : "video: casting 1 by udp"))
        << teacher.Output();
    for (e2e::Program* s : {&s1, &s2}) {
        ASSERT_TRUE(s->WaitFor("video: bar 1 member 1 pictures")) << s->Output();
        ASSERT_TRUE(s->WaitFor("video: shot")) << s->Output();
        ExpectColourBars(s->ShotDir() / "bar1.png");
    }
    // The programs end in order with the cast and the play windows running.
    EXPECT_TRUE(s1.Terminate());
    EXPECT_TRUE(teacher.Terminate());
}

// 1: frames by UDP through the server; 0: on the teacher's two video links.
INSTANTIATE_TEST_SUITE_P(SendProtocol, TeacherCast, testing::Values(1, 0));

// The last picture count printed for the member's bar ("... member <id> pictures <n>"), -1
// before the first.
long LastPictures(const std::string& output, unsigned member) {
    const std::string mark = "member " + std::to_string(member) + " pictures ";
    long last = -1;
    for (std::size_t at = output.find(mark); at != std::string::npos;
         at = output.find(mark, at + 1))
        last = std::max(last, std::strtol(output.c_str() + at + mark.size(), nullptr, 10));
    return last;
}

TEST(StudentCast, TheTeacherStillReceivesAfterTheStudentsCameraIsReset) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(VideoConfig(1)));
    e2e::Program teacher(VideoMember("teacher", "tpw", server.TcpPort()));
    // The settings sheet's Compress page: another video size, OK, and yes to the reset.
    e2e::Start student = VideoMember("s1", "p1", server.TcpPort(), {{"cast-video", "1"}});
    student.script +=
        "wait Logged in to\n"
        "sleep 3000\n"
        "command 32799\n"
        "tab Compress\n"
        "choose CPSConfig 2\n"
        "click CPSConfig OK\n"
        "click QMessageBox Yes\n"
        "gone CPSConfig\n";
    e2e::Program s1(student);
    ASSERT_TRUE(s1.WaitFor("video: casting 1 by udp")) << s1.Output();
    ASSERT_TRUE(teacher.WaitFor("video: bar 1 member 11 pictures")) << teacher.Output();
    ASSERT_TRUE(s1.WaitForStep("state: script done")) << s1.Output();
    // Pictures keep coming after the reset (each count is printed every 10 pictures).
    const long before = LastPictures(teacher.Output(), 11);
    ASSERT_GE(before, 0);
    EXPECT_TRUE(teacher.WaitUntil([&] {
        return LastPictures(teacher.Output(), 11) >= before + 30;
    })) << teacher.Output();
    EXPECT_TRUE(s1.Terminate());
    EXPECT_TRUE(teacher.Terminate());
}

}  // namespace
