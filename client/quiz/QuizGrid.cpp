#include "quiz/QuizGrid.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>

#include "quiz/QuizServices.h"

namespace quiz {

std::string ElapsedText(std::int64_t ms) {
    const std::int64_t s = ms < 0 ? 0 : ms / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>((s / 3600) % 24),
                  static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    return buf;
}

std::string CountdownText(int seconds) {
    const int r = seconds < 0 ? 0 : seconds;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2d:%2d:%2d", r / 3600, (r / 60) % 60, r % 60);
    return buf;
}

int LastPageStart(int questions) {
    return questions <= 0 ? 0 : ((questions - 1) / QuizGrid::kRowsPerPage) * QuizGrid::kRowsPerPage;
}

int ClampPageStart(int pageStart, int questions) {
    return pageStart > LastPageStart(questions) ? LastPageStart(questions) : pageStart;
}

void ShowGridPage(QuizGrid* grid, int questions, int start, QWidget* prev, QWidget* next) {
    start = std::clamp(start, 0, LastPageStart(questions));
    grid->SetPageStart(start);
    prev->setEnabled(start > 0);
    next->setEnabled(questions - start > QuizGrid::kRowsPerPage);
}

QuizGrid::QuizGrid(int columns, std::vector<WORD>& words, QWidget* parent)
    : QWidget(parent), columns_(columns), words_(words) {
    setMinimumSize(sizeHint());
}

void QuizGrid::SetPageStart(int start) {
    pageStart_ = start < 0 ? 0 : start;
    update();
}

void QuizGrid::Toggle(int index, int column) {
    if (index < 0 || index >= static_cast<int>(words_.size()) || column < 0 || column >= columns_)
        return;
    words_[static_cast<std::size_t>(index)] ^= static_cast<WORD>(1u << column);
    update();
    if (onToggled_) onToggled_();
}

void QuizGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const int left = 30;
    const int cellW = (width() - left) / columns_;
    const int rowH = height() / kRowsPerPage;
    for (int row = 0; row < kRowsPerPage; ++row) {
        const int index = pageStart_ + row;
        if (index >= static_cast<int>(words_.size())) break;
        const int y = row * rowH;
        p.setPen(palette().text().color());
        p.drawText(QRect(0, y, left - 4, rowH), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(index + 1));
        for (int col = 0; col < columns_; ++col) {
            const QRect circle(left + col * cellW + 3, y + 3, 15, 15);
            const bool set = words_[static_cast<std::size_t>(index)] & (1u << col);
            p.setBrush(set ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
            p.drawEllipse(circle);
        }
    }
}

void QuizGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (!input_ || event->button() != Qt::LeftButton) return;
    const int left = 30;
    const int x = static_cast<int>(event->position().x()) - left;
    if (x < 0) return;
    const int cellW = (width() - left) / columns_;
    const int rowH = height() / kRowsPerPage;
    if (cellW <= 0 || rowH <= 0) return;
    Toggle(pageStart_ + static_cast<int>(event->position().y()) / rowH, x / cellW);
}

}  // namespace quiz
