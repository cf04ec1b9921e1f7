// The quiz traffic: a quiz or vote put to the class, the answers going back to the teacher, the
// stop, the students' test-paper answers and the scores the teacher reports to the server.
//
// Start, answer and stop are server command 23 relayed by the server (delivery class 3):
//   start   0x01311701 to the class:   u8 flag, u8 single, u8 key, u16 L, L bytes question,
//                                      5 x {u8 M, M bytes choice}
//   answer  0x01311701 to the teacher: u8 mask                        (body 5 bytes)
//   test    0x01311701 to the teacher: u32 n, n x u16 answer word     (body 8 + 2n bytes)
//   stop    0x01311700 to the class:   nothing
// A receiver is handed the body after the relay header's first 16 bytes: the sender's id, then
// the payload. The test result goes straight to the server, with no sender id:
//   0x01311500, u8 9, u32 classroom, u32 n, n x {u32 id, u32 score}   (13 + 8n bytes)
//
// Every reader checks every length against the body; anything else is dropped (nullopt).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ProtocolHeaders.h"

namespace quiz {

inline constexpr COMMAND_WORD kWordQuizData = 0x01311701;  // start, answers
inline constexpr COMMAND_WORD kWordQuizStop = 0x01311700;
inline constexpr COMMAND_WORD kWordTestResult = 0x01311500;
inline constexpr BYTE kTestResultOperation = 9;
inline constexpr WORD kSubCodeStop = 0;
inline constexpr WORD kSubCodeData = 1;

inline constexpr int kChoices = 5;
inline constexpr std::size_t kMaxQuestionBytes = 1023;
inline constexpr std::size_t kMaxQuestionChars = 250;
inline constexpr std::size_t kMaxChoiceChars = 40;
inline constexpr std::size_t kMaxPaperQuestions = 200;
inline constexpr BYTE kLetterBits = 0x1F;
inline constexpr WORD kDeleteMark = 0x20;
inline constexpr std::size_t kQuizAnswerBody = 5;

// Answer mask: bit 0 = A ... bit 4 = E; 0 = waived.
// The letters of a mask joined by "|" ("A|C"); empty for 0.
std::string MaskLetters(unsigned mask);

struct QuizContent {
    std::string question;
    std::array<std::string, kChoices> choices;
    BYTE flag = 0;    // secret vote
    BYTE single = 0;  // 1: single choice
    BYTE key = 0;     // the right letters
    bool operator==(const QuizContent&) const = default;
};

// A start as a student receives it.
struct QuizStart {
    DWORD teacherId = 0;
    QuizContent content;
};

// What reaches the teacher under the one data word.
struct TeacherAnswer {
    DWORD studentId = 0;
    bool test = false;        // a test-paper answer (else a quiz answer)
    BYTE mask = 0;            // quiz answer
    std::vector<WORD> words;  // test answer, one per question (letters in bits 0-4)
};

struct TestResultEntry {
    DWORD id = 0;
    DWORD score = 0;
};

// Whole messages, relay header included, ready for the main server link.
std::vector<BYTE> BuildQuizStart(DWORD myId, const QuizContent& content);
std::vector<BYTE> BuildQuizAnswer(DWORD myId, DWORD teacherId, BYTE mask);
std::vector<BYTE> BuildTestAnswer(DWORD myId, DWORD teacherId, std::span<const WORD> answers);
std::vector<BYTE> BuildQuizStop(DWORD myId);
// Empty for no entries: nothing is sent then.
std::vector<BYTE> BuildTestResult(DWORD classroomId, std::span<const TestResultEntry> entries);

// body = the sender's id, then the payload. A start whose question is longer than
// kMaxQuestionBytes or whose texts run past the body is refused.
std::optional<QuizStart> ParseQuizStart(std::span<const BYTE> body);
// A body of exactly 5 bytes is a quiz answer, 8 + 2n (n <= 200) a test answer; other lengths
// are refused.
std::optional<TeacherAnswer> ParseTeacherAnswer(std::span<const BYTE> body);
// The sender id at the start of any quiz body; nullopt when shorter than 4 bytes.
std::optional<DWORD> BodySender(std::span<const BYTE> body);
// A test result as the server reads it (after the word): nullopt unless exactly 13 + 8n bytes
// with the operation byte 9.
struct TestResult {
    DWORD classroomId = 0;
    std::vector<TestResultEntry> entries;
};
std::optional<TestResult> ParseTestResult(std::span<const BYTE> afterWord);

// The score of one student's answers against the paper's words: a question counts its score
// (bits 8-15) when the answer's letters equal the key's exactly. Only the first
// min(answers, words) questions count.
DWORD ScoreAnswers(std::span<const WORD> paperWords, std::span<const WORD> answers);

// Counts over a quiz's answer masks (one per student; 0 = none or waived).
struct QuizCounts {
    int total = 0;
    std::array<int, kChoices> letters{};
    int waived = 0;  // masks equal to 0
};
QuizCounts CountAnswers(std::span<const DWORD> masks);
// "%d/%d, %.2f%%" for one letter (0.00% when nobody answered).
std::string CountText(int count, int total);

// The vote report, lines joined with CR LF. dateLine is "%Y-%m-%d  %H:%M" of the moment.
struct ReportRow {
    std::string name;
    DWORD mask = 0;
};
std::string VoteReport(const std::string& dateLine, const QuizContent& content,
                       const QuizCounts& counts, std::span<const ReportRow> rows);

}  // namespace quiz
