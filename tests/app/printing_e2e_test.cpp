// Real Quorvel programs through the loopback server with its course folders served over HTTP:
// the teacher prints a three-page PDF to the whiteboard; a student who receives pushed files,
// one who downloads them and one who joins later all show pages 1 to 3 as background
// pictures. A Word document uploaded as a course lands as "<login>\<n>.kvz" and its page is
// served at "<login>/<n>/<page>.htm", where the teacher's and a student's browsers open it.
// Pictures of every frame are written when QV_PRINTING_SHOT_DIR names a folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kPrintWaitMs = 90000;

std::string PrintingConfig() {
    // Test data only: these passwords exist for the tests.
    return "[Server]\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=120\n"
           "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=30\n"
           "MulticastGroup=239.255.42.1\nMulticastPort=7800\nBandwidth=0\nCourse=courses\n"
           "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher T\nId=1\nRole=1\n"
           "SendProtocol=1\n"
           "[AccountS1]\nLogin=s1\nPassword=p1\nName=Pushed One\nId=11\nRole=2\n"
           "ReceiveProtocol=2\n"
           "[AccountS2]\nLogin=s2\nPassword=p2\nName=Loader Two\nId=12\nRole=2\n"
           "ReceiveProtocol=1\n"
           "[AccountS3]\nLogin=s3\nPassword=p3\nName=Late Three\nId=13\nRole=2\n"
           "ReceiveProtocol=1\n";
}

// The teacher distributes by pushing to those who take pushed files, at a raised speed.
constexpr char kTeacherConfig[] = "[NETWORK]\nDistributeByMulti=1\nFileSendSpeed=8000000\n";

std::string PrintShotDir() {
    const char* dir = std::getenv("QV_PRINTING_SHOT_DIR");
    return dir ? dir : "";
}

e2e::Env ShotSettings(const std::string& name) {
    if (PrintShotDir().empty()) return {};
    return {{"print-shot", PrintShotDir() + "/" + name + ".png"}};
}

// A member of the class; the driver's settings and a configuration of his own.
e2e::Start PrintMember(const std::string& login, const std::string& password, unsigned port,
                       const e2e::Env& settings, const std::string& seedConfig = "") {
    e2e::Start start = e2e::Member(login, password, port, e2e::Settings(settings));
    start.seedConfig = seedConfig;
    return start;
}

void WritePdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(48);
    painter.setFont(font);
    for (int i = 0; i < 3; ++i) {
        if (i) {
            writer.setPageOrientation(i == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
            writer.newPage();
        }
        painter.drawRect(painter.viewport().adjusted(200, 200, -200, -200));
        painter.drawText(400, 1000, QStringLiteral("P%1").arg(i + 1));
    }
}

TEST(PrintingE2e, PagesReachPushedDownloadingAndLateMembers) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    testfs::TempDir dir;
    const QString pdf = QString::fromStdString((dir.Path() / "three.pdf").string());
    WritePdf(pdf);
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(PrintingConfig(), {"--http"}));
    ASSERT_NE(server.HttpPort(), 0u);
    e2e::Program pushed(PrintMember("s1", "p1", server.TcpPort(), ShotSettings("pushed")));
    e2e::Program loader(PrintMember("s2", "p2", server.TcpPort(), ShotSettings("downloading")));
    ASSERT_TRUE(pushed.WaitFor("state: ", kPrintWaitMs)) << pushed.Output();
    ASSERT_TRUE(loader.WaitFor("state: ", kPrintWaitMs)) << loader.Output();
    auto settings = ShotSettings("teacher");
    settings.push_back({"print", pdf.toStdString() + "|2"});
    e2e::Program teacher(PrintMember("teacher", "tpw", server.TcpPort(), settings, kTeacherConfig));
    ASSERT_TRUE(teacher.WaitFor("printing: sent teacher\\", kPrintWaitMs)) << teacher.Output();
    EXPECT_TRUE(teacher.WaitFor("printing: pages 3", kPrintWaitMs)) << teacher.Output();
    EXPECT_TRUE(pushed.WaitFor("printing: pages 3", kPrintWaitMs)) << pushed.Output();
    EXPECT_TRUE(loader.WaitFor("printing: pages 3", kPrintWaitMs)) << loader.Output();
    // A member who joins later is told the package's name and loads the same pages.
    e2e::Program late(PrintMember("s3", "p3", server.TcpPort(), ShotSettings("late")));
    EXPECT_TRUE(late.WaitFor("printing: pages 3", kPrintWaitMs)) << late.Output();
    // No page files are left in anyone's received files.
    for (const e2e::Program* c : {&pushed, &loader, &late}) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(c->Home() / "data")) {
            const std::string name = e.path().filename().string();
            EXPECT_FALSE(name.ends_with(".jkv") || name.ends_with(".emf")) << e.path();
        }
    }
}

