// The quiz and vote windows: the teacher's dialog that puts a question to the class and
// watches the answers, the student's answer window and the result dialog with the counts and
// the text report.
#pragma once

#include <QDialog>

#include <array>
#include <vector>

#include "base/BaseTypes.h"
#include "quiz/QuizMessages.h"
#include "quiz/QuizServices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace quiz {

class CQuizTeacherDlg : public QDialog {
  public:
    enum Column { kColStudent, kColStatus, kColResult, kColTime };

    CQuizTeacherDlg(const QuizServices& services, QWidget* parent = nullptr);

    // Every id except mine, each with answer 0; the rows follow.
    void SetStudents(const std::vector<DWORD>& ids);
    // body = u32 student id, u8 answer mask.
    // Takes a quiz answer while the quiz runs (Start to Stop); false when it is not taken.
    bool OnAnswer(const TeacherAnswer& answer);

    QuizContent Content() const;
    void SetContent(const QuizContent& content);
    void SetSingle(bool single);
    void TickKey(int letter, bool on);
    void Start();
    // asks: the Yes/No question is put first.
    void Stop();
    void ShowResult();
    void SaveVote();
    void OpenVote();
    bool Testing() const { return testing_; }
    const std::vector<DWORD>& Students() const { return ids_; }
    const std::vector<DWORD>& Masks() const { return masks_; }
    QTreeWidget* List() const { return list_; }
    QTreeWidgetItem* Row(DWORD id) const;
    // Tab 0 "Question", tab 1 "Control".
    void ShowTab(int index);

    // The close box and Cancel.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool CloseAsked();
    void Fill();

    const QuizServices& services_;
    std::vector<DWORD> ids_;
    std::vector<DWORD> masks_;
    bool testing_ = false;
    std::int64_t startMs_ = 0;
    QPlainTextEdit* question_;
    std::array<QLineEdit*, kChoices> choices_{};
    std::array<QCheckBox*, kChoices> keys_{};
    QCheckBox* flag_;
    QComboBox* single_;
    QTabWidget* tabs_;
    QPushButton* start_;
    QPushButton* stop_;
    QPushButton* result_;
    QTreeWidget* list_;
};

class CQuizStudentDlg : public QDialog {
  public:
    CQuizStudentDlg(const QuizServices& services, QWidget* parent = nullptr);

    // Sub-code 1: a start body; 0: a stop.
    void OnQuizMessage(WORD subCode, std::span<const BYTE> body);
    void TickAnswer(int letter, bool on);
    BYTE TickedMask() const;
    void Submit();
    void Waive();
    bool Answered() const { return answered_; }
    DWORD TeacherId() const { return teacherId_; }
    QString CorrectText() const;
    bool TickEnabled(int letter) const;

    // The close box and Cancel.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void SendAnswer(BYTE mask);
    void Lock();

    const QuizServices& services_;
    DWORD teacherId_ = 0;
    QuizContent content_;
    bool answered_ = false;
    QLabel* question_;
    std::array<QCheckBox*, kChoices> ticks_{};
    std::array<QLabel*, kChoices> choiceLabels_{};
    QCheckBox* flag_;
    QComboBox* single_;
    QLabel* correct_;
    QPushButton* submit_;
    QPushButton* waive_;
};

class CQuizResultDlg : public QDialog {
  public:
    explicit CQuizResultDlg(QWidget* parent = nullptr);
    void SetAnswers(const std::vector<DWORD>& ids, const std::vector<DWORD>& masks);
    // Fills the rows from the fields below and the answers.
    void Prepare(const QuizServices& services);
    const QuizCounts& Counts() const { return counts_; }
    QString RowText(int letter) const;
    // The report under path; false (after the box) when it cannot be written.
    bool SaveReport(const QString& path);
    void Save();

    QuizContent content;

  private:
    const QuizServices* services_ = nullptr;
    std::vector<DWORD> ids_;
    std::vector<DWORD> masks_;
    QuizCounts counts_;
    std::array<QLabel*, kChoices> labels_{};
    std::array<QProgressBar*, kChoices> bars_{};
    std::array<QLabel*, kChoices> texts_{};
};

}  // namespace quiz
