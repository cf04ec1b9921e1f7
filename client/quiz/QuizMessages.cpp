#include "quiz/QuizMessages.h"

#include <algorithm>
#include <cstdio>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "protocol/ProtocolHeaders.h"

namespace quiz {

std::string MaskLetters(unsigned mask) {
    std::string out;
    for (int i = 0; i < kChoices; ++i) {
        if (!(mask & (1u << i))) continue;
        if (!out.empty()) out += '|';
        out += static_cast<char>('A' + i);
    }
    return out;
}

std::vector<BYTE> BuildQuizStart(DWORD myId, const QuizContent& content) {
    ByteWriter out(64 + content.question.size());
    AppendRelayHeaderToGroup(out, kGroupWholeClass, kWordQuizData, myId);
    out.WriteU8(content.flag);
    out.WriteU8(content.single);
    out.WriteU8(content.key & kLetterBits);
    const std::size_t q = std::min(content.question.size(), kMaxQuestionBytes);
    out.WriteU16(static_cast<WORD>(q));
    out.WriteBytes(content.question.data(), q);
    for (const std::string& choice : content.choices) {
        const std::size_t m = std::min<std::size_t>(choice.size(), 255);
        out.WriteU8(static_cast<BYTE>(m));
        out.WriteBytes(choice.data(), m);
    }
    return out.Take();
}

std::vector<BYTE> BuildQuizAnswer(DWORD myId, DWORD teacherId, BYTE mask) {
    ByteWriter out(kRelayHeaderSize + 1);
    AppendRelayHeaderToUser(out, teacherId, kWordQuizData, myId);
    out.WriteU8(mask & kLetterBits);
    return out.Take();
}

std::vector<BYTE> BuildTestAnswer(DWORD myId, DWORD teacherId, std::span<const WORD> answers) {
    const std::size_t n = std::min(answers.size(), kMaxPaperQuestions);
    ByteWriter out(kRelayHeaderSize + 4 + 2 * n);
    AppendRelayHeaderToUser(out, teacherId, kWordQuizData, myId);
    out.WriteU32(static_cast<DWORD>(n));
    for (std::size_t i = 0; i < n; ++i)
        out.WriteU16(static_cast<WORD>(answers[i] & kLetterBits));
    return out.Take();
}

std::vector<BYTE> BuildQuizStop(DWORD myId) {
    ByteWriter out(kRelayHeaderSize);
    AppendRelayHeaderToGroup(out, kGroupWholeClass, kWordQuizStop, myId);
    return out.Take();
}

std::vector<BYTE> BuildTestResult(DWORD classroomId, std::span<const TestResultEntry> entries) {
    if (entries.empty()) return {};
    ByteWriter out(13 + 8 * entries.size());
    out.WriteU32(kWordTestResult);
    out.WriteU8(kTestResultOperation);
    out.WriteU32(classroomId);
    out.WriteU32(static_cast<DWORD>(entries.size()));
    for (const TestResultEntry& e : entries) {
        out.WriteU32(e.id);
        out.WriteU32(e.score);
    }
    return out.Take();
}

std::optional<DWORD> BodySender(std::span<const BYTE> body) {
    if (body.size() < 4) return std::nullopt;
    ByteReader r(body);
    return r.ReadU32();
}

std::optional<QuizStart> ParseQuizStart(std::span<const BYTE> body) {
    ByteReader r(body);
    QuizStart start;
    start.teacherId = r.ReadU32();
    start.content.flag = r.ReadU8();
    start.content.single = r.ReadU8();
    start.content.key = r.ReadU8() & kLetterBits;
    const WORD q = r.ReadU16();
    if (!r.Ok() || q > kMaxQuestionBytes || !r.Has(q)) return std::nullopt;
    start.content.question.resize(q);
    r.ReadBytes(start.content.question.data(), q);
    for (std::string& choice : start.content.choices) {
        const BYTE m = r.ReadU8();
        if (!r.Ok() || !r.Has(m)) return std::nullopt;
        choice.resize(m);
        r.ReadBytes(choice.data(), m);
    }
    if (!r.Ok()) return std::nullopt;
    // Texts end at a NUL as the windows show them.
    auto cut = [](std::string& s) { s.resize(std::min(s.size(), s.find('\0'))); };
    cut(start.content.question);
    for (std::string& choice : start.content.choices)
        cut(choice);
    return start;
}

std::optional<TeacherAnswer> ParseTeacherAnswer(std::span<const BYTE> body) {
    ByteReader r(body);
    TeacherAnswer answer;
    answer.studentId = r.ReadU32();
    if (!r.Ok()) return std::nullopt;
    if (body.size() == kQuizAnswerBody) {
        answer.mask = r.ReadU8() & kLetterBits;
        return answer;
    }
    const DWORD n = r.ReadU32();
    if (!r.Ok() || n > kMaxPaperQuestions || body.size() != 8 + 2 * std::size_t{n})
        return std::nullopt;
    answer.test = true;
    answer.words.resize(n);
    for (WORD& w : answer.words)
        w = r.ReadU16() & kLetterBits;
    return answer;
}

std::optional<TestResult> ParseTestResult(std::span<const BYTE> afterWord) {
    ByteReader r(afterWord);
    if (r.ReadU8() != kTestResultOperation) return std::nullopt;
    TestResult result;
    result.classroomId = r.ReadU32();
    const DWORD n = r.ReadU32();
    if (!r.Ok() || n == 0 || r.Remaining() / 8 < n || r.Remaining() != 8 * std::size_t{n})
        return std::nullopt;
    result.entries.resize(n);
    for (TestResultEntry& e : result.entries) {
        e.id = r.ReadU32();
        e.score = r.ReadU32();
    }
    return result;
}

DWORD ScoreAnswers(std::span<const WORD> paperWords, std::span<const WORD> answers) {
    DWORD score = 0;
    const std::size_t n = std::min(paperWords.size(), answers.size());
    for (std::size_t i = 0; i < n; ++i)
        if ((answers[i] & kLetterBits) == (paperWords[i] & kLetterBits))
            score += paperWords[i] >> 8;
    return score;
}

QuizCounts CountAnswers(std::span<const DWORD> masks) {
    QuizCounts c;
    c.total = static_cast<int>(masks.size());
    for (DWORD m : masks) {
        if ((m & kLetterBits) == 0) ++c.waived;
        for (int i = 0; i < kChoices; ++i)
            if (m & (1u << i)) ++c.letters[static_cast<std::size_t>(i)];
    }
    return c;
}

std::string CountText(int count, int total) {
    char buf[64];
    const double pct = total > 0 ? count * 100.0 / total : 0.0;
    std::snprintf(buf, sizeof buf, "%d/%d, %.2f%%", count, total, pct);
    return buf;
}

std::string VoteReport(const std::string& dateLine, const QuizContent& content,
                       const QuizCounts& counts, std::span<const ReportRow> rows) {
    const std::string slashes(62, '/');
    std::string out;
    auto line = [&out](const std::string& s) {
        out += s;
        out += "\r\n";
    };
    line(dateLine);
    line("");
    if (content.flag) line("Secret vote");
    line("Vote content:");
    line(content.question);
    line("");
    line(slashes);
    for (int i = 0; i < kChoices; ++i) {
        const auto k = static_cast<std::size_t>(i);
        line(std::string(1, static_cast<char>('A' + i)) + ": " + content.choices[k]);
        line(CountText(counts.letters[k], counts.total) + " ");
        line("");
    }
    line("Vote result:");
    char buf[160];
    std::snprintf(buf, sizeof buf, "Total:%d   A:%d   B:%d    C:%d    D:%d    E:%d     Waive:%d",
                  counts.total, counts.letters[0], counts.letters[1], counts.letters[2],
                  counts.letters[3], counts.letters[4], counts.waived);
    line(buf);
    line("");
    line("");
    line(slashes);
    line("Vote list:");
    line("Index  UserName  Result");
    int index = 0;
    for (const ReportRow& row : rows) {
        std::snprintf(buf, sizeof buf, "%d:     ", ++index);
        line(buf + row.name + "      " + MaskLetters(row.mask));
    }
    return out;
}

}  // namespace quiz