// GET of an address on loopback; the body, or nothing when the answer is not 200.
std::optional<std::string> HttpGet(const std::string& url) {
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0) return std::nullopt;
    const std::size_t slash = url.find('/', prefix.size());
    const int port = std::stoi(url.substr(prefix.size(), slash - prefix.size()));
    const std::string path = url.substr(slash);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    if (answer.rfind("HTTP/1.0 200", 0) != 0) return std::nullopt;
    const std::size_t body = answer.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

// A Word document (made by the office suite from text at test time) uploaded from the course
// dialog: converted to HTML, packed, sent as "teacher\<n>.kvz", unpacked by the server and
// its page served at the address the course now holds.
TEST(PrintingE2e, WordCourseUploadIsServedAsAWebCourse) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice not installed";
    testfs::TempDir dir;
    testfs::WriteFile(dir.Path() / "lesson.txt", "Quadratic equations lesson\n");
    QProcess make;
    make.start(QStringLiteral("soffice"),
               {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                QStringLiteral("-env:UserInstallation=file://") +
                    QString::fromStdString((dir.Path() / "profile").string()),
                QStringLiteral("--convert-to"), QStringLiteral("doc"), QStringLiteral("--outdir"),
                QString::fromStdString(dir.Path().string()),
                QString::fromStdString((dir.Path() / "lesson.txt").string())});
    ASSERT_TRUE(make.waitForFinished(60000));
    const auto doc = dir.Path() / "lesson.doc";
    ASSERT_TRUE(std::filesystem::exists(doc));
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(PrintingConfig(), {"--http"}));
    e2e::Env studentSettings;
    if (!PrintShotDir().empty())
        studentSettings.push_back({"course-shot", PrintShotDir() + "/course-student.png"});
    e2e::Program student(PrintMember("s2", "p2", server.TcpPort(), studentSettings));
    ASSERT_TRUE(student.WaitFor("state: ", kPrintWaitMs)) << student.Output();
    e2e::Program teacher(
        PrintMember("teacher", "tpw", server.TcpPort(), {{"course-upload", doc.string()}}));
    const std::string prefix =
        "course: uploaded http://127.0.0.1:" + std::to_string(server.HttpPort()) +
        "/courses/teacher/";
    ASSERT_TRUE(teacher.WaitFor(prefix, kPrintWaitMs)) << teacher.Output();
    ASSERT_TRUE(teacher.WaitFor("lesson.htm\n", kPrintWaitMs)) << teacher.Output();
    const std::string& out = teacher.Output();
    const std::size_t at = out.find(prefix) + std::string("course: uploaded ").size();
    const std::string address = out.substr(at, out.find('\n', at) - at);
    // "<n>/lesson.htm" below the teacher's folder, n the package's number.
    const std::string rest =
        address.substr(prefix.size() - std::string("course: uploaded ").size());
    EXPECT_EQ(rest.substr(rest.find('/')), "/lesson.htm");
    const std::string n = rest.substr(0, rest.find('/'));
    EXPECT_FALSE(n.empty());
    EXPECT_EQ(n.find_first_not_of("0123456789"), std::string::npos);
    const auto page = HttpGet(address);
    ASSERT_TRUE(page) << address;
    EXPECT_NE(page->find("Quadratic equations lesson"), std::string::npos);
    // The package itself is stored as the uploader's "<n>.kvz".
    EXPECT_TRUE(HttpGet("http://127.0.0.1:" + std::to_string(server.HttpPort()) +
                        "/courses/teacher/" + n + ".kvz"));
    // The teacher's courseware shows the course and the class follows: the student's browser
    // opens the same page from the course folder.
    EXPECT_TRUE(teacher.WaitFor("course: page " + address, kPrintWaitMs)) << teacher.Output();
    EXPECT_TRUE(student.WaitFor("course: page " + address, kPrintWaitMs)) << student.Output();
    if (!PrintShotDir().empty()) {
        EXPECT_TRUE(student.WaitFor("course: shot", kPrintWaitMs)) << student.Output();
    }
    // Nothing outside the course folders is served.
    EXPECT_FALSE(HttpGet("http://127.0.0.1:" + std::to_string(server.HttpPort()) +
                         "/courses/../../etc/passwd"));
}

}  // namespace
