// Test papers: the teacher's editor (the answer key and scores of each question, the time
// allowed, an attached document, saving and opening papers, distributing one to the class,
// collecting and scoring the answers, reporting the scores) and the student's answer sheet.
#pragma once

#include <QDialog>

#include <filesystem>
#include <vector>

#include "base/BaseTypes.h"
#include "quiz/QuizFiles.h"
#include "quiz/QuizMessages.h"
#include "quiz/QuizServices.h"

class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace quiz {

class QuizGrid;

class CTestPaperSettingDlg : public QDialog {
  public:
    CTestPaperSettingDlg(int questions, int score, QWidget* parent = nullptr);
    int Questions() const;
    int Score() const;
    void SetValues(int questions, int score);
    void accept() override;

  private:
    QSpinBox* questions_;
    QSpinBox* score_;
};

struct ResultRecord {
    DWORD id = 0;
    std::vector<WORD> answers;
    DWORD score = 0;
};

class CQuizDlg : public QDialog {
  public:
    enum Column { kColStudent, kColStatus, kColResult, kColTime };

    CQuizDlg(const QuizServices& services, QWidget* parent = nullptr);

    // Students other than me whose records exist; one result record each.
    void SetStudents(const std::vector<DWORD>& ids);
    // Scores a student's sheet while a test runs (Start to Stop); false when it is not taken.
    bool UpdateResult(const TeacherAnswer& answer);

    void New();
    void Open();
    bool OpenPath(const QString& path);
    bool Save();
    bool SaveTo(const QString& path);
    void DeleteMarked();
    void Setting();
    // Applies a setting as the settings dialog's OK does.
    void ApplySetting(int questions, int score);
    void ViewPaper();
    void PrevPage();
    void NextPage();
    void Toggle(int index, int column);
    void Start();
    void Stop();
    void SaveResult();

    const std::vector<WORD>& Words() const { return paper_.words; }
    int PageStart() const;
    bool PrevEnabled() const;
    bool NextEnabled() const;
    bool Modified() const { return modified_; }
    bool Testing() const { return testing_; }
    const std::vector<ResultRecord>& Results() const { return results_; }
    QTreeWidgetItem* Row(DWORD id) const;
    void SetTitle(const QString& title);
    void SetMinutes(int minutes);
    // The attached document's full path (the editor's copy).
    void AttachDocument(const std::filesystem::path& path);

  private:
    void ShowPage(int start);
    TestPaper PaperForSave() const;
    bool AskSave();

    const QuizServices& services_;
    TestPaper paper_;
    std::filesystem::path documentPath_;
    QString path_;
    int score_ = 2;
    bool modified_ = false;
    bool testing_ = false;
    std::int64_t startMs_ = 0;
    std::vector<ResultRecord> results_;
    QTabWidget* tabs_;
    QLineEdit* title_;
    QSpinBox* minutes_;
    QuizGrid* grid_;
    QPushButton* prev_;
    QPushButton* next_;
    QPushButton* start_;
    QPushButton* stop_;
    QTreeWidget* list_;
};

class CAnswerSheetDlg : public QDialog {
  public:
    CAnswerSheetDlg(const QuizServices& services, QWidget* parent = nullptr);

    // Reads the paper; its document goes into the received-files folder and is opened.
    bool LoadPaper(const QString& path);
    void OnTestStopped(WORD subCode, std::span<const BYTE> body);
    void Tick();
    void Submit();
    void PrevPage();
    void NextPage();
    void Toggle(int index, int letter);

    QString RemainingText() const;
    bool Submitted() const { return submitted_; }
    const std::vector<WORD>& Answers() const { return answers_; }
    DWORD TeacherId() const { return teacherId_; }
    void SetTeacherId(DWORD id) { teacherId_ = id; }
    bool TimerRunning() const;

    // The close box and Cancel.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void SendAnswers();
    void UpdateRemaining();
    void ShowPage(int start);

    const QuizServices& services_;
    DWORD teacherId_ = 0;
    std::vector<WORD> keys_;
    std::vector<WORD> answers_;
    int minutes_ = 0;
    int elapsed_ = 0;
    bool submitted_ = false;
    QLineEdit* title_;
    QLineEdit* remaining_;
    QuizGrid* grid_;
    QPushButton* prev_;
    QPushButton* next_;
    QPushButton* submit_;
    QTimer* timer_;
};

}  // namespace quiz
