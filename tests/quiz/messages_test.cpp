// The quiz messages and files byte for byte, the readers' handling of hostile input, scoring,
// counting and the vote report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bytes_fixture.h"
#include "quiz/QuizFiles.h"
#include "quiz/QuizMessages.h"
#include "temp_dir_fixture.h"

namespace {

using namespace quiz;
using Bytes = std::vector<BYTE>;

using testbytes::Hex;

// The body a receiver gets: the relay header's first 16 bytes dropped.
std::span<const BYTE> Body(const Bytes& message) {
    return std::span<const BYTE>(message).subspan(16);
}

QuizContent Sample() {
    QuizContent c;
    c.question = "Q?";
    c.choices = {"yes", "no", "x", "", ""};
    c.flag = 1;
    c.single = 1;
    c.key = 0x01;
    return c;
}

TEST(QuizMessages, GoldenBytes) {
    EXPECT_EQ(BuildQuizStop(7), Hex("0000 2301 FDFFFFFF 07000000 0017 3101 07000000"));
    EXPECT_EQ(BuildQuizStop(7).size(), 20u);
    EXPECT_EQ(BuildQuizStart(7, Sample()), Hex("00002301 FDFFFFFF 07000000 01173101 07000000"
                                               "01 01 01 0200 513F 03 796573 02 6E6F 01 78 00 00"));
    EXPECT_EQ(BuildQuizAnswer(9, 7, 0x05), Hex("00002201 07000000 09000000 01173101 09000000 05"));
    const WORD answers[] = {0x0105, 0x0002};
    EXPECT_EQ(BuildTestAnswer(9, 7, answers),
              Hex("00002201 07000000 09000000 01173101 09000000 02000000 0500 0200"));
    const TestResultEntry entries[] = {{1, 10}, {2, 20}, {3, 0}};
    const Bytes result = BuildTestResult(5, entries);
    EXPECT_EQ(result.size(), 37u);
    EXPECT_EQ(result, Hex("00153101 09 05000000 03000000 01000000 0A000000 02000000 14000000 "
                          "03000000 00000000"));
    EXPECT_TRUE(BuildTestResult(5, {}).empty());
}

TEST(QuizMessages, RoundTrips) {
    const auto start = ParseQuizStart(Body(BuildQuizStart(7, Sample())));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->teacherId, 7u);
    EXPECT_EQ(start->content, Sample());
    const auto quiz = ParseTeacherAnswer(Body(BuildQuizAnswer(9, 7, 0x1F)));
    ASSERT_TRUE(quiz);
    EXPECT_FALSE(quiz->test);
    EXPECT_EQ(quiz->studentId, 9u);
    EXPECT_EQ(quiz->mask, 0x1F);
    const WORD answers[] = {1, 4, 0};
    const auto test = ParseTeacherAnswer(Body(BuildTestAnswer(9, 7, answers)));
    ASSERT_TRUE(test && test->test);
    EXPECT_EQ(test->words, (std::vector<WORD>{1, 4, 0}));
    const TestResultEntry entries[] = {{1, 10}};
    const auto back =
        ParseTestResult(std::span<const BYTE>(BuildTestResult(3, entries)).subspan(4));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->classroomId, 3u);
    EXPECT_EQ(back->entries.size(), 1u);
}

