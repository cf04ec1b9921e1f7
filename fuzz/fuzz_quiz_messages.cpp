// The quiz readers (start at a student, answers at the teacher, test result at the server):
// never read past the body, keep within their bounds, and read back what the builders wrote.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/fuzz_check.h"
#include "quiz/QuizMessages.h"

using fuzzcheck::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quiz;
    const std::span<const BYTE> body(data, size);
    if (const auto start = ParseQuizStart(body)) {
        Check(start->content.question.size() <= kMaxQuestionBytes);
        const auto built = BuildQuizStart(start->teacherId, start->content);
        const auto again = ParseQuizStart(std::span<const BYTE>(built).subspan(16));
        Check(again && again->content == start->content);
    }
    if (const auto answer = ParseTeacherAnswer(body)) {
        Check(answer->test ? size == 8 + 2 * answer->words.size() : size == kQuizAnswerBody);
        Check(answer->words.size() <= kMaxPaperQuestions);
    }
    if (const auto result = ParseTestResult(body)) Check(size == 9 + 8 * result->entries.size());
    return 0;
}
