// The answer grid of the test-paper editor and the answer sheet: ten questions a page, one
// column per letter (and the delete mark in the editor); a circle per cell, filled when the
// bit is set. A click toggles the bit.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "base/BaseTypes.h"

namespace quiz {

class QuizGrid : public QWidget {
  public:
    static constexpr int kRowsPerPage = 10;

    QuizGrid(int columns, std::vector<WORD>& words, QWidget* parent = nullptr);

    void SetPageStart(int start);
    int PageStart() const { return pageStart_; }
    // Toggles bit column of question index (no-op outside the list).
    void Toggle(int index, int column);
    void SetEnabledForInput(bool on) { input_ = on; }
    void SetOnToggled(std::function<void()> f) { onToggled_ = std::move(f); }
    QSize sizeHint() const override { return QSize(60 + 40 * columns_, 30 * kRowsPerPage); }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int columns_;
    std::vector<WORD>& words_;
    int pageStart_ = 0;
    bool input_ = true;
    std::function<void()> onToggled_;
};

// The page start that keeps index n − 1 visible: the last page starts at ((n − 1) / 10) × 10.
int LastPageStart(int questions);
// The page start after the list shrank to n questions.
int ClampPageStart(int pageStart, int questions);
// Shows the grid's page from start (held to the questions there are) and enables the previous
// and next page buttons for it.
void ShowGridPage(QuizGrid* grid, int questions, int start, QWidget* prev, QWidget* next);

}  // namespace quiz