TEST(QuizMessages, HostileBodiesDropped) {
    Bytes big = Hex("07000000 00 00 00 0004");  // question of 1024 bytes
    big.resize(big.size() + 1024 + 5, 'a');
    Bytes atLimit = Hex("07000000 00 00 00 FF03");  // 1023 bytes: taken
    atLimit.resize(atLimit.size() + 1023, 'a');
    atLimit.resize(atLimit.size() + 5, 0);
    struct Case {
        const char* name;
        Bytes body;
        bool start;
    } cases[] = {
        {"empty", {}, false},
        {"sender only", Hex("07000000"), false},
        {"truncated head", Hex("07000000 00 00"), false},
        {"question past the end", Hex("07000000 00 00 00 0500 4142"), false},
        {"question of 1024 bytes", big, false},
        {"choice past the end", Hex("07000000 00 00 00 0100 41 01 42 09 43"), false},
        {"choices missing", Hex("07000000 00 00 00 0100 41 00 00"), false},
        {"question of 1023 bytes", atLimit, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseQuizStart(c.body).has_value(), c.start) << c.name;

    struct AnswerCase {
        const char* name;
        Bytes body;
        bool taken;
    } answers[] = {
        {"4 bytes", Hex("09000000"), false},
        {"6 bytes", Hex("09000000 0102"), false},
        {"count past the end", Hex("09000000 03000000 0100"), false},
        {"count of 201", Hex("09000000 C9000000"), false},
        {"one-byte answers", Hex("09000000 02000000 0102"), false},
        {"count 0", Hex("09000000 00000000"), true},
        {"quiz", Hex("09000000 03"), true},
    };
    for (const AnswerCase& c : answers)
        EXPECT_EQ(ParseTeacherAnswer(c.body).has_value(), c.taken) << c.name;
    EXPECT_FALSE(ParseTestResult(Hex("09 01000000 02000000 01000000 02000000")));
    EXPECT_FALSE(ParseTestResult(Hex("08 01000000 01000000 01000000 02000000")));
}

TEST(QuizScoring, ExactLetters) {
    const WORD paper[] = {0x0405, 0x0401, 0x0402};  // A|C, A, B, 4 points each
    EXPECT_EQ(ScoreAnswers(paper, std::vector<WORD>{0x01, 0x01, 0x02}), 8u);  // A against A|C
    EXPECT_EQ(ScoreAnswers(paper, std::vector<WORD>{0x05, 0x01, 0x02}), 12u);
    EXPECT_EQ(ScoreAnswers(paper, std::vector<WORD>{0x05}), 4u);  // fewer answers
    EXPECT_EQ(ScoreAnswers(paper, std::vector<WORD>{0x05, 0x01, 0x02, 0x01}), 12u);
}

TEST(QuizCounting, FourStudentVote) {
    const DWORD masks[] = {0x01, 0x01, 0x05, 0x02};
    const QuizCounts c = CountAnswers(masks);
    EXPECT_EQ(c.total, 4);
    EXPECT_EQ(c.letters[0], 3);
    EXPECT_EQ(c.letters[2], 1);
    EXPECT_EQ(c.waived, 0);
    EXPECT_EQ(CountText(c.letters[0], c.total), "3/4, 75.00%");
    EXPECT_EQ(CountText(c.letters[2], c.total), "1/4, 25.00%");
    const DWORD withWaiver[] = {0x01, 0x05, 0x00, 0x00};
    EXPECT_EQ(CountAnswers(withWaiver).waived, 2);
    EXPECT_EQ(CountText(0, 0), "0/0, 0.00%");
}

TEST(QuizReport, GoldenText) {
    QuizContent c = Sample();
    const DWORD masks[] = {0x01, 0x00};
    const ReportRow rows[] = {{"ann", 0x01}, {"bob", 0x00}};
    const std::string report = VoteReport("2026-01-02  03:04", c, CountAnswers(masks), rows);
    const std::string slashes(62, '/');
    const std::string expected =
        "2026-01-02  03:04\r\n\r\nSecret vote\r\nVote content:\r\nQ?\r\n\r\n" + slashes +
        "\r\n"
        "A: yes\r\n1/2, 50.00% \r\n\r\n"
        "B: no\r\n0/2, 0.00% \r\n\r\n"
        "C: x\r\n0/2, 0.00% \r\n\r\n"
        "D: \r\n0/2, 0.00% \r\n\r\n"
        "E: \r\n0/2, 0.00% \r\n\r\n"
        "Vote result:\r\nTotal:2   A:1   B:0    C:0    D:0    E:0     Waive:1\r\n\r\n\r\n" +
        slashes +
        "\r\nVote list:\r\nIndex  UserName  Result\r\n1:     ann      A\r\n2:     bob      \r\n";
    EXPECT_EQ(report, expected);
}

TEST(QuizFiles, PaperGoldenAndRoundTrip) {
    TestPaper p;
    p.title = "Unit 1";
    p.words.assign(25, 0x0400);
    p.minutes = 30;
    const Bytes bytes = WritePaperBytes(p);
    EXPECT_EQ(bytes.size(), 336u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10),
              Bytes({'K', 'e', 'l', 'v', 'a', 'n', '2', '.', '0', 0}));
    const PaperRead back = ReadPaperBytes(bytes);
    ASSERT_EQ(back.error, FileError::kNone);
    EXPECT_EQ(back.paper.title, "Unit 1");
    EXPECT_EQ(back.paper.words, p.words);
    EXPECT_EQ(back.paper.minutes, 30u);
    EXPECT_FALSE(back.paper.hasDocument);

    p.hasDocument = true;
    p.documentName = "paper.txt";
    p.document = {'h', 'i'};
    const Bytes withDoc = WritePaperBytes(p);
    EXPECT_EQ(withDoc.size(), 336u + 128 + 4 + 2);
    const PaperRead doc = ReadPaperBytes(withDoc);
    EXPECT_TRUE(doc.paper.hasDocument);
    EXPECT_EQ(doc.paper.documentName, "paper.txt");
    EXPECT_EQ(doc.paper.document, p.document);
}

