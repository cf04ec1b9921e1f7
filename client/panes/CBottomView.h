// The bottom pane of the classroom window: a skinned pane ("TeacherBottom" /
// "StudentBottom"); it usually holds the volume sliders, the login clock and the banner. A
// right click offers the recording source lines of the sound card and its volume program.
#pragma once

#include <memory>

#include "panes/CSkinFormView.h"

class QMenu;

class CBottomView : public CSkinFormView {
    Q_OBJECT
  public:
    static constexpr UINT kTemplateId = 162;
    explicit CBottomView(CSysParam& param, QWidget* parent = nullptr);

    // The microphone menu as it would pop up now; its items hand their command to the sink.
    std::unique_ptr<QMenu> BuildContextMenu();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
