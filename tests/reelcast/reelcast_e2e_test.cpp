// Real Quorvel programs through the loopback server, each on an X server of its own (Xvfb;
// without it, Qt's offscreen screen): the teacher broadcasts a generated MPEG file; both students'
// broadcast windows open and show the colour bars, their sound devices (ALSA's file plugin) get the
// 1 kHz tone; pause, seek and stop follow the teacher; closing the teacher's window closes theirs.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "e2e_fixture.h"
#include "media_fixture.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kWaitMs = 30000;
const QRect kVideo(QPoint(48, 70), QPoint(551, 390));  // the shipped skin's video rectangle

// A private Xvfb; it picks a free display number itself and tells it through a pipe.
class PrivateX {
  public:
    PrivateX() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (pid_ > 0 && ::poll(&p, 1, 10000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~PrivateX() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    PrivateX(const PrivateX&) = delete;
    PrivateX& operator=(const PrivateX&) = delete;
    // Empty when no X server could be had.
    const std::string& Name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// A member on an X server of his own (offscreen without one), the reelcast window's picture
// kept in his shot folder.
class Client {
  public:
    Client(const std::string& login, const std::string& password, unsigned port,
           const e2e::Env& settings = {})
        : program_(MemberStart(login, password, port, settings)) {}
    std::filesystem::path ShotDir() const { return program_.ShotDir(); }
    bool OnX() const { return !x_.Name().empty(); }
    std::filesystem::path Sound() const { return program_.Home() / "played-44100-2.raw"; }
    // Waits until a line of the output after `from` matches; the last such line in *line.
    bool WaitFor(const std::string& expression, std::string* line = nullptr, std::size_t from = 0) {
        const std::regex re(expression);
        return program_.WaitUntil(
            [&] {
                const std::string& output = program_.Output();
                bool found = false;
                for (std::size_t at = from; at < output.size();) {
                    const std::size_t eol = output.find('\n', at);
                    if (eol == std::string::npos) break;
                    const std::string l = output.substr(at, eol - at);
                    if (std::regex_search(l, re)) {
                        found = true;
                        if (line) *line = l;
                    }
                    at = eol + 1;
                }
                return found;
            },
            kWaitMs);
    }
    std::size_t Mark() { return program_.Output().size(); }
    // Waits until the window's picture matches check (bounded); the last picture read.
    bool WaitForShot(const std::function<bool(const QImage&)>& check, QImage* last = nullptr) {
        return program_.WaitUntil(
            [&] {
                const QImage shot((ShotDir() / "reelcast.png").c_str());
                if (last) *last = shot;
                return !shot.isNull() && check(shot);
            },
            kWaitMs);
    }
    std::string Keep(const std::string& name) {
        const std::string to = "/tmp/reelcast_e2e_" + std::to_string(getpid()) + "_" + name;
        std::error_code ec;
        std::filesystem::copy(ShotDir(), to, std::filesystem::copy_options::recursive, ec);
        return " (pictures kept in " + to + ")";
    }
    const std::string& Output() { return program_.Output(); }

  private:
    e2e::Start MemberStart(const std::string& login, const std::string& password, unsigned port,
                           e2e::Env settings) const {
        settings.emplace_back("reelcast-shot", "{shots}");
        e2e::Start start = e2e::Member(login, password, port, e2e::Settings(settings));
        // The sound card: ALSA's file plugin, one file per rate and channel count (the voice
        // path's 8 kHz mono output keeps to its own).
        start.homeFiles = {{".asoundrc",
                            "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \""
                            "{home}/played-%r-%c.raw\"\n  format \"raw\"\n}\n"}};
        if (x_.Name().empty())
            start.env = {{"QT_QPA_PLATFORM", "offscreen"}};
        else
            start.env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x_.Name()}};
        start.mergeErrors = true;
        return start;
    }

    PrivateX x_;
    e2e::Program program_;
};

int Pictures(const std::string& line) {
    std::smatch m;
    static const std::regex re("pictures=(\\d+)");
    return std::regex_search(line, m, re) ? std::stoi(m[1]) : -1;
}

bool ShowsBars(const QImage& shot) {
    return mediatest::ShowsBars(shot.copy(kVideo));
}

double ToneShareOf(const std::filesystem::path& raw, long skipFrames, long frames) {
    std::ifstream in(raw, std::ios::binary);
    std::vector<short> s(static_cast<std::size_t>(frames * 2));
    in.seekg(skipFrames * 4);
    in.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
    if (in.gcount() < static_cast<std::streamsize>(s.size() * 2)) return 0;
    return mediatest::ToneShare(s.data(), frames, 2, 44100, 1000);
}

TEST(ReelcastEndToEnd, TeacherBroadcastsStudentsFollow) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    testfs::TempDir scratch;
    const auto film = scratch.Path() / "pattern.mpg";
    ASSERT_TRUE(mediatest::WriteMpeg(film, 30.0));
    const auto steps = scratch.Path() / "steps";
    std::ofstream(steps).close();
    const auto step = [&](const std::string& s) {
        std::ofstream(steps, std::ios::app) << s << "\n";
    };
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    Client s1("s1", "p1", server.TcpPort());
    Client s2("s2", "p2", server.TcpPort());
    ASSERT_TRUE(s1.WaitFor("state: .*Student One")) << s1.Output();
    ASSERT_TRUE(s2.WaitFor("state: .*Student Two")) << s2.Output();
    Client teacher("teacher", "tpw", server.TcpPort(),
                   {{"reelcast-file", film.string() + ":2"}, {"reelcast-steps", steps.string()}});
    ASSERT_TRUE(teacher.WaitFor("reelcast: started 1")) << teacher.Output();
    // The teacher's window plays and his member flag says he broadcasts.
    ASSERT_TRUE(teacher.WaitFor("reelcast: open=1 sender=1 running=1 pictures=[1-9].* flag=1"))
        << teacher.Output();
    // Both students' windows open and play: pictures with the bars, the tone in the sound.
    for (Client* s : {&s1, &s2}) {
        ASSERT_TRUE(s->WaitFor("reelcast: open=1 sender=0 running=1 pictures=[1-9]"))
            << s->Output();
        QImage last;
        ASSERT_TRUE(s->WaitForShot(ShowsBars, &last)) << s->Output() << s->Keep("student");
    }
    ASSERT_TRUE(teacher.WaitForShot(ShowsBars)) << teacher.Keep("teacher");
    // On an X server the window is really on the screen, centred, the film in its video area.
    if (s1.OnX()) {
        const QRect onScreen = kVideo.translated((1280 - 600) / 2, (1024 - 460) / 2);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < end) {
            const QImage screen((s1.ShotDir() / "screen.png").c_str());
            seen = !screen.isNull() && mediatest::ShowsBars(screen.copy(onScreen));
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        EXPECT_TRUE(seen) << s1.Keep("screen");
    }
    for (Client* s : {&s1, &s2}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < end &&
               (!std::filesystem::exists(s->Sound()) ||
                std::filesystem::file_size(s->Sound()) < 44100 * 4 * 2))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_GT(ToneShareOf(s->Sound(), 44100 / 2, 44100), 0.8) << s->Output();
    }
    // A member who comes in now is told and starts at the next head repeat.
    Client s3("s3", "p3", server.TcpPort());
    ASSERT_TRUE(s3.WaitFor("reelcast: open=1 sender=0 running=1 pictures=[1-9]")) << s3.Output();
    ASSERT_TRUE(s3.WaitForShot(ShowsBars)) << s3.Output() << s3.Keep("late");
    // Pause: the students' players hold; play: they go on.
    std::size_t m1 = s1.Mark(), m2 = s2.Mark();
    step("pause");
    for (auto [s, m] : {std::pair{&s1, m1}, std::pair{&s2, m2}})
        ASSERT_TRUE(s->WaitFor("paused=1", nullptr, m)) << s->Output();
    // (a picture already on its way when the pause came may still be shown: look a moment later)
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    std::string a, b;
    ASSERT_TRUE(s1.WaitFor("paused=1", &a, s1.Mark()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(s1.WaitFor("paused=1", &b, s1.Mark()));
    EXPECT_EQ(Pictures(a), Pictures(b)) << a << " / " << b;
    m1 = s1.Mark();
    m2 = s2.Mark();
    step("play");
    for (auto [s, m] : {std::pair{&s1, m1}, std::pair{&s2, m2}})
        ASSERT_TRUE(s->WaitFor("running=1 .*paused=0", nullptr, m)) << s->Output();
    // Seek to about 80 % of the film: the students show frames from there.
    step("seek 52000");
    for (Client* s : {&s1, &s2}) {
        ASSERT_TRUE(s->WaitForShot([](const QImage& shot) {
            return mediatest::FrameNumberOf(shot.copy(kVideo)) > 500 && ShowsBars(shot);
        })) << s->Output()
            << s->Keep("seek");
    }
    if (std::getenv("QV_KEEP_PICTURES")) {
        std::printf("%s\n%s\n", s1.Keep("student").c_str(), teacher.Keep("teacher").c_str());
    }
    // Stop: the students' players stop, their windows stay.
    m1 = s1.Mark();
    m2 = s2.Mark();
    step("stop");
    for (auto [s, m] : {std::pair{&s1, m1}, std::pair{&s2, m2}})
        ASSERT_TRUE(s->WaitFor("reelcast: open=1 sender=0 running=0", nullptr, m)) << s->Output();
    // Close: the teacher's window goes and tells the class; the students' windows close.
    m1 = s1.Mark();
    m2 = s2.Mark();
    step("close");
    const std::size_t m3 = s3.Mark();
    for (auto [s, m] : {std::pair{&s1, m1}, std::pair{&s2, m2}, std::pair{&s3, m3}})
        ASSERT_TRUE(s->WaitFor("reelcast: open=0 sender=0 running=0", nullptr, m)) << s->Output();
    ASSERT_TRUE(teacher.WaitFor("reelcast: open=0 .* flag=0", nullptr, teacher.Mark()));
}

}  // namespace
