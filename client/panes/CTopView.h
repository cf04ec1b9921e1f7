// The top pane of the classroom window: a skinned pane ("TeacherTop" / "StudentTop") with the
// view menu on a right click. The menu also holds the skin choice (one item per skin folder)
// and, on the student side whose skin has no record button, the course recording.
#pragma once

#include <functional>
#include <memory>

#include "panes/CSkinFormView.h"

class QMenu;

class CTopView : public CSkinFormView {
    Q_OBJECT
  public:
    static constexpr UINT kTemplateId = 161;

    explicit CTopView(CSysParam& param, QWidget* parent = nullptr);

    // Tells whether the class-window bar (the bar that holds the seat pane) is shown, for the
    // check mark of "Class window".
    void SetClassWindowVisible(std::function<bool()> visible) { classWindow_ = std::move(visible); }
    // Whether a command of the menu is enabled and ticked now (the frame's command states).
    void SetCommandState(std::function<bool(UINT id)> enabled,
                         std::function<bool(UINT id)> ticked) {
        enabled_ = std::move(enabled);
        ticked_ = std::move(ticked);
    }
    // The view menu as it would pop up now (translated, checked, trimmed); its items hand
    // their command to the command sink.
    std::unique_ptr<QMenu> BuildContextMenu();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    std::function<bool()> classWindow_;
    std::function<bool(UINT)> enabled_;
    std::function<bool(UINT)> ticked_;
};
