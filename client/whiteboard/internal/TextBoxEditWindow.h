// The window of a text box's in-place edit: a plain multi-line edit that reports its changes
// and the Escape key to its owner.
#pragma once

#include <QPlainTextEdit>
#include <functional>

class TextBoxEditWindow : public QPlainTextEdit {
  public:
    explicit TextBoxEditWindow(QWidget* parent);

    std::function<void()> onEscape;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