TEST(QuizFiles, HostilePapers) {
    TestPaper p;
    p.words.assign(3, 0x0201);
    Bytes good = WritePaperBytes(p);
    Bytes caps = good;
    for (std::size_t i = 0; i < 9; ++i)
        caps[i] = static_cast<BYTE>(std::toupper(caps[i]));
    EXPECT_EQ(ReadPaperBytes(caps).error, FileError::kNone);
    EXPECT_EQ(ReadPaperBytes(Bytes(good.begin(), good.begin() + 9)).error, FileError::kFormat);
    EXPECT_EQ(ReadPaperBytes(Bytes(good.begin(), good.begin() + 200)).error, FileError::kFormat);
    Bytes wrong = good;
    wrong[12] = 'X';
    EXPECT_EQ(ReadPaperBytes(wrong).error, FileError::kFormat);
    // A count past the end keeps what is there.
    Bytes huge = good;
    huge[278] = 0xFF;
    huge[279] = 0xFF;
    huge[280] = 0xFF;
    huge[281] = 0x7F;
    const PaperRead h = ReadPaperBytes(huge);
    EXPECT_EQ(h.error, FileError::kNone);
    EXPECT_LE(h.paper.words.size(), 5u);
    // A document size past the end is cut to the file.
    p.hasDocument = true;
    p.documentName = "d.txt";
    p.document = {1, 2, 3};
    Bytes doc = WritePaperBytes(p);
    doc[doc.size() - 7] = 0xFF;
    doc[doc.size() - 6] = 0xFF;
    EXPECT_EQ(ReadPaperBytes(doc).paper.document.size(), 3u);
}

TEST(QuizFiles, DocumentNames) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"paper.doc", true},    {"", false},     {"..", false},  {".", false},    {"../x", false},
        {"/etc/passwd", false}, {"a\\b", false}, {"a/b", false}, {"x..y", false}, {"c:x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(SafeDocumentName(c.name).has_value(), c.safe) << c.name;
}

TEST(QuizFiles, DocumentSavedWithoutExecuteBits) {
    testfs::TempDir dir;
    TestPaper p;
    p.hasDocument = true;
    p.documentName = "run.sh";
    p.document = {'#', '!'};
    const auto path = SaveDocument(dir.Path(), p);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->parent_path(), dir.Path());
    using std::filesystem::perms;
    const perms mode = std::filesystem::status(*path).permissions();
    EXPECT_EQ(mode & (perms::owner_exec | perms::group_exec | perms::others_exec), perms::none);
    p.documentName = "../escape";
    EXPECT_FALSE(SaveDocument(dir.Path(), p));
}

TEST(QuizFiles, VoteFile) {
    const Bytes bytes = WriteVoteBytes(Sample());
    EXPECT_EQ(bytes.size(), kVoteFileSize);
    EXPECT_EQ(bytes[918], 1);
    EXPECT_EQ(bytes[920], 1);
    const auto back = ReadVoteBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Sample());
    const auto short920 = ReadVoteBytes(Bytes(bytes.begin(), bytes.end() - 1));
    ASSERT_TRUE(short920);
    EXPECT_EQ(short920->key, 0);
    EXPECT_EQ(short920->single, 1);
    Bytes caps = bytes;
    for (std::size_t i = 10; i < 21; ++i)
        caps[i] = static_cast<BYTE>(std::toupper(caps[i]));
    EXPECT_TRUE(ReadVoteBytes(caps));
    EXPECT_FALSE(ReadVoteBytes(Bytes(bytes.begin(), bytes.begin() + 100)));
}

}  // namespace
