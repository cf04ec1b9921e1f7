#include "quiz/QuizControlTab.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quiz {

QuizControlTab AddQuizControlTab(QTabWidget* tabs, const QString& resultButton) {
    QuizControlTab tab;
    auto* control = new QWidget(tabs);
    auto* cl = new QVBoxLayout(control);
    tab.list = new QTreeWidget(control);
    tab.list->setRootIsDecorated(false);
    tab.list->setHeaderLabels({QStringLiteral("Student"), QStringLiteral("Status"),
                               QStringLiteral("Result"), QStringLiteral("Time used")});
    cl->addWidget(tab.list);
    auto* buttons = new QHBoxLayout;
    tab.start = new QPushButton(QStringLiteral("Start"), control);
    tab.stop = new QPushButton(QStringLiteral("Stop"), control);
    tab.result = new QPushButton(resultButton, control);
    tab.stop->setEnabled(false);
    buttons->addWidget(tab.start);
    buttons->addWidget(tab.stop);
    buttons->addWidget(tab.result);
    cl->addLayout(buttons);
    tabs->addTab(control, QStringLiteral("Control"));
    return tab;
}

}  // namespace quiz
