// The "Control" tab the teacher's quiz dialog and test-paper editor share: the list of
// students with their status, result and time used, and the Start, Stop and third (result)
// buttons below it; Stop stays disabled until a start.
#pragma once

#include <QString>

class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace quiz {

struct QuizControlTab {
    QTreeWidget* list = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* result = nullptr;
};

// Adds the tab to tabs; the caller connects the buttons.
QuizControlTab AddQuizControlTab(QTabWidget* tabs, const QString& resultButton);

}  // namespace quiz
