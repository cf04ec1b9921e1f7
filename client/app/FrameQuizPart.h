// Quizzes, votes and test papers in the main frame: the teacher's "Quiz" command (the quiz and
// vote dialog with all members), the teacher's "Test paper" command (the test-paper editor
// with the member list's students), the quiz traffic (WM_USER+203) and the answer sheet of a
// received test paper.
#pragma once

#include <QPointer>

#include <memory>
#include <span>
#include <string>

#include "app/FramePart.h"
#include "base/BaseTypes.h"
#include "quiz/QuizDialogs.h"
#include "quiz/QuizServices.h"
#include "quiz/TestPaperDialogs.h"

class CMainFrame;

class FrameQuizPart : public FramePart {
  public:
    static constexpr int kCmdQuiz = 32824;
    // The test-paper editor: a teacher command of this program's own.
    static constexpr int kCmdTestPaper = 32910;

    explicit FrameQuizPart(CMainFrame& frame);
    ~FrameQuizPart() override;
    FrameQuizPart(const FrameQuizPart&) = delete;
    FrameQuizPart& operator=(const FrameQuizPart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // One quiz message: sub-code and the body (sender id first).
    void OnQuizMessage(WORD subCode, std::span<const BYTE> body);
    void OpenTestPaper(const std::string& path);

    quiz::CQuizTeacherDlg* TeacherDialog() const { return teacher_; }
    quiz::CQuizStudentDlg* StudentDialog() const { return student_; }
    quiz::CQuizDlg* PaperEditor() const { return editor_; }
    quiz::CAnswerSheetDlg* AnswerSheet() const { return sheet_; }
    const quiz::QuizServices& Services() const { return services_; }
    // Answers that reached the teacher side and no window took (no window for their kind, a
    // stopped quiz or test, a member not in the list).
    int AnswersNotTaken() const { return answersNotTaken_; }

    // The teacher's quiz window (command 32824) and the test-paper editor (32910), opened or
    // brought to the front.
    void OpenQuiz();
    void OpenEditor();

  private:
    void RefreshServices();

    CMainFrame& frame_;
    quiz::QuizServices services_;
    QPointer<quiz::CQuizTeacherDlg> teacher_;
    QPointer<quiz::CQuizStudentDlg> student_;
    QPointer<quiz::CQuizDlg> editor_;
    QPointer<quiz::CAnswerSheetDlg> sheet_;
    int answersNotTaken_ = 0;
};
