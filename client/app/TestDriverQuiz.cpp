#include "app/TestDriverQuiz.h"

#include <QApplication>
#include <QMetaObject>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/CMainFrame.h"
#include "app/FrameQuizPart.h"
#include "config/CSysParam.h"
#include "quiz/QuizMessages.h"
#include "quiz/TestPaperDialogs.h"

namespace {

// "A,B,AC": one answer word a question, letters in bits 0-4.
std::vector<WORD> LetterWords(const QString& text) {
    std::vector<WORD> words;
    for (const QString& part : text.split(',')) {
        WORD w = 0;
        for (const QChar c : part)
            if (c >= 'A' && c <= 'E') w |= static_cast<WORD>(1u << (c.unicode() - 'A'));
        words.push_back(w);
    }
    return words;
}

QWidget* ShownTopLevel(const QString& className) {
    const std::string name = className.toStdString();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        const std::string type = typeid(*w).name();
        if (type.find(name) != std::string::npos) return w;
    }
    return nullptr;
}

}  // namespace

bool TryQuizStep(CMainFrame& frame, const QString& verb, const QString& rest, bool* known,
                 const std::function<void(const QString&)>& print) {
    *known = true;
    FrameQuizPart* part = frame.FindPart<FrameQuizPart>();
    if (verb == "paper") {
        quiz::CQuizDlg* editor = part ? part->PaperEditor() : nullptr;
        const QStringList v = rest.split(' ', Qt::SkipEmptyParts);
        if (!editor || !editor->isVisible() || v.size() != 3) return false;
        const std::vector<WORD> keys = LetterWords(v[0]);
        editor->ApplySetting(static_cast<int>(keys.size()), v[1].toInt());
        for (std::size_t q = 0; q < keys.size(); ++q)
            for (int letter = 0; letter < 5; ++letter)
                if (keys[q] & (1u << letter)) editor->Toggle(static_cast<int>(q), letter);
        editor->SetTitle(QStringLiteral("Test paper"));
        editor->SetMinutes(v[2].toInt());
        const auto path =
            std::filesystem::path(frame.Context().param.m_szReceiveDir) / "test-paper.kqz";
        std::filesystem::create_directories(path.parent_path());
        if (!editor->SaveTo(QString::fromStdString(path.string()))) return false;
        // Queued: the distribution runs a window of its own, in which the script goes on. The
        // control page, with the rows and Stop, comes to the front as the teacher watches it.
        QMetaObject::invokeMethod(
            editor,
            [editor] {
                if (auto* tabs = editor->findChild<QTabWidget*>()) tabs->setCurrentIndex(1);
                editor->Start();
            },
            Qt::QueuedConnection);
        print(QStringLiteral("paper started"));
        return true;
    }
    if (verb == "sheet") {
        quiz::CAnswerSheetDlg* sheet = part ? part->AnswerSheet() : nullptr;
        if (!sheet || !sheet->isVisible() || sheet->Submitted()) return false;
        const std::vector<WORD> answers = LetterWords(rest);
        for (std::size_t q = 0; q < answers.size() && q < sheet->Answers().size(); ++q)
            for (int letter = 0; letter < 5; ++letter)
                if (answers[q] & (1u << letter)) sheet->Toggle(static_cast<int>(q), letter);
        print(QStringLiteral("sheet ticked"));
        return true;
    }
    if (verb == "late-sheet") {
        if (!part || part->AnswerSheet()) return false;
        const quiz::QuizServices& s = part->Services();
        const std::vector<WORD> answers = LetterWords(rest);
        s.Send(quiz::BuildTestAnswer(s.myId, s.teacherId ? s.teacherId() : 0, answers));
        print(QStringLiteral("late sheet sent"));
        return true;
    }
    if (verb == "row") {
        QWidget* window = ShownTopLevel(rest.section(' ', 0, 0));
        const QString text = rest.section(' ', 1);
        if (!window) return false;
        for (QTreeWidget* list : window->findChildren<QTreeWidget*>()) {
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QStringList cells;
                for (int c = 0; c < list->columnCount(); ++c)
                    cells << list->topLevelItem(i)->text(c);
                const QString row = cells.join(' ');
                if (row.contains(text)) {
                    print("row " + row);
                    return true;
                }
            }
        }
        return false;
    }
    if (verb == "not-taken") {
        if (!part || part->AnswersNotTaken() < rest.toInt()) return false;
        print(QStringLiteral("answers not taken %1").arg(part->AnswersNotTaken()));
        return true;
    }
    *known = false;
    return false;
}
