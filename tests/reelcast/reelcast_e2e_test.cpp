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
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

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

class Client {
  public:
    Client(const std::string& login, const std::string& password, unsigned port,
           const std::vector<std::pair<QString, QString>>& extraEnv) {
        const auto runtime = home_.Path() / "run";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(ShotDir());
        ::chmod(runtime.c_str(), 0700);
        // The sound card: ALSA's file plugin, one file per rate and channel count (the voice
        // path's 8 kHz mono output keeps to its own).
        std::ofstream(home_.Path() / ".asoundrc")
            << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \""
            << (home_.Path() / "played-%r-%c.raw").string() << "\"\n  format \"raw\"\n}\n";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (x_.Name().empty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", QString::fromStdString(x_.Name()));
        }
        env.insert("HOME", QString::fromStdString(home_.Path().string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.Path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home_.Path() / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("QUORVEL_TEST_PRINT_STATE", "1");
        env.insert("QUORVEL_TEST_REELCAST_SHOT", QString::fromStdString(ShotDir().string()));
        for (const auto& [name, value] : extraEnv)
            env.insert(name, value);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QString::fromStdString(srvtest::ClientBinary().string()),
                       {QString::fromStdString("127.0.0.1;" + login + ";" + password + ";1;" +
                                               std::to_string(port) + ";")});
    }
    ~Client() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    std::filesystem::path ShotDir() const { return home_.Path() / "shots"; }
    bool OnX() const { return !x_.Name().empty(); }
    std::filesystem::path Sound() const { return home_.Path() / "played-44100-2.raw"; }
    // Waits until a line of the output after `from` matches; the last such line in *line.
    bool WaitFor(const std::string& expression, std::string* line = nullptr, std::size_t from = 0) {
        const std::regex re(expression);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            Read();
            std::size_t at = from;
            bool found = false;
            while (at < output_.size()) {
                const std::size_t eol = output_.find('\n', at);
                if (eol == std::string::npos) break;
                const std::string l = output_.substr(at, eol - at);
                if (std::regex_search(l, re)) {
                    found = true;
                    if (line) *line = l;
                }
                at = eol + 1;
            }
            if (found) return true;
            if (process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(200);
        }
        return false;
    }
    std::size_t Mark() {
        Read();
        return output_.size();
    }
    // Waits until the window's picture matches check (bounded); the last picture read.
    bool WaitForShot(const std::function<bool(const QImage&)>& check, QImage* last = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            Read();
            QImage shot((ShotDir() / "reelcast.png").c_str());
            if (last) *last = shot;
            if (!shot.isNull() && check(shot)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    std::string Keep(const std::string& name) {
        const std::string to = "/tmp/reelcast_e2e_" + std::to_string(getpid()) + "_" + name;
        std::error_code ec;
        std::filesystem::copy(ShotDir(), to, std::filesystem::copy_options::recursive, ec);
        return " (pictures kept in " + to + ")";
    }
    const std::string& Output() {
        Read();
        return output_;
    }

  private:
    void Read() { output_ += process_.readAll().toStdString(); }
    PrivateX x_;
    testfs::TempDir home_;
    QProcess process_;
    std::string output_;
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
    Client s1("s1", "p1", server.TcpPort(), {});
    Client s2("s2", "p2", server.TcpPort(), {});
    ASSERT_TRUE(s1.WaitFor("state: .*Student One")) << s1.Output();
    ASSERT_TRUE(s2.WaitFor("state: .*Student Two")) << s2.Output();
    Client teacher("teacher", "tpw", server.TcpPort(),
                   {{"QUORVEL_TEST_REELCAST_FILE", QString::fromStdString(film.string() + ":2")},
                    {"QUORVEL_TEST_REELCAST_STEPS", QString::fromStdString(steps.string())}});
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
    Client s3("s3", "p3", server.TcpPort(), {});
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
